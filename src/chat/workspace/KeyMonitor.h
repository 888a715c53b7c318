#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QKeyEvent;

// An application-wide key-down monitor for one view: while installed, every key press of the
// view's window reaches the handler exactly once (when the window or, for an event sent straight
// to a widget, that widget receives it, never again as it propagates to the parents). The handler
// returns true to swallow the event.
class KeyMonitor : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<bool(QKeyEvent *)>;

    KeyMonitor(QWidget *view, Handler handler);
    ~KeyMonitor() override;

    void install();
    void remove();
    bool isInstalled() const { return m_installed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool belongsToView(QObject *watched) const;

    QPointer<QWidget> m_view;
    Handler m_handler;
    bool m_installed = false;
    // The event last seen, to recognise it again on its way to the focus widget and its parents.
    const QEvent *m_last = nullptr;
    quint64 m_lastTimestamp = 0;
    int m_lastKey = 0;
};
