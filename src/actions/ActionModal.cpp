/*
 * Swallows the mouse and key events that would otherwise pass from the backdrop to its host.
 * cover() attaches it to a host and filters that host's events to keep the geometry in step. Key
 * presses go from event() straight to keyPressEvent(), which picks the callback. Nothing here
 * hides the backdrop after a callback; that is up to the callback.
 */
#include "actions/ActionModal.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

bool isConfirmKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

ActionModal::ActionModal(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoMousePropagation);
}

void ActionModal::cover(QWidget *host)
{
    // The former host is released first, or its events would keep passing through this filter.
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    // Changing the parent hides a widget, hence the show() below. A null host only detaches the
    // backdrop.
    setParent(host);
    if (!host)
        return;
    host->installEventFilter(this);
    setGeometry(host->rect());
    raise();
    show();
}

bool ActionModal::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

bool ActionModal::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Before the focus chain sees Tab: no key leaves the backdrop.
        keyPressEvent(static_cast<QKeyEvent *>(event));
        return true;
    case QEvent::KeyRelease:
        event->accept();
        return true;
    case QEvent::ShortcutOverride: {
        // Return, Enter and Escape belong to the card; other shortcuts (the menu's) still work.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (isConfirmKey(key) || key == Qt::Key_Escape) {
            // An accepted override makes Qt deliver the key as an ordinary key press instead of
            // triggering a shortcut bound to it.
            event->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

void ActionModal::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    const int key = event->key();
    // A copy: the callback may replace or release this view's callbacks.
    std::function<void()> handler;
    if (isConfirmKey(key))
        handler = onConfirm;
    else if (key == Qt::Key_Escape)
        handler = onCancel;
    // The event is already accepted and no member is used after this call.
    if (handler)
        handler();
}

void ActionModal::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ActionModal::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void ActionModal::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void ActionModal::wheelEvent(QWheelEvent *event)
{
    event->accept();
}
