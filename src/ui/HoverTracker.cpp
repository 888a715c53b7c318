#include "ui/HoverTracker.h"

#include "ui/PressableView.h"

#include <QApplication>
#include <QCursor>
#include <QList>
#include <QPointer>
#include <QSet>

namespace HoverTracker {

namespace {

QSet<PressableView *> &tracked()
{
    static QSet<PressableView *> views;
    return views;
}

bool pending = false;

void check()
{
    pending = false;
    QWidget *under = QApplication::widgetAt(QCursor::pos());
    // A view told of its hover may make or release others.
    QList<QPointer<PressableView>> views;
    views.reserve(tracked().size());
    for (PressableView *view : std::as_const(tracked()))
        views.append(view);
    for (const QPointer<PressableView> &view : std::as_const(views)) {
        if (view)
            view->pointerCheck(under);
    }
}

} // namespace

void add(PressableView *view)
{
    tracked().insert(view);
    schedule();
}

void remove(PressableView *view) { tracked().remove(view); }

void schedule()
{
    if (pending || tracked().isEmpty() || !qApp)
        return;
    pending = true;
    QMetaObject::invokeMethod(qApp, &check, Qt::QueuedConnection);
}

} // namespace HoverTracker
