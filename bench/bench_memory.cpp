// Resident memory of the app at rest: build/bin/velto as a child process on the offscreen
// platform (a 1600 x 1000 screen, so the window has its own size), idle after its start, once on an empty store and once on a generated store of 2,000
// conversations of 20 messages (about 12.8 MB), against floor children started from this
// program: a bare QApplication with one empty 1320 x 848 QWidget, and the same window in a
// process that read the same store file and keeps its parsed QJsonDocument. Each child runs in
// fresh HOME and XDG directories; its VmRSS (/proc/<pid>/status) is read once the process has
// used no CPU for a while, then it is asked to quit (SIGTERM) and must exit cleanly. A child that
// crashes, does not settle in time, exits early or (a floor) never reports its frame makes the
// benchmark fail.
//   rss_empty_vs_floor        <= 1.5 (medians)
//   rss_large_store_vs_floor  <= 1.4 (medians)
// Usage: bench_memory [rounds]   (3 by default)

#include "app/MainWindow.h"
#include "support/StoreTestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "BenchReport.h"
#include "BenchChild.h"

using namespace Qt::StringLiterals;
using namespace BenchReport;

namespace {

constexpr int conversationCount = 2000;
constexpr int messagesPerConversation = 20;
// A child has settled once it used less CPU than this over the last window.
constexpr qint64 idleWindowMs = 1500;
constexpr double idleCpuShare = 0.01;
constexpr qint64 settleTimeoutMs = 90000;

const QStringList words = {u"计划"_s, u"report"_s, u"模型"_s, u"answer"_s, u"会议"_s, u"summary"_s, u"翻译"_s,
                           u"draft"_s, u"要点"_s, u"window"_s, u"列表"_s, u"Straße"_s, u"École"_s, u"σοφία"_s,
                           u"读者"_s, u"书店"_s, u"推荐"_s, u"清单"_s};

QString sentence(int seed, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << words.at((seed * 7 + i * 13) % words.size());
    return out.join(u' ');
}

// The large store as a user's file would hold it: questions and Markdown answers.
VeltoState largeState()
{
    VeltoState state;
    ActionDefinition action = ActionDefinition::builtIns().constLast();
    const VeltoDate now = VeltoDate::now();
    for (int c = 0; c < conversationCount; ++c) {
        Conversation chat(action, GenerationOptions(action));
        chat.title = u"会话 "_s + QString::number(c) + u" "_s + sentence(c, 3);
        chat.updatedAt = now.addingSeconds(-60.0 * c);
        chat.saved = c % 5 == 0;
        for (int m = 0; m < messagesPerConversation; ++m) {
            ConversationMessage message;
            message.id = QUuid::createUuid();
            message.role = m % 2 ? MessageRole::assistant : MessageRole::user;
            const int seed = c * messagesPerConversation + m;
            message.text = m % 2 ? u"## "_s + sentence(seed, 3) + u"\n\n1. "_s + sentence(seed + 1, 9) + u"\n2. **"_s
                                       + sentence(seed + 2, 3) + u"** "_s + sentence(seed + 3, 7)
                                 : sentence(seed, 10);
            message.createdAt = chat.updatedAt.addingSeconds(-10.0 * (messagesPerConversation - m));
            chat.messages.append(message);
        }
        state.conversations.append(chat);
    }
    return state;
}

// User and system CPU of the whole process (every thread), in clock ticks; absent once it is gone.
std::optional<qint64> cpuTicks(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which may hold spaces, start at the last ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();
}

// The floor children: the bare window, optionally holding the parsed store file.
int runFloor(int argc, char *argv[], const QString &storeFile)
{
    // Asked to quit, it is done: its own teardown is not what is measured.
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    QApplication app(argc, argv);
    std::optional<QJsonDocument> document;
    if (!storeFile.isEmpty()) {
        QFile file(storeFile);
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        document = QJsonDocument::fromJson(file.readAll());
        if (!document->isObject())
            return 3;
    }
    QWidget widget;
    widget.resize(MainWindow::initialSize);
    widget.show();
    QTimer::singleShot(0, &widget, [&] {
        widget.repaint();
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return QApplication::exec();
}

struct Child
{
    QString name;
    QString program;
    QStringList arguments;
    QString dataHome; // empty: a fresh, empty one
    bool reportsFrame = false;
};

// Starts the child in fresh directories, waits until it is idle, reads its resident memory, asks
// it to quit and checks that it did so cleanly. Exits the benchmark on any failure.
double measure(const Child &child)
{
    QTemporaryDir root;
    QProcessEnvironment env = BenchChild::freshEnvironment(root.path(), false);
    if (!child.dataHome.isEmpty())
        env.insert(u"XDG_DATA_HOME"_s, child.dataHome);
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QString::fromLatin1(name));

    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(child.program, child.arguments);
    if (!process.waitForStarted(10000)) {
        std::printf("target %s: the child did not start (over)\n", qPrintable(child.name));
        std::exit(1);
    }
    const qint64 pid = process.processId();
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    QElapsedTimer clock;
    clock.start();
    QList<std::pair<qint64, qint64>> samples; // (ms, ticks)
    double rss = 0;
    bool settled = false;
    while (clock.elapsed() < settleTimeoutMs) {
        if (process.waitForFinished(100) || process.state() == QProcess::NotRunning)
            break;
        const std::optional<qint64> ticks = cpuTicks(pid);
        if (!ticks)
            break;
        samples.append({clock.elapsed(), *ticks});
        const bool framed = !child.reportsFrame || process.canReadLine() || process.bytesAvailable() > 0;
        if (!framed)
            continue;
        // The oldest sample at least one window back.
        auto back = std::find_if(samples.crbegin(), samples.crend(),
                                 [&](const auto &s) { return samples.constLast().first - s.first >= idleWindowMs; });
        if (back == samples.crend())
            continue;
        const double usedMs = double(samples.constLast().second - back->second) * 1000.0 / double(ticksPerSecond);
        const double spanMs = double(samples.constLast().first - back->first);
        if (usedMs <= idleCpuShare * spanMs) {
            rss = BenchChild::residentMB(u"/proc/%1/status"_s.arg(pid));
            settled = true;
            break;
        }
    }
    const QByteArray out = process.readAllStandardOutput();
    if (!settled) {
        const bool gone = process.state() == QProcess::NotRunning;
        std::printf("%s: %s\n", qPrintable(child.name),
                    gone ? "the child ended before it settled" : "the child did not settle in time");
        process.kill();
        process.waitForFinished(5000);
        std::printf("target %s: failed (over)\n", qPrintable(child.name));
        std::exit(1);
    }
    ::kill(pid_t(pid), SIGTERM);
    const bool quit = process.waitForFinished(20000);
    if (!quit)
        process.kill();
    if (!quit || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0
        || (child.reportsFrame && !out.contains("ready")) || rss <= 0) {
        std::printf("%s: no clean run (exit %d, status %d, %.1f MB)\n", qPrintable(child.name), process.exitCode(),
                    int(process.exitStatus()), rss);
        std::printf("target %s: failed (over)\n", qPrintable(child.name));
        std::exit(1);
    }
    return rss;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc >= 2 && qstrcmp(argv[1], "--floor") == 0)
        return runFloor(argc, argv, argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString());

    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    const QString velto = QCoreApplication::applicationDirPath() + u"/velto"_s;
    if (!QFileInfo(velto).isExecutable()) {
        std::printf("no app at %s\n", qPrintable(velto));
        return 1;
    }

    QTemporaryDir dir;
    const QString largeData = dir.filePath(u"large-data"_s);
    const QString storeFile = largeData + u"/Velto/workspace.json"_s;
    writeStoreFile(storeFile, largeState());
    const double storeMB = double(QFileInfo(storeFile).size()) / 1e6;
    std::printf("large store: %d conversations x %d messages, %.1f MB\n", conversationCount, messagesPerConversation,
                storeMB);

    const QString self = QCoreApplication::applicationFilePath();
    const Child floorBare{u"bare window"_s, self, {u"--floor"_s}, {}, true};
    const Child floorJson{u"bare window holding the parsed store"_s, self, {u"--floor"_s, storeFile}, {}, true};
    const Child appEmpty{u"Velto, empty store"_s, velto, {}, {}, false};
    const Child appLarge{u"Velto, large store"_s, velto, {}, largeData, false};

    QList<double> bare, json, empty, large;
    for (int i = 0; i < rounds; ++i) {
        bare.append(measure(floorBare));
        empty.append(measure(appEmpty));
        json.append(measure(floorJson));
        large.append(measure(appLarge));
    }
    // The app's run must leave the store file as it found it: nothing is written at rest.
    const double afterMB = double(QFileInfo(storeFile).size()) / 1e6;
    if (afterMB != storeMB) {
        std::printf("the app changed the store file at rest (%.1f MB now)\n", afterMB);
        return 1;
    }
    std::printf("bare window: %.1f MB, Velto on an empty store: %.1f MB (medians of %d)\n", median(bare),
                median(empty), rounds);
    std::printf("bare window holding the parsed store: %.1f MB, Velto on the large store: %.1f MB\n", median(json),
                median(large));
    target("rss_empty_vs_floor", median(empty) / median(bare), 1.5);
    target("rss_large_store_vs_floor", median(large) / median(json), 1.4);
    return 0;
}
