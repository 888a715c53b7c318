// One generation at 20,000 pieces per second from the scripted stream, for 21 seconds, into one
// conversation (in the middle of the stored order) of a store of about 10 MB. Against floors
// measured in the same run:
//   refreshes per second          <= 32
//   checkpoint writes per second  <= 1
//   CPU per piece, outside the checkpoints   <= 15 x appending the same pieces to a QString
//     (about twice what a piece costs when finding its conversation takes constant time)
//   one checkpoint (median of at least 15)   <= 1.3 x writing the same bytes with QSaveFile (median)
// Each checkpoint has its own floor: the same bytes written halfway to the next checkpoint, so that
// both writes follow a like stretch of idle time on the same, possibly shared, machine (a write
// right after another one finds the file system's journal and the disk's queue already drained).
// The spread of both is printed.
// Usage: bench_generation [directory]   (a temporary directory by default)

#include "store/GenerationRuns.h"
#include "support/ScriptedStream.h"
#include "support/StoreTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>

#include "BenchReport.h"

using namespace Qt::Literals::StringLiterals;
using namespace BenchReport;

namespace {

constexpr int conversationCount = 1000;
constexpr int messagesPerConversation = 20;
constexpr int piecesPerSecond = 20000;
constexpr int runMs = 21000;
constexpr int minimumCheckpoints = 15;
constexpr int floorDelayMs = 500; // about halfway to the next checkpoint

quint64 inodeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

// Times the store's own timer events (refreshes and checkpoints); a timer event after which the
// store file is a new file was a checkpoint.
class BenchApplication : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;

    const QObject *store = nullptr;
    QString storePath;
    bool measuring = false;
    QString floorPath;
    QList<double> checkpointMs;
    QList<double> floorMs;
    qint64 checkpointCpuNs = 0;
    qint64 floorCpuNs = 0;
    qint64 otherTimerCpuNs = 0;
    int checkpoints = 0;

    // The store's timers: its own and those of its generation runs.
    bool isStoreTimer(const QObject *receiver) const
    {
        const QObject *owner = receiver->parent();
        return owner && (owner == store || qobject_cast<const GenerationRuns *>(owner));
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!measuring || event->type() != QEvent::Timer || !store || !isStoreTimer(receiver))
            return QCoreApplication::notify(receiver, event);
        const quint64 before = inodeOf(storePath);
        const qint64 cpu = threadCpuNs();
        QElapsedTimer wall;
        wall.start();
        const bool result = QCoreApplication::notify(receiver, event);
        const qint64 spent = threadCpuNs() - cpu;
        if (inodeOf(storePath) != before) {
            ++checkpoints;
            checkpointMs.append(double(wall.nsecsElapsed()) / 1e6);
            checkpointCpuNs += spent;
            // The floor timer is no store timer, so it is not measured here.
            QTimer::singleShot(floorDelayMs, this, [this, bytes = bytesOf(storePath)] {
                if (measuring)
                    floorMs.append(floorWrite(bytes));
            });
        } else {
            otherTimerCpuNs += spent;
        }
        return result;
    }

    // The floor: the same bytes written with QSaveFile alone.
    double floorWrite(const QByteArray &bytes)
    {
        const qint64 cpu = threadCpuNs();
        const auto account = qScopeGuard([&] { floorCpuNs += threadCpuNs() - cpu; });
        QElapsedTimer wall;
        wall.start();
        QSaveFile file(floorPath);
        file.setDirectWriteFallback(false);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            qFatal("floor write failed");
        return double(wall.nsecsElapsed()) / 1e6;
    }
};

// "median m (min a, quartiles q1 to q3, max b)"
void printSpread(const char *name, const QList<double> &values, const char *unit)
{
    std::printf("%s: median %.2f%s (min %.2f, quartiles %.2f to %.2f, max %.2f) over %lld\n", name, median(values),
                unit, percentile(values, 0.0), percentile(values, 0.25), percentile(values, 0.75),
                percentile(values, 1.0), static_cast<long long>(values.size()));
}

VeltoState largeState(const ActionDefinition &local, QUuid *benched)
{
    VeltoState state;
    state.actions.append(local);
    const QString body = u"读者在门口停留很短，推荐架决定他们先看到哪些书。书店的第一张桌子很重要。"_s;
    for (int c = 0; c < conversationCount; ++c) {
        const ActionDefinition &action = c == conversationCount / 2 ? local : ActionDefinition::builtIns().at(c % 4);
        Conversation conversation(action, GenerationOptions(action));
        conversation.title = u"会话 %1"_s.arg(c);
        conversation.updatedAt = VeltoDate{700'000'000.0 + c};
        for (int m = 0; m < messagesPerConversation; ++m) {
            ConversationMessage message;
            message.id = QUuid::createUuid();
            message.role = m % 2 == 0 ? MessageRole::user : MessageRole::assistant;
            message.text = u"%1 · %2 "_s.arg(c).arg(m) + body + body + body;
            message.createdAt = VeltoDate{700'000'000.0 + c + m * 0.01};
            conversation.messages.append(message);
        }
        if (c == conversationCount / 2) {
            conversation.draft.text = u"请继续写下去。"_s;
            *benched = conversation.id;
        }
        state.conversations.append(conversation);
    }
    return state;
}

} // namespace

int main(int argc, char *argv[])
{
    BenchApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString directory = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    const QString path = directory + u"/Velto/workspace.json"_s;

    ActionDefinition local;
    local.name = u"本地"_s;
    local.provider = u"本地兼容服务"_s;
    local.model = u"local-model"_s;
    QUuid chat;
    writeStoreFile(path, largeState(local, &chat));
    std::printf("store file: %.1f MB, %d conversations\n", double(QFileInfo(path).size()) / 1e6, conversationCount);

    auto stream = std::make_shared<ScriptedStream>();
    VeltoStore store(path, stream, {});
    int refreshes = 0;
    QObject::connect(&store, &VeltoStore::generationChanged, &app, [&] { ++refreshes; });
    store.send(chat);
    ScriptedCall *call = stream->waitForCall();
    if (!call)
        qFatal("the run did not start");
    refreshes = 0;
    app.store = &store;
    app.storePath = path;
    app.floorPath = directory + u"/floor.json"_s;
    app.measuring = true;

    // Pieces as fast as the schedule asks: each millisecond tick delivers the pieces that are due.
    const QList<QString> pieces{u"风起"_s, u"于青"_s, u"萍之"_s, u"末。"_s};
    qint64 delivered = 0;
    qint64 pieceCpuNs = 0;
    QElapsedTimer clock;
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    QObject::connect(&feeder, &QTimer::timeout, &app, [&] {
        const qint64 due = std::min<qint64>(clock.nsecsElapsed(), qint64(runMs) * 1'000'000) * piecesPerSecond
                           / 1'000'000'000;
        const qint64 cpu = threadCpuNs();
        for (; delivered < due; ++delivered)
            call->piece(pieces.at(delivered % pieces.size()));
        pieceCpuNs += threadCpuNs() - cpu;
        if (clock.elapsed() >= runMs)
            app.quit();
    });
    clock.start();
    feeder.start(1);
    app.exec();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    app.measuring = false;
    call->end();

    // Floor: the same pieces appended to a QString, in the same batches.
    QString floorText;
    qint64 floorCpuNs = 0;
    for (qint64 i = 0; i < delivered;) {
        const qint64 batch = std::min<qint64>(piecesPerSecond / 1000, delivered - i);
        const qint64 cpu = threadCpuNs();
        for (qint64 j = 0; j < batch; ++j, ++i)
            floorText += pieces.at(i % pieces.size());
        floorCpuNs += threadCpuNs() - cpu;
    }
    if (floorText.size() != store.conversation(chat)->messages.constLast().text.size())
        qFatal("the answer lost pieces");

    if (app.checkpoints < minimumCheckpoints)
        qFatal("only %d checkpoints in the run", app.checkpoints);
    QList<double> ratios;
    for (qsizetype i = 0; i < app.floorMs.size(); ++i)
        ratios.append(app.checkpointMs.at(i) / app.floorMs.at(i));

    const double perPieceNs = double(pieceCpuNs + app.otherTimerCpuNs) / double(delivered);
    const double floorPerPieceNs = std::max(1.0, double(floorCpuNs) / double(delivered));
    std::printf("pieces: %lld in %.2f s; refreshes: %d; checkpoints: %d (CPU %.1f ms each on average, their "
                "floors %.1f ms); CPU per piece %.0f ns, floor %.1f ns; store file at the end: %.1f MB\n",
                static_cast<long long>(delivered), seconds, refreshes, app.checkpoints,
                double(app.checkpointCpuNs) / 1e6 / std::max(1, app.checkpoints),
                double(app.floorCpuNs) / 1e6 / std::max<qsizetype>(1, app.floorMs.size()), perPieceNs, floorPerPieceNs,
                double(QFileInfo(path).size()) / 1e6);
    printSpread("checkpoint", app.checkpointMs, " ms");
    printSpread("floor (QSaveFile of the same bytes, between checkpoints)", app.floorMs, " ms");
    printSpread("checkpoint / its floor", ratios, "x");
    target("refreshes per second", double(refreshes) / seconds, 32.0, "");
    target("checkpoint writes per second", double(app.checkpoints) / seconds, 1.0, "");
    target("CPU per piece outside checkpoints vs QString append", perPieceNs / floorPerPieceNs, 15.0, "x");
    target("checkpoint vs QSaveFile of the same bytes", median(app.checkpointMs) / median(app.floorMs), 1.3, "x");
    return 0;
}
