#include "ui/SideScroll.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

SideScroll::SideScroll(QAbstractScrollArea *area) : QObject(area), m_area(area)
{
    area->viewport()->installEventFilter(this);
}

SideScroll *SideScroll::install(QAbstractScrollArea *area)
{
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return new SideScroll(area);
}

void SideScroll::reveal(QScrollArea *area, QWidget *item)
{
    if (item->isVisible() && !item->size().isEmpty())
        area->ensureWidgetVisible(item, 0, 0);
}

bool SideScroll::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || watched != m_area->viewport())
        return false;
    auto *wheel = static_cast<QWheelEvent *>(event);
    QScrollBar *bar = m_area->horizontalScrollBar();
    // The larger axis decides; a trackpad's sideways swipe keeps its own direction.
    const QPoint pixels = wheel->pixelDelta();
    const QPoint angle = wheel->angleDelta();
    int delta = 0;
    if (!pixels.isNull())
        delta = std::abs(pixels.x()) >= std::abs(pixels.y()) ? pixels.x() : pixels.y();
    else {
        const int steps = std::abs(angle.x()) >= std::abs(angle.y()) ? angle.x() : angle.y();
        delta = steps * bar->singleStep() * QApplication::wheelScrollLines() / 120;
        if (delta == 0 && steps != 0)
            delta = steps > 0 ? 1 : -1;
    }
    if (wheel->inverted())
        delta = -delta;
    const int before = bar->value();
    bar->setValue(before - delta);
    if (bar->value() == before) {
        event->ignore();
        return false; // the area passes it on to its parents
    }
    event->accept();
    return true;
}
