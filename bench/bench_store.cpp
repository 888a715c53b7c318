// Store write and load latency on a large store (2,000 conversations x 20 messages, about 10 MB of
// JSON, 300 image files), each measured against its floor in the same run:
//   setDraft p95            <= 1.5 x p95 of writing the same bytes with QSaveFile alone + 2 ms
//   load()                  <= 2.5 x reading the file and QJsonDocument::fromJson on it
// Usage: bench_store [directory]   (a temporary directory by default)

#include "support/StoreTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

#include "BenchReport.h"

using namespace Qt::Literals::StringLiterals;
using namespace BenchReport;

namespace {

constexpr int conversationCount = 2000;
constexpr int messagesPerConversation = 20;
constexpr int imageCount = 300;
constexpr int draftRounds = 80;
constexpr int loadRounds = 7;

double elapsedMs(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

VeltoState largeState()
{
    VeltoState state;
    const QString body = u"读者在门口停留很短，推荐架决定他们先看到哪些书。"_s;
    int images = 0;
    for (int c = 0; c < conversationCount; ++c) {
        const ActionDefinition &action = ActionDefinition::builtIns().at(c % 4);
        Conversation conversation(action, GenerationOptions(action));
        conversation.title = u"会话 %1"_s.arg(c);
        conversation.updatedAt = VeltoDate{700'000'000.0 + c};
        for (int m = 0; m < messagesPerConversation; ++m) {
            ConversationMessage message;
            message.id = QUuid::createUuid();
            message.role = m % 2 == 0 ? MessageRole::user : MessageRole::assistant;
            message.text = u"%1 · %2 "_s.arg(c).arg(m) + body;
            message.createdAt = VeltoDate{700'000'000.0 + c + m * 0.01};
            if (m == 0 && images < imageCount) {
                MessageAttachment image;
                image.id = QUuid::createUuid();
                image.name = u"图 %1.png"_s.arg(images);
                image.mimeType = u"image/png"_s;
                image.data = QByteArray(16 * 1024, char('a' + images % 26));
                message.attachments = {image};
                ++images;
            }
            conversation.messages.append(message);
        }
        state.conversations.append(conversation);
    }
    return state;
}

void saveFileAlone(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        qFatal("floor write failed");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temporary;
    const QString root = app.arguments().value(1, temporary.path());
    const QString path = root + u"/Velto/workspace.json"_s;
    const QString floorPath = root + u"/floor.json"_s;

    QFile::remove(path);
    writeStoreFile(path, largeState());
    const QByteArray stored = bytesOf(path);
    std::printf("store: %d conversations x %d messages, %.1f MB of JSON, %d image files\n", conversationCount,
                messagesPerConversation, double(stored.size()) / 1e6, imageCount);

    // load() against reading plus parsing.
    QList<double> loads;
    QList<double> parses;
    for (int round = 0; round < loadRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const QJsonDocument document = QJsonDocument::fromJson(bytesOf(path));
        parses.append(elapsedMs(timer));
        if (!document.isObject())
            qFatal("store file does not parse");

        timer.restart();
        auto store = openStore(path);
        loads.append(elapsedMs(timer));
        if (store->storageErrorMessage())
            qFatal("%s", qPrintable(*store->storageErrorMessage()));
    }
    const double load = percentile(loads, 0.5);
    const double parse = percentile(parses, 0.5);
    std::printf("load(): median %.1f ms; floor (read + fromJson): median %.1f ms\n", load, parse);

    // setDraft, one keystroke at a time, each followed by the floor write of the same bytes.
    auto store = openStore(path);
    const QUuid id = store->conversations().at(conversationCount / 2).id;
    MessageDraft draft;
    draft.text = u"读"_s;
    // The first write after start-up uses the encoding of the loaded state made off the main
    // thread, waiting for what is not done yet: right after loading, that is most of it.
    {
        QElapsedTimer timer;
        timer.start();
        store->setDraft(draft, id);
        std::printf("first setDraft right after load(): %.1f ms\n", elapsedMs(timer));
    }
    {
        auto later = openStore(path);
        QThread::msleep(500);
        MessageDraft other = draft;
        other.text += u"后"_s;
        QElapsedTimer timer;
        timer.start();
        later->setDraft(other, id);
        std::printf("first setDraft 0.5 s after load(): %.1f ms\n", elapsedMs(timer));
    }
    store.reset();
    store = openStore(path); // the file changed under the first store
    store->setDraft(draft, id);
    QList<double> drafts;
    QList<double> floors;
    for (int round = 0; round < draftRounds; ++round) {
        draft.text += QChar(u'一' + round % 64);
        QElapsedTimer timer;
        timer.start();
        store->setDraft(draft, id);
        drafts.append(elapsedMs(timer));

        const QByteArray bytes = bytesOf(path);
        timer.restart();
        saveFileAlone(floorPath, bytes);
        floors.append(elapsedMs(timer));
    }
    const double draftP95 = percentile(drafts, 0.95);
    const double floorP95 = percentile(floors, 0.95);
    std::printf("setDraft: median %.2f ms, p95 %.2f ms; floor (QSaveFile of the same bytes): median %.2f ms, "
                "p95 %.2f ms\n",
                percentile(drafts, 0.5), draftP95, percentile(floors, 0.5), floorP95);

    target("setDraft_p95", draftP95, 1.5 * floorP95 + 2.0, " ms");
    target("load_ratio", load / parse, 2.5, "x");
    return 0;
}
