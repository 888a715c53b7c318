// Start-up time: the app on an empty store, from process start until its window has painted its
// first frame and the process has quit, against the floor of a bare QApplication that shows one
// empty QWidget the same way, in the same run. Each start is a fresh process with fresh HOME and
// XDG directories (so the store is empty), on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise.
//   startup <= 2 x floor (medians)
// Usage: bench_startup [rounds]   (15 by default)

#include "app/ApplicationDelegate.h"
#include "app/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>

#include "BenchReport.h"

using namespace Qt::StringLiterals;
using namespace BenchReport;

namespace {

// Quits once the first paint of a top-level widget accepted by `isTarget` is done.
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
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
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
    widget.resize(MainWindow::minimumContentSize);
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

// Milliseconds from start to exit of one child process in fresh directories.
double timeChild(const QString &mode)
{
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = root.path() + u'/' + QString::fromLatin1(name);
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QString::fromLatin1(name), dir);
    }
    if (!env.contains(u"QT_QPA_PLATFORM"_s))
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(QCoreApplication::applicationFilePath(), {u"--child"_s, mode});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        qFatal("the %s start did not finish cleanly", qPrintable(mode));
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0)
        return qstrcmp(argv[2], "app") == 0 ? runApp(argc, argv) : runFloor(argc, argv);

    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, QString::fromLocal8Bit(argv[1]).toInt()) : 15;
    // One start of each first, so the disk cache is warm for both.
    timeChild(u"floor"_s);
    timeChild(u"app"_s);
    QList<double> floor;
    QList<double> startup;
    for (int i = 0; i < rounds; ++i) {
        floor.append(timeChild(u"floor"_s));
        startup.append(timeChild(u"app"_s));
    }
    const double floorMs = median(floor);
    const double startupMs = median(startup);
    const double ratio = startupMs / floorMs;
    std::printf("floor (bare QApplication, one empty QWidget): %.1f ms median of %d\n", floorMs, rounds);
    std::printf("startup (Velto, empty store): %.1f ms median of %d\n", startupMs, rounds);
    std::printf("target startup: %.2fx floor (limit 2.00x floor) %s\n", ratio, ratio <= 2.0 ? "ok" : "over");
    return 0;
}
