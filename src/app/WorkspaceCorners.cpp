#include "app/WorkspaceCorners.h"

#include "ui/VeltoUI.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

WorkspaceCorners::WorkspaceCorners(QWidget *panel) : QWidget(panel)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    panel->installEventFilter(this);
    for (QWidget *screen : panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (screen != this)
            screen->installEventFilter(this);
    }
    setGeometry(panel->rect());
    connect(Appearance::instance(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

bool WorkspaceCorners::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent()) {
        if (event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
        } else if (event->type() == QEvent::ChildAdded) {
            // Screens are raised when they are shown (a stacked layout raises the current one):
            // whatever rises over this overlay lifts it back on top.
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child != this && child->isWidgetType())
                child->installEventFilter(this);
            raise();
        } else if (event->type() == QEvent::ChildRemoved) {
            static_cast<QChildEvent *>(event)->child()->removeEventFilter(this);
        }
    } else if (event->type() == QEvent::ZOrderChange && watched->parent() == parent()) {
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void WorkspaceCorners::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    // The half pixel inset puts the one pixel outline on pixel centres and inside the widget.
    const QRectF edge = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outside;
    outside.addRect(bounds);
    QPainterPath panel;
    panel.addRoundedRect(edge, radius, radius);
    painter.fillPath(outside.subtracted(panel), VeltoUI::paper().resolve(this));

    QPen pen(VeltoUI::line().resolve(this), 0);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(panel);
}
