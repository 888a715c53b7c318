/*
 * Turns mouse events near the border of a frameless window into a cursor shape and a system
 * resize. One event filter sits on two objects: the widget, whose events tell when its QWindow may
 * have been created or replaced, and that QWindow, whose mouse events go to handleMouse().
 * edgesAt() serves moves and presses alike, so cursor and resize agree on where the border is.
 */
#include "app/WindowEdgeResizer.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace {

Qt::CursorShape resizeCursor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        // Left with top, or right with bottom, makes both sides equal and gives the falling
        // diagonal; left with bottom gives the rising one.
        const bool falling = bool(edges & Qt::LeftEdge) == bool(edges & Qt::TopEdge);
        return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

} // namespace

WindowEdgeResizer::WindowEdgeResizer(QWidget *window) : QObject(window), m_window(window)
{
    // The window's handle exists once it is created (at the latest when it is first shown).
    window->installEventFilter(this);
    watchHandle();
}

void WindowEdgeResizer::watchHandle()
{
    QWindow *handle = m_window->windowHandle();
    if (!handle || handle == m_handle)
        return;
    if (m_handle)
        m_handle->removeEventFilter(this);
    m_handle = handle;
    // The window's own events see every press, also those its children would take.
    handle->installEventFilter(this);
}

// With a width of 800 and a margin of 6, x from 0 to 5 is the left edge and from 794 on the right;
// a corner yields two flags.
Qt::Edges WindowEdgeResizer::edgesAt(QPoint windowPos) const
{
    Qt::Edges edges;
    if (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return edges;
    if (windowPos.x() < margin)
        edges |= Qt::LeftEdge;
    if (windowPos.x() >= m_window->width() - margin)
        edges |= Qt::RightEdge;
    if (windowPos.y() < margin)
        edges |= Qt::TopEdge;
    if (windowPos.y() >= m_window->height() - margin)
        edges |= Qt::BottomEdge;
    return edges;
}

bool WindowEdgeResizer::handleMouse(QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    const Qt::Edges edges = edgesAt(mouse->position().toPoint());
    if (event->type() == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
        // Set on the window widget, so the children under the pointer inherit it.
        if (edges) {
            m_window->setCursor(resizeCursor(edges));
            m_cursorSet = true;
        } else if (m_cursorSet) {
            // m_cursorSet limits this to a cursor set here, so one the window got elsewhere
            // survives ordinary moves.
            m_window->unsetCursor();
            m_cursorSet = false;
        }
        return false;
    }
    // True consumes the press, so no child under the border reacts; if the system refuses the
    // resize, false lets the press go on as usual.
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && edges && m_handle)
        return m_handle->startSystemResize(edges);
    return false;
}

bool WindowEdgeResizer::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == m_window) {
        if (type == QEvent::Show || type == QEvent::WinIdChange || type == QEvent::PlatformSurface)
            watchHandle();
        return false;
    }
    if (watched == m_handle && (type == QEvent::MouseMove || type == QEvent::MouseButtonPress))
        return handleMouse(event);
    return false;
}
