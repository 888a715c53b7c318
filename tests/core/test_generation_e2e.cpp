#include "generation/ModelService.h"
#include "store/VeltoStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScriptedStream.h"
#include "support/ServerEvents.h"
#include "support/StoreTestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;
using Response = LoopbackHttpServer::Response;

namespace {

const QString chatPath = u"/v1/chat/completions"_s;
const QString continuation = u"请从上一条回答的中断处继续，不要重复之前的内容。"_s;
constexpr int pieceIntervalMs = 100;

using ServerEvents::chatPiece;
using ServerEvents::eventStream;
const QByteArray chatStop = ServerEvents::chatStop + ServerEvents::done;

// "p000 p001 ..." : piece i of a long answer.
QString numberedPiece(int i) { return u"p%1 "_s.arg(i, 3, 10, QLatin1Char('0')); }

// A slow answer that never ends: one numbered piece every 100 ms, then the connection stays open.
Response slowEndlessAnswer(int pieces = 200)
{
    Response response = eventStream();
    for (int i = 0; i < pieces; ++i)
        response.write(chatPiece(numberedPiece(i))).pause(pieceIntervalMs);
    return response.stallAtEnd();
}

// A store file with one conversation of a local-provider action whose draft holds a question.
struct StoreFixture
{
    TemporaryStore dir;
    QUuid chat;
    LoopbackHttpServer server;
    VeltoEnvironment environment;

    StoreFixture()
    {
        environment.insert(u"VELTO_LOCAL_BASE_URL"_s, server.url(u"/v1"_s).toString());
        VeltoStore store(path(), std::make_shared<ScriptedStream>(), environment);
        ActionDefinition action;
        action.name = u"本地"_s;
        action.provider = u"本地兼容服务"_s;
        action.model = u"local-model"_s;
        store.upsertAction(action);
        chat = store.createConversation(action.id);
        MessageDraft draft;
        draft.text = u"讲个故事"_s;
        store.setDraft(draft, chat);
    }

    QString path() const { return dir.storePath(); }

    std::unique_ptr<VeltoStore> open() const
    {
        return std::make_unique<VeltoStore>(path(), std::make_shared<ModelService>(ModelServiceConfiguration{}),
                                            environment);
    }

    ConversationMessage answerOnDisk() const
    {
        VeltoStore reader(path(), std::make_shared<ScriptedStream>(), {});
        return reader.conversation(chat)->messages.constLast();
    }
};

// The numbered pieces at the start of the text, or -1 when the text is not such a prefix.
int leadingPieces(const QString &text)
{
    int count = 0;
    while (text.mid(count * 5, 5) == numberedPiece(count))
        ++count;
    return count * 5 == text.size() ? count : -1;
}

QJsonArray requestMessages(const LoopbackHttpServer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object().value(u"messages"_s).toArray();
}

// A chat item's role and text: its content string, or the text of its content parts.
QString itemText(const QJsonValue &item)
{
    const QJsonValue content = item.toObject().value(u"content"_s);
    QString text = item.toObject().value(u"role"_s).toString() + u':';
    if (content.isString())
        return text + content.toString();
    for (const QJsonValue &part : content.toArray())
        text += part.toObject().value(u"text"_s).toString();
    return text;
}

} // namespace

class TestGenerationEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answerStreamsIntoStoreAndFile()
    {
        StoreFixture f;
        f.server.route(chatPath, eventStream()
                                     .write(chatPiece(u"从前"_s))
                                     .pause(300)
                                     .write(chatPiece(u"有座山。"_s))
                                     .write(chatStop));
        auto store = f.open();
        QStringList seen;
        connect(store.get(), &VeltoStore::generationChanged, this,
                [&] { seen.append(store->conversation(f.chat)->messages.constLast().text); });
        store->send(f.chat);

        QTRY_VERIFY_WITH_TIMEOUT(!store->isGenerating(f.chat), 5000);
        QVERIFY2(seen.contains(u"从前"_s), qPrintable(seen.join(u'|')));
        const ConversationMessage answer = store->conversation(f.chat)->messages.constLast();
        QCOMPARE(answer.text, u"从前有座山。"_s);
        QVERIFY(!answer.interrupted);
        QCOMPARE(store->errorMessage(f.chat), std::optional<QString>());
        QCOMPARE(f.answerOnDisk().text, u"从前有座山。"_s);
        QVERIFY(!f.answerOnDisk().interrupted);
        QCOMPARE(itemText(requestMessages(f.server.requests().constLast()).last()), u"user:讲个故事"_s);
    }

    void stopMidStreamThenResume()
    {
        StoreFixture f;
        f.server.setHandler([](const LoopbackHttpServer::Request &request) {
            const bool continuing = request.body.contains(continuation.toUtf8());
            return continuing ? eventStream().write(chatPiece(u"后半。"_s)).write(chatStop)
                              : eventStream().write(chatPiece(u"前半，"_s)).stallAtEnd();
        });
        auto store = f.open();
        store->send(f.chat);
        QTRY_COMPARE_WITH_TIMEOUT(store->conversation(f.chat)->messages.constLast().text, u"前半，"_s, 5000);

        store->stop(f.chat);
        QVERIFY(!store->isGenerating(f.chat));
        QVERIFY(f.server.waitForClosedConnections(1)); // the request is aborted
        QCOMPARE(f.answerOnDisk().text, u"前半，"_s);
        QVERIFY(f.answerOnDisk().interrupted);
        QCOMPARE(store->errorMessage(f.chat), std::optional<QString>());

        store->resume(f.chat);
        QTRY_VERIFY_WITH_TIMEOUT(!store->isGenerating(f.chat), 5000);
        const QJsonArray messages = requestMessages(f.server.requests().constLast());
        QCOMPARE(itemText(messages.at(messages.size() - 2)), u"assistant:前半，"_s);
        QCOMPARE(messages.last().toObject().value(u"content"_s).toString(), continuation);
        QCOMPARE(itemText(messages.last()), u"user:"_s + continuation);
        QCOMPARE(store->conversation(f.chat)->messages.constLast().text, u"前半，后半。"_s);
        QCOMPARE(f.answerOnDisk().text, u"前半，后半。"_s);
        QVERIFY(!f.answerOnDisk().interrupted);
    }

    // Another process streams an endless answer and is ended mid-stream. A kill loses at most the
    // text of the last second; a quit signal keeps everything received. Either way the next start
    // shows the partial answer interrupted and can continue it.
    void processEndedMidStream_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("lostMs"); // how much of the text before the end may be missing
        QTest::newRow("SIGKILL") << int(SIGKILL) << 1000 + 600;
        // After a quit signal the exact check is that the file holds all the process received
        // (its "answer" line); the bound here only allows for the process lagging behind the
        // server on a loaded machine.
        QTest::newRow("SIGTERM") << int(SIGTERM) << 1500;
    }

    void processEndedMidStream()
    {
        QFETCH(int, signal);
        QFETCH(int, lostMs);

        StoreFixture f;
        QElapsedTimer sinceRequest;
        connect(&f.server, &LoopbackHttpServer::requestReceived, this, [&] { sinceRequest.start(); });
        f.server.setHandler([](const LoopbackHttpServer::Request &request) {
            return request.body.contains(continuation.toUtf8()) ? eventStream().write(chatPiece(u"续"_s)).write(chatStop)
                                                                 : slowEndlessAnswer();
        });

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"VELTO_LOCAL_BASE_URL"_s, f.environment.value(u"VELTO_LOCAL_BASE_URL"_s));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(VELTO_TEST_BIN_DIR "/generation_process_helper"),
                      {f.path(), f.chat.toString(QUuid::WithoutBraces)});
        QVERIFY(process.waitForStarted());
        // The server answers from this event loop: wait by spinning it, never by blocking.
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("streaming\n"), 10000);
        QVERIFY(sinceRequest.isValid());
        QTest::qWait(2600 - int(sinceRequest.elapsed()));
        const qint64 endedAt = sinceRequest.elapsed();
        QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
        QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 10000);
        out += process.readAllStandardOutput();
        const ConversationMessage answer = f.answerOnDisk();
        QVERIFY(answer.interrupted);
        if (signal == SIGKILL) {
            QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        } else {
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(process.exitCode(), 0);
            // Everything the process had received is on disk.
            QVERIFY2(out.contains(QByteArray("answer " + QByteArray::number(answer.text.size()) + '\n')), out.constData());
        }
        const int kept = leadingPieces(answer.text);
        QVERIFY2(kept >= 0, qPrintable(answer.text));
        const int sentBefore = int(endedAt / pieceIntervalMs) + 1;
        const int mustKeep = int((endedAt - lostMs) / pieceIntervalMs);
        qDebug() << "kept" << kept << "sent" << sentBefore << "required" << mustKeep;
        QVERIFY2(kept >= mustKeep && kept <= sentBefore,
                 qPrintable(u"kept %1, sent %2, required %3"_s.arg(kept).arg(sentBefore).arg(mustKeep)));

        auto store = f.open();
        QCOMPARE(store->errorMessage(f.chat), std::optional<QString>());
        store->resume(f.chat);
        QTRY_VERIFY_WITH_TIMEOUT(!store->isGenerating(f.chat), 5000);
        QCOMPARE(store->conversation(f.chat)->messages.constLast().text, answer.text + u"续"_s);
    }
};

QTEST_GUILESS_MAIN(TestGenerationEndToEnd)
#include "test_generation_e2e.moc"
