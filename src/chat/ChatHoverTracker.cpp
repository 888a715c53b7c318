#include "chat/ChatHoverTracker.h"

#include "chat/ChatFlippedView.h"

#include <QApplication>
#include <QCursor>
#include <QList>
#include <QPointer>
#include <QSet>

namespace ChatHoverTracker {

namespace {

QSet<ChatFlippedView *> &tracked()
{
    static QSet<ChatFlippedView *> views;
    return views;
}

bool pending = false;

void check()
{
    pending = false;
    QWidget *under = QApplication::widgetAt(QCursor::pos());
    // A view told of its hover may make or release others.
    QList<QPointer<ChatFlippedView>> views;
    views.reserve(tracked().size());
    for (ChatFlippedView *view : std::as_const(tracked()))
        views.append(view);
    for (const QPointer<ChatFlippedView> &view : std::as_const(views)) {
        if (view)
            view->pointerCheck(under);
    }
}

} // namespace

void add(ChatFlippedView *view)
{
    tracked().insert(view);
    schedule();
}

void remove(ChatFlippedView *view) { tracked().remove(view); }

void schedule()
{
    if (pending || tracked().isEmpty() || !qApp)
        return;
    pending = true;
    QMetaObject::invokeMethod(qApp, &check, Qt::QueuedConnection);
}

} // namespace ChatHoverTracker
