#include "support/ScriptedStream.h"
#include "support/StoreTestSupport.h"

#include "model/VeltoError.h"
#include "model/PlatformError.h"
#include "store/VeltoState.h"
#include "store/VeltoStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// The text a resumed run must add to its request after the partial answer. The tests look for its
// UTF-8 bytes in the request body, so it has to match the store's wording exactly.
const QString continuation = u"请从上一条回答的中断处继续，不要重复之前的内容。"_s;

// A store on a fresh store file, with the scripted stream as its model client and one
// conversation of a local-provider action.
struct Harness
{
    TemporaryStore dir;
    std::shared_ptr<ScriptedStream> stream = std::make_shared<ScriptedStream>();
    std::unique_ptr<VeltoStore> store;
    QUuid chat;
    ActionDefinition action;

    // The edit callback adjusts the action before the first conversation is made from it. The
    // environment reaches the store unchanged, which lets a test make request building fail.
    explicit Harness(const std::function<void(ActionDefinition &)> &edit = {}, VeltoEnvironment environment = {})
    {
        store = std::make_unique<VeltoStore>(path(), stream, std::move(environment));
        chat = newConversation(edit);
    }

    QString path() const { return dir.storePath(); }
    QString imagesPath() const { return dir.imagesPath(); }

    QUuid newConversation(const std::function<void(ActionDefinition &)> &edit = {})
    {
        // Starts from a blank action each time, so that edits made for an earlier conversation do
        // not carry over into this one.
        action = ActionDefinition();
        action.name = u"测试指令"_s;
        action.provider = u"本地兼容服务"_s;
        action.model = u"local-model"_s;
        if (edit)
            edit(action);
        // The action has to be in the store first, since the conversation is created from its id
        // alone.
        store->upsertAction(action);
        return store->createConversation(action.id);
    }

    // Replaces the whole draft, so attachments or a quote from an earlier draft do not linger. A
    // null id stands for the harness's first conversation, here and in the other helpers that take
    // one.
    void setDraft(const QString &text, const QList<MessageAttachment> &attachments = {},
                  std::optional<QString> quote = std::nullopt, const QUuid &id = {})
    {
        MessageDraft draft;
        draft.text = text;
        draft.attachments = attachments;
        draft.quote = std::move(quote);
        store->setDraft(draft, id.isNull() ? chat : id);
    }

    // Returns a copy, which lets a test keep a state from before an operation and compare it
    // afterwards. The id must exist, because the store's result is dereferenced unchecked.
    Conversation conversation(const QUuid &id = {}) const { return *store->conversation(id.isNull() ? chat : id); }
    // Takes the last message whatever its role, so it gives the answer only once a run has been
    // started in that conversation.
    ConversationMessage answer(const QUuid &id = {}) const { return conversation(id).messages.constLast(); }

    // Sends the draft and returns the stream call of the new run.
    ScriptedCall *send(const QString &text, const QUuid &id = {})
    {
        setDraft(text, {}, std::nullopt, id);
        // Counted before sending because calls are addressed by a zero-based index: with two calls
        // made so far, waitForCall(2) returns the third, which belongs to this run.
        const qsizetype before = stream->calls().size();
        store->send(id.isNull() ? chat : id);
        return stream->waitForCall(before);
    }

    // One finished exchange: the draft is sent and the answer streams and ends normally.
    void exchange(const QString &question, const QString &reply)
    {
        ScriptedCall *call = send(question);
        call->piece(reply);
        call->end();
    }

    QByteArray fileBytes() const { return bytesOf(path()); }

    // The store file as another start would read it.
    VeltoState onDisk() const { return dir.read(); }

    // An id that is not on disk gives a conversation built from a blank action, so a comparison
    // fails instead of dereferencing nothing. Callers that read the last message rely on the
    // conversation having been written.
    Conversation conversationOnDisk(const QUuid &id = {}) const
    {
        const QUuid wanted = id.isNull() ? chat : id;
        for (const Conversation &c : onDisk().conversations)
            if (c.id == wanted)
                return c;
        return Conversation(ActionDefinition(), GenerationOptions(ActionDefinition()));
    }

    // Seconds and nanoseconds joined into one number, so 2 s and 5 ns become 2,000,000,005. A file
    // that cannot be examined gives 0.
    qint64 fileModifiedNs() const
    {
        struct stat info {};
        if (::stat(QFile::encodeName(path()).constData(), &info) != 0)
            return 0;
        return qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    }

    // Identifies the file currently at the path. A write that puts a new file in place changes the
    // number, while a rewrite of the same file would not, so the tests detect writes by comparing
    // it. A missing file gives 0.
    quint64 fileInode() const
    {
        struct stat info {};
        return ::stat(QFile::encodeName(path()).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
    }
};

// Wall-clock time in the same unit as fileModifiedNs, so the two can be subtracted. QElapsedTimer
// has no common origin with file times and cannot serve for that.
qint64 realtimeNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

MessageAttachment image(const QString &name)
{
    MessageAttachment attachment;
    attachment.id = QUuid::createUuid();
    // The PNG signature followed by the name: enough to look like a PNG by its first bytes and to
    // differ between names, but not a decodable picture. The length 8 is given explicitly so that
    // exactly the signature is taken.
    attachment.data = QByteArray("\x89PNG\r\n\x1a\n", 8) + name.toUtf8();
    attachment.name = name;
    attachment.mimeType = u"image/png"_s;
    return attachment;
}

// The stored image is named after the attachment's id in upper case, without braces or an
// extension. The attachment's own name plays no part in it.
QString imageFile(const Harness &h, const MessageAttachment &attachment)
{
    return h.imagesPath() + u'/' + attachment.id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

class TestGeneration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstSendTitlesAndStarts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("imageName");
        QTest::addColumn<QString>("quote");
        QTest::addColumn<QString>("title");

        // The empty line and the line of two spaces are skipped. Trimming decides only whether a
        // line is blank; the title keeps the line's own trailing spaces.
        QTest::newRow("first non-blank line, trailing spaces kept")
            << u"\n  \n第一行结尾两个空格  \n第二行"_s << QString() << QString() << u"第一行结尾两个空格  "_s;
        QTest::newRow("CR LF ends the line") << u"abc\r\ndef"_s << QString() << QString() << u"abc"_s;
        // 27 letters, then a family emoji of five scalars as one character, then more.
        const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
        // The limit counts visible characters, not UTF-16 units. The emoji takes 8 units but is
        // the 28th character, so the expected title is 27 + 8 = 35 units long and the letters
        // after it are dropped.
        QTest::newRow("cut to 28 characters") << (QString(27, u'a') + family + u"bcd"_s) << QString() << QString()
                                             << (QString(27, u'a') + family);
        // Without text the title comes from the attachment's name; with nothing but a quote, as in
        // the next row, it is a fixed phrase.
        QTest::newRow("image only") << QString() << u"截图.png"_s << QString() << u"截图.png"_s;
        QTest::newRow("quote only") << u"  "_s << QString() << u"被引用的话"_s << u"引用提问"_s;
    }

    // Checks the state at three moments: right after send returns, once the stream has been
    // called, and after a second exchange.
    void firstSendTitlesAndStarts()
    {
        QFETCH(QString, text);
        QFETCH(QString, imageName);
        QFETCH(QString, quote);
        QFETCH(QString, title);

        Harness h;
        QList<MessageAttachment> images;
        if (!imageName.isEmpty())
            images.append(image(imageName));
        // An empty column means no quote at all, which is different from a quote with empty text.
        h.setDraft(text, images, quote.isEmpty() ? std::nullopt : std::optional<QString>(quote));

        QSignalSpy conversations(h.store.get(), &VeltoStore::conversationsChanged);
        QSignalSpy generation(h.store.get(), &VeltoStore::generationChanged);
        QList<QString> order;
        // Two separate spies count signals but cannot tell which came first, so both signals also
        // append to one shared list.
        connect(h.store.get(), &VeltoStore::conversationsChanged, this, [&] { order.append(u"conversations"_s); });
        connect(h.store.get(), &VeltoStore::generationChanged, this, [&] { order.append(u"generation"_s); });
        h.store->send(h.chat);

        // Started, written and announced, but the stream only starts once send has returned.
        QVERIFY(h.stream->calls().isEmpty());
        // One signal of each kind, with the conversation change announced before the run.
        QCOMPARE(order, (QList<QString>{u"conversations"_s, u"generation"_s}));
        QCOMPARE(generation.first().first().toUuid(), h.chat);
        QVERIFY(h.store->isGenerating(h.chat));

        const Conversation chat = h.conversation();
        QCOMPARE(chat.title, title);
        QCOMPARE(chat.messages.size(), 2);
        QCOMPARE(chat.messages.at(0).role, MessageRole::user);
        QCOMPARE(chat.messages.at(0).text, text); // as typed, not trimmed
        QCOMPARE(chat.messages.at(0).attachments, images);
        QCOMPARE(chat.messages.at(1).role, MessageRole::assistant);
        QCOMPARE(chat.messages.at(1).text, QString());
        // The empty answer is stored as interrupted from the start. If the process ends before the
        // run does, the file already holds an answer that can be continued.
        QVERIFY(chat.messages.at(1).interrupted);
        QVERIFY(!chat.draft.hasContent());
        // The start is written before send returns, so a fresh read of the file equals the state
        // in memory, with the cleared draft and the empty answer included.
        QVERIFY(h.conversationOnDisk() == chat);

        ScriptedCall *call = h.stream->waitForCall();
        QVERIFY(call);
        QCOMPARE(call->request.urlRequest.url().path(), u"/v1/chat/completions"_s);

        // A second send leaves the title alone.
        call->piece(u"好的"_s);
        call->end();
        h.send(u"第二个问题"_s)->end();
        QCOMPARE(h.conversation().title, title);
    }

    // With saveFirstInput set, the conversation's first question is bookmarked and filed as a
    // favourite; later questions are not. Questions sit at the even positions, so message 2 is the
    // second one.
    void firstInputFiledOnce()
    {
        Harness h([](ActionDefinition &a) { a.saveFirstInput = true; });
        h.exchange(u"第一问"_s, u"第一答"_s);
        h.exchange(u"第二问"_s, u"第二答"_s);

        const Conversation chat = h.conversation();
        QVERIFY(chat.messages.at(0).bookmarked);
        QVERIFY(!chat.messages.at(2).bookmarked);
        const QList<FavoriteMessage> favorites = h.onDisk().favorites;
        QCOMPARE(favorites.size(), 1);
        QCOMPARE(favorites.first().messageID, chat.messages.at(0).id);
        // The action names no collection table here, so the favourite lands in the default one.
        QCOMPARE(favorites.first().table, u"默认收藏"_s);
        QCOMPARE(favorites.first().text, u"第一问"_s);
    }

    // Every refusal leaves memory, disk and signals untouched, and the draft in place.
    void refusalsChangeNothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("message"); // empty: the request builder's own text

        QTest::newRow("send, no conversation") << u"send-missing"_s << u"找不到该会话。"_s;
        QTest::newRow("send, blank draft") << u"send-blank"_s << u"请输入消息或添加图片。"_s;
        QTest::newRow("send while running") << u"send-running"_s << u"请先暂停正在生成的回答。"_s;
        QTest::newRow("send, request fails") << u"send-request"_s << QString();
        QTest::newRow("resume, no conversation") << u"resume-missing"_s << u"找不到该会话。"_s;
        QTest::newRow("resume a finished answer") << u"resume-finished"_s << u"没有待继续的回答。"_s;
        QTest::newRow("resume while running") << u"resume-running"_s << u"请先暂停正在生成的回答。"_s;
        QTest::newRow("regenerate a question") << u"regenerate-user"_s << u"找不到要重新生成的回答。"_s;
        QTest::newRow("regenerate unknown") << u"regenerate-unknown"_s << u"找不到要重新生成的回答。"_s;
        QTest::newRow("edit an answer") << u"edit-assistant"_s << u"找不到要编辑的消息。"_s;
        QTest::newRow("edit to blank") << u"edit-blank"_s << u"请输入消息或添加图片。"_s;
        QTest::newRow("edit, no conversation") << u"edit-missing"_s << u"找不到该会话。"_s;
    }

    // Brings the store into the state the row needs, records it, runs the operation and compares.
    // The operation's name steers both the setup and the call, so a new row needs a matching
    // branch below.
    void refusalsChangeNothing()
    {
        QFETCH(QString, operation);
        QFETCH(QString, message);

        const bool failingRequest = operation == u"send-request"_s;
        VeltoEnvironment environment;
        if (failingRequest)
            environment.insert(u"VELTO_LOCAL_BASE_URL"_s, QString()); // present but empty
        Harness h({}, environment);
        // Leaves a question at position 0 and a finished answer at position 1, which the
        // regenerate and edit rows refer to. With the failing environment nothing can be sent, so
        // that row works on an empty conversation.
        if (!failingRequest)
            h.exchange(u"问题"_s, u"回答"_s);
        ScriptedCall *running = operation.endsWith(u"-running"_s) ? h.send(u"再问"_s) : nullptr;
        // Set after the exchange and the running send, because sending clears the draft. The
        // conversation comparison at the end then also proves that a refusal keeps it.
        h.setDraft(operation == u"send-blank"_s ? u" \n\t "_s : u"草稿"_s);
        // Builds the same request directly to learn its error text, so the row asserts that the
        // store passes the message on unchanged without repeating the wording here.
        if (failingRequest) {
            try {
                ModelRequest(h.conversation(), environment);
                QFAIL("the request was expected to fail");
            } catch (const VeltoError &error) {
                message = error.message;
            }
        }

        const Conversation before = h.conversation();
        const QByteArray bytes = h.fileBytes();
        const qsizetype calls = h.stream->calls().size();
        QSignalSpy conversations(h.store.get(), &VeltoStore::conversationsChanged);
        QSignalSpy generation(h.store.get(), &VeltoStore::generationChanged);
        // The row with the failing request has no messages to take ids from, so random ones stand
        // in and indexing an empty list is avoided.
        const QUuid question = before.messages.isEmpty() ? QUuid::createUuid() : before.messages.first().id;
        const QUuid reply = before.messages.isEmpty() ? QUuid::createUuid() : before.messages.at(1).id;

        // Stays null when nothing is thrown, so an operation that is accepted by mistake fails the
        // comparison with the expected message.
        QString thrown;
        try {
            if (operation.startsWith(u"send"_s))
                h.store->send(operation == u"send-missing"_s ? QUuid::createUuid() : h.chat);
            else if (operation.startsWith(u"resume"_s))
                h.store->resume(operation == u"resume-missing"_s ? QUuid::createUuid() : h.chat);
            else if (operation == u"regenerate-user"_s)
                h.store->regenerate(h.chat, question);
            else if (operation == u"regenerate-unknown"_s)
                h.store->regenerate(h.chat, QUuid::createUuid());
            else if (operation == u"edit-assistant"_s)
                h.store->editAndRetry(h.chat, reply, u"新文本"_s);
            else if (operation == u"edit-blank"_s)
                h.store->editAndRetry(h.chat, question, u"  \n"_s);
            else if (operation == u"edit-missing"_s)
                h.store->editAndRetry(QUuid::createUuid(), question, u"新文本"_s);
        } catch (const VeltoError &error) {
            thrown = error.message;
        }
        QCOMPARE(thrown, message);
        QVERIFY(h.conversation() == before);
        QCOMPARE(h.fileBytes(), bytes);
        QCOMPARE(conversations.count(), 0);
        QCOMPARE(generation.count(), 0);
        // A stream call is made only from the event loop, so the count is checked after a short
        // wait; checked at once, a call started by mistake would go unnoticed.
        QTest::qWait(5);
        QCOMPARE(h.stream->calls().size(), calls);
        // In the two rows with a run in progress, the refusal must also leave that run going.
        QCOMPARE(h.store->isGenerating(h.chat), running != nullptr);
        QCOMPARE(h.store->errorMessage(h.chat), std::optional<QString>());
    }

    // A store without a file path is a preview that brings its own conversation. Sending there
    // must be refused without changing the conversation, announcing a run or calling the stream.
    void previewRefusesToStart()
    {
        auto stream = std::make_shared<ScriptedStream>();
        VeltoStore store(std::nullopt, stream, {});
        const QUuid id = store.conversations().first().id;
        MessageDraft draft;
        draft.text = u"你好"_s;
        store.setDraft(draft, id);
        const Conversation before = *store.conversation(id);
        QSignalSpy generation(&store, &VeltoStore::generationChanged);
        QVERIFY_THROWS_EXCEPTION(VeltoError, store.send(id));
        // The macro above checks only the type of the exception, so send is called again to read
        // its message.
        try {
            store.send(id);
        } catch (const VeltoError &error) {
            QCOMPARE(error.message, u"预览会话仅用于展示。"_s);
        }
        QVERIFY(*store.conversation(id) == before);
        QCOMPARE(generation.count(), 0);
        QTest::qWait(5);
        QVERIFY(stream->calls().isEmpty());
    }

    // Pins down the two delays behind a burst of pieces: a short one until observers are told and
    // a longer one until the partial answer is written. Text is applied at once, while signals and
    // writes are gathered.
    void burstGivesOneRefreshAndNoWrite()
    {
        Harness h;
        ScriptedCall *call = h.send(u"问题"_s);
        const QByteArray written = h.fileBytes();
        QSignalSpy conversations(h.store.get(), &VeltoStore::conversationsChanged);
        QSignalSpy generation(h.store.get(), &VeltoStore::generationChanged);

        // When the store file is first replaced after the burst, from the new file's modification
        // time (a slow machine only delays the write; a poll could notice it late).
        const quint64 inode = h.fileInode();
        QElapsedTimer sinceBurst;
        QString expected;
        const qint64 burstNs = realtimeNs();
        // Started before the first piece, so the measured time can only be longer than the store's
        // own refresh delay and the lower bound of 32 ms holds on a slow machine too.
        sinceBurst.start();
        // The pieces join to "0 1 2 ... 99 ", 290 characters in all, so a lost, doubled or
        // reordered piece shows up in the text.
        for (int i = 0; i < 100; ++i) {
            const QString piece = QString::number(i) + u' ';
            expected += piece;
            call->piece(piece);
        }
        // Applied in memory at once, announced and written later.
        QCOMPARE(h.answer().text, expected);
        QCOMPARE(generation.count(), 0);
        QCOMPARE(h.fileBytes(), written);

        QTRY_COMPARE_WITH_TIMEOUT(generation.count(), 1, 2000);
        QVERIFY(sinceBurst.elapsed() >= 32);
        QCOMPARE(generation.first().first().toUuid(), h.chat);
        QTest::qWait(100);
        QCOMPARE(generation.count(), 1); // nothing new arrived, nothing new announced
        QCOMPARE(conversations.count(), 0);

        // The checkpoint writes the partial answer about a second after the first piece, once.
        QTRY_COMPARE_WITH_TIMEOUT(h.conversationOnDisk().messages.constLast().text, expected, 5000);
        QVERIFY(h.fileInode() != inode);
        // File times come from the kernel's coarse clock, which may lag by one tick.
        const qint64 firstWriteMs = (h.fileModifiedNs() - burstNs) / 1'000'000;
        // The bound is 20 ms below a full second to absorb that lag: a write 1,002 ms after the
        // burst whose time stamp is 4 ms behind counts as 998 and passes.
        QVERIFY2(firstWriteMs >= 980, qPrintable(QString::number(firstWriteMs)));
        QVERIFY(h.conversationOnDisk().messages.constLast().interrupted);
        const quint64 checkpointed = h.fileInode();
        // Longer than the checkpoint delay, so a second checkpoint scheduled without new text
        // would have run by now.
        QTest::qWait(1100);
        QCOMPARE(h.fileInode(), checkpointed); // no new text, no new checkpoint
        QCOMPARE(conversations.count(), 0);
        QCOMPARE(generation.count(), 1);
    }

    // With pieces arriving without a pause, refreshes and checkpoints must still happen at a
    // limited rate: not once per piece, and not put off until the stream falls silent.
    void steadyStreamIsThrottled()
    {
        Harness h;
        ScriptedCall *call = h.send(u"问题"_s);
        QSignalSpy generation(h.store.get(), &VeltoStore::generationChanged);

        // A piece every 2 ms for 2.5 seconds; count the store file's replacements meanwhile.
        QSet<quint64> inodes{h.fileInode()};
        QTimer feeder;
        int pieces = 0;
        connect(&feeder, &QTimer::timeout, this, [&] {
            call->piece(u"字"_s);
            ++pieces;
            inodes.insert(h.fileInode());
        });
        QElapsedTimer clock;
        clock.start();
        feeder.start(2);
        QTest::qWait(2500);
        feeder.stop();
        // The limits use the time that really passed, since the wait may overrun. For exactly 2.5
        // s they allow int(2.5) + 1 = 3 writes and int(2500 / 32) + 1 = 79 refreshes.
        const double seconds = double(clock.elapsed()) / 1000.0;

        // At full speed about 1,250 pieces would arrive. The low bar lets a slow machine pass
        // while still ruling out a feeder that hardly ran.
        QVERIFY(pieces > 50);
        const int writes = int(inodes.size()) - 1;
        QVERIFY2(writes >= 1 && writes <= int(seconds) + 1, qPrintable(QString::number(writes)));
        QVERIFY2(generation.count() >= 10 && generation.count() <= int(seconds * 1000.0 / 32.0) + 1,
                 qPrintable(QString::number(generation.count())));
        QCOMPARE(h.answer().text, QString(pieces, u'字'));
        call->end();
    }

    // Stopping ends the run at once, writes the text received so far and leaves no error, since
    // the user asked for it. The answer stays interrupted, which is what resume needs.
    void stopKeepsPartialAnswer()
    {
        Harness h;
        h.store->stop(h.chat); // nothing runs: does nothing
        ScriptedCall *call = h.send(u"问题"_s);
        call->piece(u"部分"_s);
        call->piece(u"回答"_s);

        QSignalSpy conversations(h.store.get(), &VeltoStore::conversationsChanged);
        QSignalSpy generation(h.store.get(), &VeltoStore::generationChanged);
        h.store->stop(h.chat);

        QVERIFY(!h.store->isGenerating(h.chat));
        QVERIFY(call->isCancelled());
        QCOMPARE(h.answer().text, u"部分回答"_s);
        QVERIFY(h.answer().interrupted);
        QCOMPARE(h.store->errorMessage(h.chat), std::optional<QString>());
        // Two pieces arrived just before, yet one signal of each kind is seen: the stop's own
        // announcement takes the place of the refresh that was still pending.
        QCOMPARE(conversations.count(), 1);
        QCOMPARE(generation.count(), 1);
        QCOMPARE(h.conversationOnDisk().messages.constLast().text, u"部分回答"_s);
        QVERIFY(h.conversationOnDisk().messages.constLast().interrupted);

        // A piece still in flight, the stream's own cancellation error and the timers of the
        // stopped run change nothing.
        const QByteArray written = h.fileBytes();
        call->piece(u"迟到"_s);
        QTRY_VERIFY(call->hasEnded());
        // Past both the refresh and the one-second checkpoint, so a timer that survived the stop
        // would show up as a signal or a changed file.
        QTest::qWait(1200);
        QCOMPARE(h.answer().text, u"部分回答"_s);
        QCOMPARE(conversations.count(), 1);
        QCOMPARE(generation.count(), 1);
        QCOMPARE(h.fileBytes(), written);
        h.store->stop(h.chat);
        QCOMPARE(generation.count(), 1);

        // Continuing sends the partial answer and the continuation item.
        h.setDraft(QString());
        h.store->resume(h.chat);
        ScriptedCall *resumed = h.stream->waitForCall(1);
        QVERIFY(resumed);
        const QByteArray body = resumed->request.body;
        // The partial answer must appear in the body as plain UTF-8 and not as JSON escapes, or
        // this search would not find it.
        QVERIFY(body.contains(u"部分回答"_s.toUtf8()));
        QVERIFY(body.contains(continuation.toUtf8()));
        resumed->piece(u"，接着说"_s);
        resumed->end();
        QCOMPARE(h.answer().text, u"部分回答，接着说"_s);
        QVERIFY(!h.answer().interrupted);
        // Resuming extends the existing answer, so there is still one question and one answer.
        QCOMPARE(h.conversation().messages.size(), 2);
    }

    // An observer may stop the run from the start's own notification: the stream never starts.
    void stopFromStartNotification()
    {
        Harness h;
        h.setDraft(u"问题"_s);
        bool stopped = false;
        connect(h.store.get(), &VeltoStore::conversationsChanged, this, [&] {
            // Stopping emits the same signal again, from inside this handler. The flag keeps the
            // nested call from stopping a second time.
            if (!stopped && h.store->isGenerating(h.chat)) {
                stopped = true;
                h.store->stop(h.chat);
            }
        });
        h.store->send(h.chat);
        QVERIFY(stopped);
        QVERIFY(!h.store->isGenerating(h.chat));
        // Gives the event loop time to reach the deferred start, which must notice that its run is
        // gone.
        QTest::qWait(20);
        QVERIFY(h.stream->calls().isEmpty());
        QVERIFY(h.answer().interrupted);
        QVERIFY(h.conversationOnDisk().messages.constLast().interrupted);
        QCOMPARE(h.store->errorMessage(h.chat), std::optional<QString>());
    }

    // Two runs of one conversation overlap for a moment here. A piece has to be matched to the run
    // it came from, not just to the conversation, or the late one would end up in the new answer.
    void pieceOfReplacedRunIgnored()
    {
        Harness h;
        ScriptedCall *old = h.send(u"问题"_s);
        old->piece(u"甲"_s);
        h.store->stop(h.chat);
        h.store->resume(h.chat); // a new run before the old stream has noticed the stop
        QVERIFY(!old->hasEnded());
        old->piece(u"旧"_s);
        ScriptedCall *current = h.stream->waitForCall(1);
        QVERIFY(current);
        current->piece(u"乙"_s);
        current->end();
        QCOMPARE(h.answer().text, u"甲乙"_s);
        QVERIFY(!h.answer().interrupted);
    }

    // The kind selects the exception type the stream fails with; velto-empty additionally means
    // that no piece arrives before the failure.
    void streamErrorIsKept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("early end") << u"velto"_s << u"模型提前结束了回答（length），可以继续生成。"_s;
        QTest::newRow("connection lost") << u"velto"_s << u"与模型的连接已断开，可以继续生成。"_s;
        QTest::newRow("transport") << u"platform"_s << u"Connection refused"_s;
        QTest::newRow("nothing received") << u"velto-empty"_s << u"模型没有返回文字内容，请检查模型配置后重试。"_s;
    }

    // A failure ends the run as a stop does, keeping and writing the partial text, but its message
    // stays with the conversation until the next run begins. Both exception types must come
    // through with their text unchanged.
    void streamErrorIsKept()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);

        Harness h;
        ScriptedCall *call = h.send(u"问题"_s);
        const QString partial = kind == u"velto-empty"_s ? QString() : u"说到一半"_s;
        if (!partial.isEmpty())
            call->piece(partial);
        QSignalSpy conversations(h.store.get(), &VeltoStore::conversationsChanged);
        QSignalSpy generation(h.store.get(), &VeltoStore::generationChanged);
        if (kind == u"platform"_s)
            call->fail(PlatformError(message));
        else
            call->fail(VeltoError(message));

        QVERIFY(!h.store->isGenerating(h.chat));
        QCOMPARE(h.store->errorMessage(h.chat), std::optional<QString>(message));
        QCOMPARE(h.answer().text, partial);
        QVERIFY(h.answer().interrupted);
        QCOMPARE(conversations.count(), 1);
        QCOMPARE(generation.count(), 1);
        QCOMPARE(h.conversationOnDisk().messages.constLast().text, partial);
        QVERIFY(h.conversationOnDisk().messages.constLast().interrupted);
        // Longer than the 32 ms refresh delay that the piece had started.
        QTest::qWait(50);
        QCOMPARE(generation.count(), 1); // the pending refresh went with the run

        // Continuing clears the error as the new run begins.
        h.store->resume(h.chat);
        QCOMPARE(h.store->errorMessage(h.chat), std::optional<QString>());
        ScriptedCall *resumed = h.stream->waitForCall(1);
        resumed->piece(u"完"_s);
        resumed->end();
        QCOMPARE(h.answer().text, partial + u"完"_s);
        QVERIFY(!h.answer().interrupted);
    }

    // Answers sit at the odd positions, so message 1 is the first answer and message 3 the second.
    // The first alone is filed, under the table named by the action.
    void firstOutputFiledAndRegeneratedInPlace()
    {
        Harness h([](ActionDefinition &a) {
            a.saveFirstOutput = true;
            a.collectionTable = u"灵感"_s;
        });
        h.exchange(u"第一问"_s, u"第一答"_s);
        h.exchange(u"第二问"_s, u"第二答"_s);

        Conversation chat = h.conversation();
        QVERIFY(chat.messages.at(1).bookmarked);
        QVERIFY(!chat.messages.at(3).bookmarked);
        QList<FavoriteMessage> favorites = h.onDisk().favorites;
        QCOMPARE(favorites.size(), 1);
        QCOMPARE(favorites.first().messageID, chat.messages.at(1).id);
        QCOMPARE(favorites.first().table, u"灵感"_s);
        QCOMPARE(favorites.first().text, u"第一答"_s);
        const VeltoDate filedAt = favorites.first().createdAt;

        // Regenerating the first answer files it again, keeping the favourite's date.
        const QUuid firstAnswer = chat.messages.at(1).id;
        h.store->regenerate(h.chat, firstAnswer);
        // The two exchanges used calls 0 and 1, so the regenerated answer is call 2.
        ScriptedCall *call = h.stream->waitForCall(2);
        call->piece(u"新的第一答"_s);
        call->end();
        chat = h.conversation();
        // Regenerating the first answer also drops the second exchange, leaving two messages. The
        // answer keeps its id, which ties it to the existing favourite.
        QCOMPARE(chat.messages.size(), 2);
        QCOMPARE(chat.messages.at(1).id, firstAnswer);
        favorites = h.onDisk().favorites;
        QCOMPARE(favorites.size(), 1);
        QCOMPARE(favorites.first().text, u"新的第一答"_s);
        QCOMPARE(favorites.first().createdAt, filedAt);
    }

    // A favourite holds its own copy of the text. One made during a run is written with what has
    // arrived so far and has to be brought up to date when the run ends.
    void bookmarkWhileStreamingGetsFinalText()
    {
        Harness h;
        ScriptedCall *call = h.send(u"问题"_s);
        call->piece(u"开头"_s);
        h.store->toggleBookmark(h.chat, h.answer().id);
        QCOMPARE(h.onDisk().favorites.first().text, u"开头"_s);
        call->piece(u"和结尾"_s);
        call->end();
        QVERIFY(h.answer().bookmarked);
        const QList<FavoriteMessage> favorites = h.onDisk().favorites;
        QCOMPARE(favorites.size(), 1);
        QCOMPARE(favorites.first().text, u"开头和结尾"_s);
    }

    void regenerateDropsLaterMessages()
    {
        Harness h;
        h.exchange(u"一"_s, u"答一"_s);
        h.exchange(u"二"_s, u"答二"_s);
        const MessageAttachment picture = image(u"图.png"_s);
        h.setDraft(u"三"_s, {picture});
        h.store->send(h.chat);
        // Ended without any piece, since this test needs only the question and its picture. The
        // image file must then exist, or its later absence would prove nothing.
        h.stream->waitForCall(2)->end();
        QVERIFY(QFileInfo::exists(imageFile(h, picture)));

        Conversation chat = h.conversation();
        // Of the six messages, question and answer in turn, position 3 is the second answer.
        // Regenerating it drops positions 4 and 5, the question with the picture and its answer.
        const ConversationMessage second = chat.messages.at(3);
        h.store->toggleBookmark(h.chat, second.id);
        h.store->regenerate(h.chat, second.id);

        chat = h.conversation();
        QCOMPARE(chat.messages.size(), 4);
        const ConversationMessage regenerated = chat.messages.constLast();
        QCOMPARE(regenerated.id, second.id);
        QCOMPARE(regenerated.createdAt, second.createdAt);
        // The bookmark, id and creation date survive while the text is emptied: the message is
        // reset in place, not replaced by a new one.
        QVERIFY(regenerated.bookmarked);
        QVERIFY(regenerated.interrupted);
        QCOMPARE(regenerated.text, QString());
        QVERIFY(h.store->isGenerating(h.chat));
        // The dropped question's image is no longer referenced.
        QVERIFY(!QFileInfo::exists(imageFile(h, picture)));
        h.stream->waitForCall(3)->end();
    }

    void editAndRetry_data()
    {
        QTest::addColumn<bool>("withImage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        // The title is the first 28 characters of the new text as given: not trimmed, not cut into lines.
        const QString longText = u"第一行\n"_s + QString(40, u'x');
        QTest::newRow("two lines, cut, newline kept") << false << longText << longText.left(28);
        QTest::newRow("leading blank lines kept") << false << u"\n\n  新问题"_s << u"\n\n  新问题"_s;
        QTest::newRow("leading spaces kept, cut to 28")
            << false << (u"  "_s + QString(40, u'x')) << (u"  "_s + QString(26, u'x'));
        QTest::newRow("CR LF kept") << false << u"问题\r\n第二行"_s << u"问题\r\n第二行"_s;
        // Characters are grapheme clusters: a decomposed accent and a family emoji count as one each.
        QString accents;
        for (int i = 0; i < 30; ++i)
            accents += u"e\u0301"_s;
        QTest::newRow("decomposed accents") << false << accents << accents.left(56);
        QString families;
        for (int i = 0; i < 30; ++i)
            families += u"👨‍👩‍👧"_s;
        QTest::newRow("family emoji") << false << families << families.left(28 * u"👨‍👩‍👧"_s.size());
        QTest::newRow("empty text with an image") << true << QString() << u"原来的问题"_s;
        QTest::newRow("blank text with an image") << true << u" \n "_s << u" \n "_s;
    }

    // Editing the first question drops what followed, keeps the message's id and attachments, and
    // starts a new run. The new text is stored as typed; trimming affects the title alone.
    void editAndRetry()
    {
        QFETCH(bool, withImage);
        QFETCH(QString, text);
        QFETCH(QString, title);

        Harness h;
        h.setDraft(u"原来的问题"_s, withImage ? QList<MessageAttachment>{image(u"a.png"_s)} : QList<MessageAttachment>());
        h.store->send(h.chat);
        h.stream->waitForCall(0)->end();
        h.exchange(u"后来的问题"_s, u"后来的回答"_s);
        h.setDraft(u"没发出的草稿"_s);

        const ConversationMessage first = h.conversation().messages.first();
        h.store->editAndRetry(h.chat, first.id, text);

        const Conversation chat = h.conversation();
        QCOMPARE(chat.title, title);
        QCOMPARE(chat.messages.size(), 2);
        QCOMPARE(chat.messages.at(0).id, first.id);
        QCOMPARE(chat.messages.at(0).text, text);
        QCOMPARE(chat.messages.at(0).attachments, first.attachments);
        QCOMPARE(chat.messages.at(1).role, MessageRole::assistant);
        QVERIFY(chat.messages.at(1).interrupted);
        // Unlike send, editing does not use up the draft, so unsent text is still there
        // afterwards.
        QCOMPARE(chat.draft.text, u"没发出的草稿"_s);
        QVERIFY(h.conversationOnDisk() == chat);
        h.stream->waitForCall(2)->end();
    }

    // Deleting a conversation cancels its run without announcing the end of it: observers get the
    // conversation change alone. Neither a late piece nor a leftover timer may write the file
    // again or bring the conversation back.
    void deleteDuringRun()
    {
        Harness h;
        ScriptedCall *call = h.send(u"问题"_s);
        call->piece(u"一些"_s);
        QSignalSpy conversations(h.store.get(), &VeltoStore::conversationsChanged);
        QSignalSpy generation(h.store.get(), &VeltoStore::generationChanged);
        h.store->deleteConversation(h.chat);

        QCOMPARE(conversations.count(), 1);
        QVERIFY(!h.store->isGenerating(h.chat));
        QVERIFY(call->isCancelled());
        const QByteArray written = h.fileBytes();
        call->piece(u"迟到"_s);
        QTRY_VERIFY(call->hasEnded());
        QTest::qWait(1200);
        QCOMPARE(conversations.count(), 1);
        QCOMPARE(generation.count(), 0);
        QCOMPARE(h.fileBytes(), written);
        QVERIFY(h.onDisk().conversations.isEmpty());
    }

    // Destroying the store cancels the run but does not save the text received since the last
    // write. The harness still shares ownership of the stream, so the call remains usable after
    // the store is gone.
    void releasedStoreWritesNothing()
    {
        Harness h;
        ScriptedCall *call = h.send(u"问题"_s);
        call->piece(u"未保存的"_s);
        const QByteArray written = h.fileBytes();
        h.store.reset();

        QVERIFY(call->isCancelled());
        call->piece(u"迟到"_s);
        QTRY_VERIFY(call->hasEnded());
        QTest::qWait(1200); // past the checkpoint the piece had scheduled
        QCOMPARE(h.fileBytes(), written);
    }

    // When a checkpoint cannot be written because another process changed the file, the run ends
    // with an error. The partial text is kept in memory and the other process's file is left as it
    // is.
    void failedCheckpointEndsRun()
    {
        Harness h;
        ScriptedCall *call = h.send(u"问题"_s);
        call->piece(u"写到一半"_s);

        // Another instance writes the store file before the checkpoint.
        QProcess other;
        other.start(QStringLiteral(VELTO_TEST_BIN_DIR "/store_writer_helper"), {h.path()});
        QVERIFY(other.waitForFinished(10000));
        QCOMPARE(other.exitCode(), 0);
        // Read before the checkpoint is due, about a second after the piece, so the final
        // comparison proves that the store did not overwrite it.
        const QByteArray theirs = h.fileBytes();

        QSignalSpy conversations(h.store.get(), &VeltoStore::conversationsChanged);
        QTRY_VERIFY_WITH_TIMEOUT(!h.store->isGenerating(h.chat), 2000);
        QVERIFY(call->isCancelled());
        // Two sentences joined: that this answer was not written to disk, and the reason the write
        // was refused.
        QCOMPARE(h.store->errorMessage(h.chat),
                 std::optional<QString>(u"本次回答未写入磁盘。其他 Velto 实例已更新本地数据，请重新启动以载入最新内容。"_s));
        QCOMPARE(h.answer().text, u"写到一半"_s);
        QVERIFY(h.answer().interrupted);
        QCOMPARE(conversations.count(), 1);
        QCOMPARE(h.fileBytes(), theirs);
        // The stream reports its cancellation later, and that must not announce a second end of
        // the run.
        QTRY_VERIFY(call->hasEnded());
        QTest::qWait(20);
        QCOMPARE(conversations.count(), 1);
    }

    // Quitting stops every run; a new start finds the answers interrupted and can continue them.
    // Runs the application's event loop, so it stays the last test.
    void quitStopsEveryRun()
    {
        Harness h;
        const QUuid second = h.newConversation();
        ScriptedCall *first = h.send(u"一"_s);
        first->piece(u"第一段"_s);
        ScriptedCall *other = h.send(u"二"_s, second);
        other->piece(u"第二段"_s);

        // Posted as an event because quitting has no effect before the event loop runs. The loop
        // handles it first thing and exec returns.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
        QCoreApplication::exec();

        QVERIFY(first->isCancelled());
        QVERIFY(other->isCancelled());
        QVERIFY(!h.store->isGenerating(h.chat));
        QVERIFY(!h.store->isGenerating(second));
        // Released before the next store opens the same file, as a real restart would have it.
        h.store.reset();

        // A stream of its own, so its first call is certain to come from the resumed run.
        auto stream = std::make_shared<ScriptedStream>();
        VeltoStore next(h.path(), stream, {});
        for (const auto &[id, text] : {std::pair(h.chat, u"第一段"_s), std::pair(second, u"第二段"_s)}) {
            const ConversationMessage answer = next.conversation(id)->messages.constLast();
            QCOMPARE(answer.text, text);
            QVERIFY(answer.interrupted);
            // Quitting counts as an interruption and not as a failure, so the new start has no
            // error to show for either conversation.
            QCOMPARE(next.errorMessage(id), std::optional<QString>());
        }
        next.resume(second);
        QVERIFY(stream->waitForCall());
        QVERIFY(stream->last()->request.body.contains(continuation.toUtf8()));
        stream->last()->end();
    }
};

// Sets up a QCoreApplication without any GUI, which provides the event loop that the timers and
// the deferred stream start depend on.
QTEST_GUILESS_MAIN(TestGeneration)
#include "test_generation.moc"
