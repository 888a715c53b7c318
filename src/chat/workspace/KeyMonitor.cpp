#include "chat/workspace/KeyMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

KeyMonitor::KeyMonitor(QWidget *view, Handler handler) : QObject(view), m_view(view), m_handler(std::move(handler))
{
}

KeyMonitor::~KeyMonitor() { remove(); }

void KeyMonitor::install()
{
    if (m_installed || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    m_installed = true;
}

void KeyMonitor::remove()
{
    if (!m_installed)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_installed = false;
    m_last = nullptr;
}

bool KeyMonitor::belongsToView(QObject *watched) const
{
    QWidget *view = m_view.data();
    if (!view)
        return false;
    QWidget *window = view->window();
    if (watched->isWindowType())
        return window->windowHandle() && static_cast<QWindow *>(watched) == window->windowHandle();
    if (watched->isWidgetType())
        return static_cast<QWidget *>(watched)->window() == window;
    return false;
}

bool KeyMonitor::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyRelease) {
        // A new press follows: an event at the same address is then a new one.
        m_last = nullptr;
        return false;
    }
    if (event->type() != QEvent::KeyPress || !m_handler)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // The same event again, on its way from the window to the focus widget and up the parents.
    if (event == m_last && key->timestamp() == m_lastTimestamp && key->key() == m_lastKey)
        return false;
    if (!belongsToView(watched))
        return false;
    m_last = event;
    m_lastTimestamp = key->timestamp();
    m_lastKey = key->key();
    return m_handler(key);
}
