// The conversations screen end to end: the application's own window on a store in a fresh data
// directory, the local provider pointed at a loopback model server.
#include "app/ApplicationDelegate.h"
#include "app/MainWindow.h"
#include "chat/ChatChoiceRow.h"
#include "chat/ChatComposer.h"
#include "chat/ChatEditor.h"
#include "chat/ChatMessageCard.h"
#include "chat/workspace/ActionChooser.h"
#include "chat/workspace/ChatWorkspace.h"
#include "chat/workspace/TranscriptView.h"
#include "store/VeltoStore.h"
#include "support/ChatEndToEnd.h"
#include "support/LoopbackHttpServer.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using ChatEndToEnd::sseEvent;

// Re-reads the file on every call, so a QTRY macro can poll it. Gives the last message of the
// first conversation, or an empty object when the file cannot be opened or a level is empty; its
// text then reads as "" and its interrupted flag as false.
QJsonObject storedAnswer(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonArray conversations = QJsonDocument::fromJson(file.readAll()).object().value(u"conversations"_s).toArray();
    if (conversations.isEmpty())
        return {};
    const QJsonArray messages = conversations.first().toObject().value(u"messages"_s).toArray();
    return messages.isEmpty() ? QJsonObject() : messages.last().toObject();
}

} // namespace

class TestChatEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void askStopAndContinue()
    {
        LoopbackHttpServer server;
        int requests = 0;
        server.setHandler([&](const LoopbackHttpServer::Request &) {
            ++requests;
            LoopbackHttpServer::Response response = ServerEvents::eventStream();
            if (requests == 1) {
                // The first answer stalls after two pieces, until the user stops it.
                response.write(sseEvent(u"第一段，"_s)).pause(150).write(sseEvent(u"第二段。"_s)).stallAtEnd();
            } else {
                response.write(sseEvent(u"接着说完。"_s)).pause(50).write(ServerEvents::done);
            }
            return response;
        });
        qputenv("VELTO_LOCAL_BASE_URL", server.url(u"/v1"_s).toString().toUtf8());

        ApplicationDelegate::configure();
        ApplicationDelegate delegate;
        delegate.applicationDidFinishLaunching();
        MainWindow *window = delegate.controller();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        ChatWorkspace *chat = window->chat();
        QVERIFY(chat->isVisible());
        VeltoStore *store = chat->store().get();
        const QString path = *store->storagePath();
        QVERIFY(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));

        const ActionDefinition action = ChatEndToEnd::localAction(u"本机问答"_s);
        store->upsertAction(action);

        // Pick the action in the chooser.
        QVERIFY(chat->chooser()->isVisible());
        ChatChoiceRow *row = ChatEndToEnd::choiceRow(*chat, action.name);
        QVERIFY(row);
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(chat->active());
        const QUuid id = *chat->active();
        QCOMPARE(store->conversation(id)->actionSnapshot.id, action.id);

        // Type a question and press Return.
        ChatEditor *editor = chat->composer()->editor();
        editor->setFocus();
        QTest::keyClicks(editor, u"Tell me a story"_s);
        QTRY_COMPARE(store->conversation(id)->draft.text, u"Tell me a story"_s);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(store->isGenerating(id));
        QVERIFY(chat->transcript()->isVisible());

        // The answer's card fills in while it streams.
        QTRY_COMPARE_WITH_TIMEOUT(store->conversation(id)->messages.size(), 2, 5000);
        const QUuid answerID = store->conversation(id)->messages.constLast().id;
        QTRY_VERIFY(chat->transcript()->card(answerID));
        ChatMessageCard *card = chat->transcript()->card(answerID);
        QTRY_COMPARE_WITH_TIMEOUT(card->bodyText(), u"第一段，"_s, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(card->bodyText(), u"第一段，第二段。"_s, 5000);
        QCOMPARE(chat->transcript()->card(answerID), card);
        QCOMPARE(chat->composer()->send()->toolTip(), u"暂停回答"_s);

        // Stop it mid-answer: the file holds the partial answer, and the button offers to continue.
        chat->composer()->send()->click();
        QTRY_VERIFY(!store->isGenerating(id));
        QTRY_COMPARE(chat->composer()->send()->toolTip(), u"继续回答"_s);
        const QJsonObject stopped = storedAnswer(path);
        QCOMPARE(stopped.value(u"text"_s).toString(), u"第一段，第二段。"_s);
        QVERIFY(stopped.value(u"interrupted"_s).toBool());

        // Continue.
        chat->composer()->send()->click();
        QTRY_VERIFY_WITH_TIMEOUT(!store->isGenerating(id) && requests == 2, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(store->conversation(id)->messages.constLast().text.endsWith(u"接着说完。"_s), 5000);
        const QString finished = store->conversation(id)->messages.constLast().text;
        QVERIFY(finished.startsWith(u"第一段，第二段。"_s));
        QTRY_COMPARE(chat->transcript()->card(store->conversation(id)->messages.constLast().id)->bodyText(), finished);
        QTRY_COMPARE(storedAnswer(path).value(u"text"_s).toString(), finished);
        QVERIFY(!storedAnswer(path).value(u"interrupted"_s).toBool());
        QCOMPARE(chat->composer()->send()->toolTip(), u"发送"_s);
        window->close();
    }
};

QTEST_MAIN(TestChatEndToEnd)
#include "test_chat_e2e.moc"
