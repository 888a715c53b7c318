// Start-up time: the app on an empty store, from process start until its window's first frame is
// painted and flushed, against the floor of a bare QApplication that shows one empty QWidget of the
// app's own size (1320 x 848) the same way, in the same run. Each start is a fresh process with
// fresh HOME and XDG directories (so the store is empty), on the offscreen platform with a screen
// large enough for both windows unless QT_QPA_PLATFORM says otherwise. The child reports the monotonic clock when the frame is done; the
// process ends right after that.
//   startup <= 1.5 x floor (medians)
// Usage: bench_startup [rounds]   (15 by default)

#include "app/ApplicationDelegate.h"
#include "app/MainWindow.h"
#include "ui/VeltoUI.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "BenchReport.h"
#include "BenchChild.h"

using namespace Qt::StringLiterals;
using namespace BenchReport;

namespace {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Once a widget of the target window gets its first paint event, waits for the end of that paint
// (the frame is flushed before the event loop runs queued calls again), prints the clock and ends
// the process at once: what it would do after the frame is not measured.
class FirstFrame : public QObject
{
public:
    explicit FirstFrame(std::function<bool(const QWidget *)> isTarget) : m_isTarget(std::move(isTarget)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_painted && event->type() == QEvent::Paint && watched->isWidgetType() &&
            m_isTarget(static_cast<QWidget *>(watched)->window())) {
            m_painted = true;
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    std::printf("frame %lld\n", static_cast<long long>(monotonicNs()));
                    std::fflush(stdout);
                    std::_Exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<bool(const QWidget *)> m_isTarget;
    bool m_painted = false;
};

int runFloor(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget widget;
    FirstFrame frame([&](const QWidget *top) { return top == &widget; });
    app.installEventFilter(&frame);
    widget.resize(MainWindow::initialSize);
    widget.show();
    return QApplication::exec();
}

// The floor with text: the same window holding one line of Chinese in the bundled font, which is
// what any first frame with text pays for fontconfig, the font files and the glyphs. Printed for
// reference; the target is against the bare floor.
int runText(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget widget;
    QLabel label(u"对话 AI 指令 设置 新建对话 搜索"_s, &widget);
    label.setFont(VeltoUI::font(13));
    label.move(20, 20);
    FirstFrame frame([&](const QWidget *top) { return top == &widget; });
    app.installEventFilter(&frame);
    widget.resize(MainWindow::initialSize);
    widget.show();
    return QApplication::exec();
}

int runApp(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ApplicationDelegate::configure();
    ApplicationDelegate delegate;
    FirstFrame frame([](const QWidget *top) { return qobject_cast<const MainWindow *>(top) != nullptr; });
    app.installEventFilter(&frame);
    QTimer::singleShot(0, &delegate, &ApplicationDelegate::applicationDidFinishLaunching);
    return QApplication::exec();
}

// Milliseconds from the start of one child process in fresh directories to its first frame.
double timeChild(const QString &mode)
{
    QTemporaryDir root;
    const QProcessEnvironment env = BenchChild::freshEnvironment(root.path(), true);
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 started = monotonicNs();
    process.start(QCoreApplication::applicationFilePath(), {u"--child"_s, mode});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("the %s start did not finish cleanly", qPrintable(mode));
    const QByteArray out = process.readAllStandardOutput().trimmed();
    if (!out.startsWith("frame "))
        qFatal("the %s start reported no frame", qPrintable(mode));
    bool ok = false;
    const qint64 frame = out.mid(6).toLongLong(&ok);
    if (!ok || frame < started)
        qFatal("the %s start reported an unreadable frame time", qPrintable(mode));
    return double(frame - started) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0)
        return qstrcmp(argv[2], "app") == 0 ? runApp(argc, argv)
               : qstrcmp(argv[2], "text") == 0 ? runText(argc, argv)
                                                : runFloor(argc, argv);

    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, QString::fromLocal8Bit(argv[1]).toInt()) : 15;
    // One start of each first, so the disk cache is warm for both.
    timeChild(u"floor"_s);
    timeChild(u"app"_s);
    timeChild(u"text"_s);
    QList<double> floor;
    QList<double> text;
    QList<double> startup;
    for (int i = 0; i < rounds; ++i) {
        floor.append(timeChild(u"floor"_s));
        text.append(timeChild(u"text"_s));
        startup.append(timeChild(u"app"_s));
    }
    const double floorMs = median(floor);
    const double startupMs = median(startup);
    std::printf("floor (bare QApplication, one empty 1320 x 848 QWidget): %.1f ms to the first frame, median of %d\n",
                floorMs, rounds);
    std::printf("floor with one line of Chinese in the bundled font: %.1f ms (%.2f x the floor), median of %d\n",
                median(text), median(text) / floorMs, rounds);
    std::printf("startup (Velto, empty store): %.1f ms to the first frame, median of %d\n", startupMs, rounds);
    target("startup", startupMs / floorMs, 1.5);
    return 0;
}
