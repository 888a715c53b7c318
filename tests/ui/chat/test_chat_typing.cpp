// Typing in the composer on a store another instance reads: the typed draft reaches the store
// file once the typing pauses, before every other store operation of the screen and before the
// screen lets go of the conversation; meanwhile the composer keeps showing what was typed.
#include "chat/ChatComposer.h"
#include "chat/ChatEditor.h"
#include "chat/ChatListRow.h"
#include "chat/ChatMessageCard.h"
#include "chat/workspace/ChatWorkspace.h"
#include "chat/workspace/ComposerPanels.h"
#include "chat/workspace/ConversationListPane.h"
#include "chat/workspace/DraftWriter.h"
#include "chat/workspace/TranscriptView.h"
#include "support/ChatEndToEnd.h"
#include "support/ScriptedStream.h"
#include "support/SendThroughScript.h"
#include "support/StorePeer.h"
#include "support/StoreTestSupport.h"
#include "support/TestPictures.h"
#include "support/TypeKeys.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// What the tests type: quotes, markup and an ampersand round-trip as they are.
const QString typed = u"问一句：“引号” & <b>x</b> \\n"_s;

// The screen on a store in a temporary directory, with two answered conversations and a
// scripted model client.
struct Typing
{
    QTemporaryDir dir;
    std::shared_ptr<ScriptedStream> stream = std::make_shared<ScriptedStream>();
    std::shared_ptr<VeltoStore> store;
    std::unique_ptr<ChatWorkspace> workspace;
    const ActionDefinition action = ChatEndToEnd::localAction(u"测试指令"_s);
    QUuid shown;
    QUuid other;

    Typing()
    {
        store = std::make_shared<VeltoStore>(path(), stream, VeltoEnvironment{});
        store->upsertAction(action);
        other = answered(u"另一段"_s);
        shown = answered(u"正在写"_s);
        workspace = std::make_unique<ChatWorkspace>(store);
        workspace->resize(1100, 760);
        workspace->show();
        if (!QTest::qWaitForWindowExposed(workspace.get()))
            qWarning("the screen was not exposed");
        workspace->layoutNow();
    }

    QString path() const { return dir.path() + u"/Velto/workspace.json"_s; }

    // A file where the images directory goes: every write of the store fails until it is removed.
    bool blockImages() const
    {
        const QString images = dir.path() + u"/Velto/images"_s;
        QFile blocker(images);
        return QDir(images).removeRecursively() && blocker.open(QIODevice::WriteOnly);
    }

    QUuid answered(const QString &question)
    {
        const QUuid id = store->createConversation(action.id);
        ScriptedCall *call = sendThroughScript(*store, *stream, id, question);
        call->piece(question + u" 的回答"_s);
        call->end();
        return id;
    }

    QString title(const QUuid &id) const { return store->conversation(id)->title; }
    StorePeerView seen(const QUuid &id) const { return seenByAnotherInstance(path(), title(id)); }
    ChatEditor *editor() const { return workspace->composer()->editor(); }

    ChatListRow *row(const QUuid &id) const
    {
        for (ChatListRow *candidate : workspace->listPane()->builtRows()) {
            if (candidate->titleLabel()->text() == title(id))
                return candidate;
        }
        return nullptr;
    }

    ChatMessageCard *lastCard() const
    {
        return workspace->transcript()->card(store->conversation(shown)->messages.constLast().id);
    }
};

enum class Then { send, openOther, newConversation, bookmark, regenerate, toggleSaved, options, attach, hide };

} // namespace

Q_DECLARE_METATYPE(Then)

class TestChatTyping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typingReachesAnotherInstanceOnceItPauses()
    {
        Typing t;
        typeKeys(t.editor(), typed);
        QCOMPARE(t.editor()->toPlainText(), typed);
        // The keys are handled and painted before anything is written.
        const StorePeerView before = t.seen(t.shown);
        QVERIFY2(before.found, qPrintable(before.failure));
        QCOMPARE(before.draft, QString());
        // Once the typing pauses, another instance reads the whole burst.
        QTRY_COMPARE_WITH_TIMEOUT(t.seen(t.shown).draft, typed, 10000);
        QCOMPARE(t.store->conversation(t.shown)->draft.text, typed);
        QCOMPARE(t.editor()->toPlainText(), typed);
    }

    void heldTypingIsWrittenFirst_data()
    {
        QTest::addColumn<Then>("then");
        QTest::newRow("send") << Then::send;
        QTest::newRow("open another conversation") << Then::openOther;
        QTest::newRow("new conversation") << Then::newConversation;
        QTest::newRow("bookmark") << Then::bookmark;
        QTest::newRow("regenerate") << Then::regenerate;
        QTest::newRow("save the conversation") << Then::toggleSaved;
        QTest::newRow("model options") << Then::options;
        QTest::newRow("attach a picture") << Then::attach;
        QTest::newRow("screen hidden") << Then::hide;
    }

    // Typing and then, before the event loop runs again, another command: the store file holds
    // what was typed as soon as the command returns.
    void heldTypingIsWrittenFirst()
    {
        QFETCH(Then, then);
        Typing t;
        typeKeys(t.editor(), typed);
        QString sent;
        switch (then) {
        case Then::send:
            QTest::keyClick(t.editor(), Qt::Key_Return);
            sent = typed;
            break;
        case Then::openOther: {
            ChatListRow *row = t.row(t.other);
            QVERIFY(row);
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, 20));
            QCOMPARE(t.workspace->active(), std::optional<QUuid>(t.other));
            break;
        }
        case Then::newConversation:
            QTest::mouseClick(t.workspace->listPane()->createButton(), Qt::LeftButton);
            QVERIFY(t.workspace->active() != std::optional<QUuid>(t.shown));
            break;
        case Then::bookmark:
        case Then::regenerate: {
            ChatMessageCard *card = t.lastCard();
            QVERIFY(card);
            QTest::mouseClick(card->toolbarButtons().at(then == Then::bookmark ? 2 : 1), Qt::LeftButton);
            break;
        }
        case Then::toggleSaved: {
            ChatListRow *row = t.row(t.shown);
            QVERIFY(row);
            QTest::mouseMove(row, QPoint(40, 20));
            QTRY_VERIFY(row->saveButton()->isVisible());
            QTest::mouseClick(row->saveButton(), Qt::LeftButton);
            QVERIFY(t.store->conversation(t.shown)->saved);
            break;
        }
        case Then::options:
            t.workspace->previewComposerMenu(true);
            t.workspace->panels()->changeOption(0, u"兼容 API"_s);
            QCOMPARE(t.store->conversation(t.shown)->options.provider, u"兼容 API"_s);
            break;
        case Then::attach:
            t.workspace->attach({TestPictures::pngAttachment(TestPictures::pictureBytes("PNG"), u"图.png"_s)},
                                t.shown, std::nullopt);
            QCOMPARE(t.store->conversation(t.shown)->draft.attachments.size(), 1);
            break;
        case Then::hide:
            t.workspace->hide();
            break;
        }
        const StorePeerView view = t.seen(t.shown);
        QVERIFY2(view.found, qPrintable(view.failure));
        if (sent.isEmpty()) {
            QCOMPARE(view.draft, typed);
        } else {
            QCOMPARE(view.draft, QString());
            QVERIFY2(view.messages.contains(sent), qPrintable(view.messages.join(u" | "_s)));
        }
    }

    // An answer streams in while the user types: every refresh re-reads the conversation, whose
    // stored draft is older than what is typed; the composer keeps the typed text throughout.
    void streamingRefreshesKeepHeldTyping()
    {
        Typing t;
        ScriptedCall *call = sendThroughScript(*t.store, *t.stream, t.shown, u"再讲一个"_s);
        QVERIFY(call);
        MessageDraft older;
        older.text = u"旧的草稿"_s;
        t.store->setDraft(older, t.shown);
        t.workspace->updateComposer();
        QCOMPARE(t.editor()->toPlainText(), older.text);
        t.editor()->moveCursor(QTextCursor::End);

        QSignalSpy refreshes(t.store.get(), &VeltoStore::generationChanged);
        QString expected = older.text;
        for (const QString &key : {u"，"_s, u"新"_s, u"打"_s, u"的"_s, u"字"_s}) {
            typeKeys(t.editor(), key);
            expected += key;
            call->piece(u"片段"_s + key);
            QVERIFY(refreshes.wait(5000));
            QCOMPARE(t.editor()->toPlainText(), expected);
            QCOMPARE(t.workspace->composer()->draft().text, expected);
        }
        ChatMessageCard *answer = t.lastCard();
        QVERIFY(answer);
        QVERIFY(answer->bodyText().endsWith(u"片段字"_s));
        QTRY_COMPARE_WITH_TIMEOUT(t.store->conversation(t.shown)->draft.text, expected, 10000);
        QCOMPARE(t.editor()->toPlainText(), expected);
        call->end();
    }

    // A write that fails once the typing pauses says so in the status line; the typed text stays
    // on the screen through later refreshes.
    void failedIdleWriteKeepsTheTypedText()
    {
        Typing t;
        const QString images = t.dir.path() + u"/Velto/images"_s;
        QVERIFY(t.blockImages());

        typeKeys(t.editor(), typed);
        QTRY_VERIFY_WITH_TIMEOUT(t.workspace->liveError().has_value(), 10000);
        QCOMPARE(t.workspace->statusLine()->text(), *t.workspace->liveError());
        QVERIFY(t.store->conversation(t.shown)->draft.text.isEmpty());
        t.workspace->changed();
        t.workspace->generationChanged(t.shown);
        QCOMPARE(t.editor()->toPlainText(), typed);
        QVERIFY(QFile::remove(images));
    }

    // A picture whose write fails is not attached, also not later: the next picture attached
    // once the store can write again comes alone, as the composer showed it.
    void failedAttachAttachesNothing()
    {
        Typing t;
        const QString images = t.dir.path() + u"/Velto/images"_s;
        QVERIFY(t.blockImages());

        const QByteArray png = TestPictures::pictureBytes("PNG");
        t.workspace->attach({TestPictures::pngAttachment(png, u"失败.png"_s)}, t.shown, std::nullopt);
        QVERIFY(t.workspace->liveError().has_value());
        QVERIFY(t.store->conversation(t.shown)->draft.attachments.isEmpty());
        QVERIFY(t.workspace->composer()->draft().attachments.isEmpty());

        QVERIFY(QFile::remove(images));
        const MessageAttachment second = TestPictures::pngAttachment(png, u"第二张.png"_s);
        t.workspace->attach({second}, t.shown, std::nullopt);
        QCOMPARE(t.store->conversation(t.shown)->draft.attachments, QList<MessageAttachment>{second});
        QCOMPARE(t.workspace->composer()->draft().attachments, QList<MessageAttachment>{second});
    }
};

QTEST_MAIN(TestChatTyping)
#include "test_chat_typing.moc"
