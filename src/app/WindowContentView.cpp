#include "app/WindowContentView.h"

#include "ui/VeltoUI.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

WindowContentView::WindowContentView(QWidget *parent)
    : QWidget(parent), m_sidebar(new Sidebar(this)), m_workspace(new QWidget(this))
{
    for (const auto kind : {WindowButton::Close, WindowButton::Minimize, WindowButton::Zoom}) {
        m_buttons[kind] = new WindowButton(kind, this);
        // Added as a plain child before it was known as a button.
        m_buttons[kind]->removeEventFilter(this);
    }
    layoutNow();
}

void WindowContentView::setWindowButtonsHidden(bool hidden)
{
    m_buttonsHidden = hidden;
    for (WindowButton *button : m_buttons)
        button->setVisible(!hidden);
}

void WindowContentView::setSidebarWidth(int width)
{
    m_sidebarWidth = width;
    layoutNow();
}

QRect WindowContentView::windowButtonFrame(int index, int sidebarWidth)
{
    const bool collapsed = sidebarWidth < 100;
    const int side = collapsed ? 10 : 13;
    const int firstX = collapsed ? 16 : 17;
    const int pitch = collapsed ? 11 : 18;
    // Centred 23 points below the top edge.
    const int y = int(std::lround(23.0 - side / 2.0));
    // At width 190, index 2 gives x = 17 + 2 * 18 = 53 and y = lround(16.5) = 17; below 100 it
    // gives x = 38 and y = 18.
    return {firstX + index * pitch, y, side, side};
}

void WindowContentView::layoutNow()
{
    // In full screen the buttons stay where they are.
    if (!(window()->windowState() & Qt::WindowFullScreen)) {
        for (int i = 0; i < int(m_buttons.size()); ++i)
            m_buttons[i]->setGeometry(windowButtonFrame(i, m_sidebarWidth));
    }
    raiseButtons();
    m_sidebar->setGeometry(0, 0, m_sidebarWidth, height());
    m_workspace->setGeometry(m_sidebarWidth, 0, std::max(width() - m_sidebarWidth, 0), height());
}

void WindowContentView::raiseButtons()
{
    for (WindowButton *button : m_buttons) {
        if (button)
            button->raise();
    }
}

void WindowContentView::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    QObject *child = event->child();
    if (!child->isWidgetType() || std::find(m_buttons.begin(), m_buttons.end(), child) != m_buttons.end())
        return;
    // A child raised or shown later would cover the buttons: they go back on top.
    if (event->added())
        child->installEventFilter(this);
    else if (event->removed())
        child->removeEventFilter(this);
}

bool WindowContentView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ZOrderChange || event->type() == QEvent::Show)
        raiseButtons();
    return QWidget::eventFilter(watched, event);
}

void WindowContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutNow();
}

void WindowContentView::paintEvent(QPaintEvent *)
{
    for (WindowButton *button : m_buttons) {
        if (!button->isVisible() || !VeltoUI::hasKeyboardFocus(button))
            continue;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(VeltoUI::accent().resolve(this), 2.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(button->ringRect().adjusted(1, 1, -1, -1));
    }
}
