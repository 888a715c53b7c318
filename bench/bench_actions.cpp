// Action list search on a large store, measured against a small one in the same run:
//   one search keystroke with 1,000 actions (rows rebuilt, old rows released, laid out)
//     <= 3 x the same keystroke with 20 actions
// Usage: QT_QPA_PLATFORM=offscreen bench_actions

#include "actions/ActionWorkspace.h"
#include "actions/workspace/ActionListPane.h"
#include "support/StoreTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "BenchReport.h"

using namespace Qt::Literals::StringLiterals;
using namespace BenchReport;

namespace {

constexpr int rounds = 41;

void key(QWidget *target, int code, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

// Runs what a keystroke leaves for the event loop: releasing the old rows and laying out.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// The median time of one keystroke in the search field of a shown actions screen on a store of
// `count` actions: typing "令" (every name holds it) and deleting it again, each a keystroke.
double keystrokeMs(const QString &directory, int count)
{
    VeltoState state;
    state.actions.clear();
    for (int i = 0; i < count; ++i) {
        ActionDefinition action;
        action.name = u"指令 %1"_s.arg(i);
        action.summary = u"整理第 %1 份材料的要点。"_s.arg(i);
        action.iconName = (i % 3 == 0) ? u"lucide:languages"_s : u"lucide:list-checks"_s;
        action.enabled = i % 5 != 0;
        action.createdAt = VeltoDate{700'000'000.0 + i};
        state.actions.append(action);
    }
    const QString path = directory + u"/store%1/workspace.json"_s.arg(count);
    writeStoreFile(path, state);
    std::shared_ptr<VeltoStore> store = openStore(path);
    ActionWorkspace workspace(store);
    workspace.resize(1130, 848);
    workspace.show();
    if (!QTest::qWaitForWindowExposed(&workspace))
        qFatal("the workspace was not shown");
    settle();
    QLineEdit *search = workspace.listPane()->search();
    search->setFocus();

    QList<double> times;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        if (r % 2 == 0)
            key(search, 0, u"令"_s);
        else
            key(search, Qt::Key_Backspace, QString());
        settle();
        times.append(double(timer.nsecsElapsed()) / 1e6);
    }
    if (workspace.listPane()->rows().isEmpty())
        qFatal("the search showed no rows");
    return median(times);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir temporary;
    // Warm-up: fonts, glyphs and icon images are loaded once per process.
    keystrokeMs(temporary.path() + u"/warm"_s, 20);
    // Best of three on a shared machine.
    double small = 1e9;
    double large = 1e9;
    for (int i = 0; i < 3; ++i) {
        small = std::min(small, keystrokeMs(temporary.path() + u"/small%1"_s.arg(i), 20));
        large = std::min(large, keystrokeMs(temporary.path() + u"/large%1"_s.arg(i), 1000));
    }
    std::printf("keystroke with 20 actions: %.3f ms, with 1,000 actions: %.3f ms\n", small, large);
    target("search keystroke 1000 vs 20 actions", large / small, 3.0, "x");
    return 0;
}
