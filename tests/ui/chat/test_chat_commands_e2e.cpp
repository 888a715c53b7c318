// The conversation commands end to end: the application's own window on a store in a fresh data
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
#include "support/TestPictures.h"
#include "ui/QtDialogService.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using ChatEndToEnd::sseEvent;

// The messages of a chat-completions request body.
QJsonArray requestMessages(const LoopbackHttpServer::Request &request)
{
    // A body that isn't valid JSON parses to a null document, so the result is an empty array, not
    // a failure. Check for that before calling last().
    return QJsonDocument::fromJson(request.body).object().value(u"messages"_s).toArray();
}

// All text of a message's content, whether a string or a list of parts.
QString contentText(const QJsonObject &message)
{
    // A text-only message may carry its content as one string. In the parts form, an image part
    // has no text value and adds an empty string, so only the words remain.
    const QJsonValue content = message.value(u"content"_s);
    if (content.isString())
        return content.toString();
    QString text;
    for (const QJsonValue &part : content.toArray())
        text += part.toObject().value(u"text"_s).toString();
    return text;
}

// The picture addresses in a message, in the order of its parts. A content that is a plain string
// converts to an empty array, so it gives an empty list.
QStringList imageUrls(const QJsonObject &message)
{
    QStringList urls;
    for (const QJsonValue &part : message.value(u"content"_s).toArray()) {
        const QJsonObject object = part.toObject();
        if (object.value(u"type"_s).toString() == u"image_url"_s)
            urls.append(object.value(u"image_url"_s).toObject().value(u"url"_s).toString());
    }
    return urls;
}

// Finds a card's button by its exact accessible name, and gives null when no button on that card
// carries it.
VeltoButton *toolbarButton(ChatMessageCard *card, const QString &name)
{
    for (VeltoButton *button : card->toolbarButtons())
        if (button->accessibleName() == name)
            return button;
    return nullptr;
}

// Takes the first visible dialog among the top-level widgets, whose order is not defined, so the
// answer is certain only while a single dialog is open. Hidden dialogs still waiting to be deleted
// are passed over.
QDialog *openDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

class TestChatCommandsEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pastedImageRegenerateAndEditAndRetry()
    {
        LoopbackHttpServer server;
        int requests = 0;
        server.setHandler([&](const LoopbackHttpServer::Request &) {
            ++requests;
            LoopbackHttpServer::Response response = ServerEvents::eventStream();
            response.write(sseEvent(u"回答 "_s + QString::number(requests))).pause(20).write(ServerEvents::done);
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
        VeltoStore *store = chat->store().get();

        const ActionDefinition action = ChatEndToEnd::localAction(u"本机看图"_s);
        store->upsertAction(action);
        ChatChoiceRow *row = ChatEndToEnd::choiceRow(*chat, action.name);
        QVERIFY(row);
        QTest::mousePress(row, Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(chat->active());
        const QUuid id = *chat->active();

        // Paste a picture, type the question, press Return.
        const QImage image = TestPictures::filled(8, 6, QColor(0x51, 0x3B, 0xCC));
        QGuiApplication::clipboard()->setImage(image);
        ChatEditor *editor = chat->composer()->editor();
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(store->conversation(id)->draft.attachments.size(), 1);
        QTest::keyClicks(editor, u"What is in the picture"_s);
        QTRY_COMPARE(store->conversation(id)->draft.text, u"What is in the picture"_s);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(requests == 1 && !store->isGenerating(id), 5000);
        const QJsonArray sent = requestMessages(server.requests().at(0));
        QVERIFY(!sent.isEmpty());
        const QJsonObject question = sent.last().toObject();
        QCOMPARE(contentText(question), u"What is in the picture"_s);
        const QStringList urls = imageUrls(question);
        QCOMPARE(urls.size(), 1);
        QVERIFY(urls[0].startsWith(u"data:image/png;base64,"_s));
        const QImage decoded = QImage::fromData(QByteArray::fromBase64(urls[0].mid(22).toLatin1()));
        QCOMPARE(decoded.size(), image.size());
        QTRY_COMPARE(store->conversation(id)->messages.constLast().text, u"回答 1"_s);

        // Regenerate the answer with its card's button.
        const QUuid answerID = store->conversation(id)->messages.constLast().id;
        QTRY_VERIFY(chat->transcript()->card(answerID));
        ChatMessageCard *answerCard = chat->transcript()->card(answerID);
        VeltoButton *regenerate = toolbarButton(answerCard, u"重新生成"_s);
        QVERIFY(regenerate);
        regenerate->click();
        QTRY_VERIFY_WITH_TIMEOUT(requests == 2 && !store->isGenerating(id), 5000);
        QTRY_COMPARE(store->conversation(id)->messages.constLast().text, u"回答 2"_s);
        QCOMPARE(store->conversation(id)->messages.size(), 2);
        // The same question went again, picture included.
        QCOMPARE(imageUrls(requestMessages(server.requests().at(1)).last().toObject()), urls);

        // Edit the question in the dialog and send it again.
        const QUuid questionID = store->conversation(id)->messages.constFirst().id;
        QTRY_VERIFY(chat->transcript()->card(questionID));
        VeltoButton *edit = toolbarButton(chat->transcript()->card(questionID), u"编辑并重试"_s);
        QVERIFY(edit);
        edit->click();
        QDialog *dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        auto *text = dialog->findChild<QPlainTextEdit *>(QtDialogService::textEditorName());
        QVERIFY(text);
        QCOMPARE(text->toPlainText(), u"What is in the picture"_s);
        QTRY_COMPARE(QApplication::focusWidget(), text);
        text->selectAll();
        QTest::keyClicks(text, u"Describe the colour"_s);
        QPushButton *resend = nullptr;
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == u"重新发送"_s)
                resend = button;
        QVERIFY(resend);
        resend->click();
        QTRY_VERIFY_WITH_TIMEOUT(requests == 3 && !store->isGenerating(id), 5000);
        const QJsonObject edited = requestMessages(server.requests().at(2)).last().toObject();
        QCOMPARE(contentText(edited), u"Describe the colour"_s);
        QTRY_COMPARE(store->conversation(id)->messages.constLast().text, u"回答 3"_s);
        QCOMPARE(store->conversation(id)->messages.constFirst().text, u"Describe the colour"_s);

        // A second edit opens with the new text.
        QTRY_VERIFY(chat->transcript()->card(questionID));
        toolbarButton(chat->transcript()->card(questionID), u"编辑并重试"_s)->click();
        dialog = openDialog();
        QVERIFY(dialog);
        text = dialog->findChild<QPlainTextEdit *>(QtDialogService::textEditorName());
        QVERIFY(text);
        QCOMPARE(text->toPlainText(), u"Describe the colour"_s);
        dialog->reject();
        QCOMPARE(requests, 3);
        window->close();
    }
};

// The generated code has to be included below because the Q_OBJECT class is declared in a source
// file, not in a header.
QTEST_MAIN(TestChatCommandsEndToEnd)
#include "test_chat_commands_e2e.moc"
