// The conversations screen's commands, composer panels and attachments, on a store in a temporary
// directory with a scripted model client, fake dialogs and a fake speaker.
#include "chat/ChatComposer.h"
#include "chat/ChatEditor.h"
#include "chat/ChatMessageCard.h"
#include "chat/ChatOptionValue.h"
#include "chat/ChatPreview.h"
#include "chat/ChatSearchInput.h"
#include "chat/workspace/ActionChooser.h"
#include "chat/workspace/ChatWorkspace.h"
#include "chat/workspace/ComposerAttachments.h"
#include "chat/workspace/ComposerPanels.h"
#include "chat/workspace/ConversationCommands.h"
#include "chat/workspace/ConversationListPane.h"
#include "chat/workspace/TranscriptView.h"
#include "model/VeltoError.h"
#include "richtext/ChatBodyText.h"
#include "richtext/ChatRichText.h"
#include "support/FakeDialogService.h"
#include "support/FakeScreenshotPortal.h"
#include "support/PrivateSessionBus.h"
#include "support/ScriptedStream.h"
#include "support/SendThroughScript.h"
#include "support/StoreTestSupport.h"
#include "support/TestPictures.h"
#include "ui/QtDialogService.h"
#include "ui/ScreenCapture.h"
#include "ui/Speaker.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using TestPictures::pictureBytes;

// Uses a new id and real PNG bytes on every call, so the attachment can be decoded wherever it is
// shown.
MessageAttachment picture(const QString &name = u"图.png"_s)
{
    return {QUuid::createUuid(), pictureBytes("PNG"), name, u"image/png"_s};
}

// Records what it is asked to do.
class FakeSpeaker : public Speaker
{
public:
    QStringList log;
    // Set by say() and cleared by stop() alone, so an utterance goes on until something stops it.
    // The read-aloud test relies on this to find the speaker still busy at the second request.
    bool speaking = false;

    bool isSpeaking() const override { return speaking; }
    void stop() override
    {
        log.append(u"stop"_s);
        speaking = false;
    }
    void say(const QString &text) override
    {
        log.append(u"say:"_s + text);
        speaking = true;
    }
};

// A screen in its own shown, active window on a store in a temporary directory.
struct Screen
{
    TemporaryStore dir;
    // Shared with the store, so a test can play the model's side of each request the store makes.
    std::shared_ptr<ScriptedStream> stream = std::make_shared<ScriptedStream>();
    std::shared_ptr<VeltoStore> store;
    QWidget window;
    // Owned by the window as its child, and null until open() has run.
    ChatWorkspace *workspace = nullptr;
    // Points into the speaker that the workspace's commands own, so it is valid for as long as
    // they keep it.
    FakeSpeaker *speaker = nullptr;
    // Records each request and leaves it waiting until the test calls answer() or answerText(). A
    // test can therefore do something between the opening of a dialog and its answer.
    FakeDialogService dialogs;
    ActionDefinition action;

    Screen()
    {
        store = std::make_shared<VeltoStore>(dir.storePath(), stream, VeltoEnvironment{});
        action.name = u"测试指令"_s;
        action.provider = u"本地兼容服务"_s;
        action.model = u"local-model"_s;
        store->upsertAction(action);
    }

    // Kept apart from the constructor so that a test can fill the store first; the workspace then
    // starts on what it finds there. The fake speaker's address is taken before its ownership
    // moves to the commands.
    ChatWorkspace &open()
    {
        workspace = new ChatWorkspace(store, &window);
        auto fake = std::make_unique<FakeSpeaker>();
        speaker = fake.get();
        workspace->commands()->setSpeaker(std::move(fake));
        window.resize(1100, 760);
        workspace->setGeometry(0, 0, 1100, 760);
        window.show();
        window.activateWindow();
        // Only warns. Tests that depend on the focus fail at their own checks, while the others
        // can still run.
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("the window did not become active");
        // Lays out at once, so that geometry and cards can be read without first running the event
        // loop.
        workspace->layoutNow();
        return *workspace;
    }

    // Each exchange is complete before the next one starts, so question i is message 2 * i and its
    // answer is message 2 * i + 1. For example, 回答 1 is message 3.
    QUuid conversation(int exchanges = 0)
    {
        const QUuid id = store->createConversation(action.id);
        for (int i = 0; i < exchanges; ++i) {
            ScriptedCall *call = send(id, u"问题 "_s + QString::number(i));
            call->piece(u"回答 "_s + QString::number(i));
            call->end();
        }
        return id;
    }

    // Returns the call still running. The conversation counts as generating until the test ends or
    // fails it, or the store cancels it.
    ScriptedCall *send(const QUuid &id, const QString &text) { return sendThroughScript(*store, *stream, id, text); }

    // Returns a copy of what the store holds now. Values kept from an earlier call do not follow
    // later changes, which the before and after comparisons need.
    Conversation stored(const QUuid &id) const { return store->conversation(id).value(); }

    // Starts from the stored draft, so a quote, source or attachments already there are kept and
    // just the text is replaced.
    void setDraft(const QUuid &id, const QString &text)
    {
        MessageDraft draft = stored(id).draft;
        draft.text = text;
        store->setDraft(draft, id);
    }

    // Every action disabled, or every one but `keep`.
    void disableActions(const std::optional<QUuid> &keep = std::nullopt)
    {
        // Works on copies and writes each one back through upsertAction(), so the store learns of
        // the change. Without `keep` the condition is false for every action.
        for (ActionDefinition definition : store->actions()) {
            definition.enabled = keep && definition.id == *keep;
            store->upsertAction(definition);
        }
    }
};

} // namespace

class TestChatCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void submitTable_data();
    void submitTable();
    void submitWithoutConversation();
    void newConversationPicksTheAction_data();
    void newConversationPicksTheAction();
    void newConversationCarriesThePendingState();
    void newConversationFromAnOpenConversationCarriesNothing();
    void failingOptionsLeaveTheConversationUnopened();
    void choosingRebindsAnEmptyConversation();
    void choosingFromTheNewTabCreatesAtOnce();
    void regenerateAnAnswer();
    void editAndRetryShowsTheStoredText();
    void editAndRetryCancelled();
    void retryClearsTheEarlierError_data();
    void retryClearsTheEarlierError();
    void deleteOnlyOnTheSecondButton();
    void bookmarkAndCopy();
    void readAloudTwiceStopsThenSpeaksTheRenderedText();
    void speakerProblemsGoToTheStatusLine();
    void quoteReplacesAnEarlierQuote();
    void selectReplyExcerpt();
    void listCollapse();
    void slashKey_data();
    void slashKey();
    void keysPassWhileADialogIsOpen();
    void escapeClosesAPanel();
    void panelsCloseWhenTheScreenGoes_data();
    void panelsCloseWhenTheScreenGoes();
    void optionsGoToTheConversationOrThePendingState();
    void attachingFiles();
    void attachingFilesWithABadOneAttachesNone();
    void mimeTypes_data();
    void mimeTypes();
    void screenshotThroughATool_data();
    void screenshotThroughATool();
    void screenshotGoesToTheConversationItStartedOn();
    void secondScreenshotWhileOneRunsDoesNothing();
    void stoppedCaptureAttachesNothing();
    void screenshotThroughThePortal();
    void noScreenshotTool();
    void imagePreviewCoversTheWindow();

private:
    void writeTool(const QString &name, const QString &body);
    void useTools(ChatWorkspace &workspace);

    QTemporaryDir m_dir;
    // Keeps its scripts from one test to the next, so a test that needs a tool writes it again
    // before use.
    QString m_tools;
    PrivateSessionBus m_bus;
};

void TestChatCommands::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tools = m_dir.filePath(u"tools"_s);
    QVERIFY(QDir().mkpath(m_tools));
    m_bus.start();
}

// Drops the two named connections before stopping the bus they are connected to. Qt keeps such
// connections by name, so they outlive the portal test that opens them.
void TestChatCommands::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(u"portal"_s);
    QDBusConnection::disconnectFromBus(u"client"_s);
    m_bus.stop();
}

// Writes an executable shell script that stands in for a screenshot tool. `body` can use $out, the
// path that the tool is to write its picture to.
void TestChatCommands::writeTool(const QString &name, const QString &body)
{
    QFile file(QDir(m_tools).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A `for` without a list runs over the script's arguments, which leaves the last one in $out.
    // Called with a, b and c, the body sees c, so the options placed before the output path do not
    // matter.
    file.write((u"#!/bin/sh\nfor out; do :; done\n"_s + body + u'\n').toUtf8());
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Leaves the scripts as the one way to take a picture. The named bus connection was never opened,
// so the portal cannot be reached, and tools are looked for in the test's directory alone.
void TestChatCommands::useTools(ChatWorkspace &workspace)
{
    ScreenCapture *capture = workspace.attachments()->capture();
    capture->setBus(QDBusConnection(u"velto-no-bus"_s));
    capture->setToolDirectories({m_tools});
    capture->setWayland(false);
}

// Send, stop and continue.

void TestChatCommands::submitTable_data()
{
    // The rows list the order in which the button decides. A running answer is stopped whether or
    // not there is text; otherwise text is sent, even after an interruption; an interrupted answer
    // is continued when there is no text; and with none of these nothing happens.
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("text");
    QTest::addColumn<bool>("interrupted");
    QTest::addColumn<QString>("expected");
    QTest::newRow("running, empty") << true << false << false << u"stop"_s;
    QTest::newRow("running, with text") << true << true << false << u"stop"_s;
    QTest::newRow("interrupted, empty") << false << false << true << u"continue"_s;
    QTest::newRow("interrupted, with text") << false << true << true << u"send"_s;
    QTest::newRow("with text") << false << true << false << u"send"_s;
    QTest::newRow("empty") << false << false << false << u"nothing"_s;
}

void TestChatCommands::submitTable()
{
    QFETCH(bool, running);
    QFETCH(bool, text);
    QFETCH(bool, interrupted);
    QFETCH(QString, expected);
    Screen screen;
    // One finished exchange is present in every row, so the empty row also has a last answer,
    // which must not be mistaken for one to continue.
    const QUuid id = screen.conversation(1);
    ScriptedCall *open = nullptr;
    if (running) {
        open = screen.send(id, u"还在回答"_s);
        open->piece(u"部分"_s);
    } else if (interrupted) {
        ScriptedCall *call = screen.send(id, u"会中断"_s);
        call->piece(u"半句"_s);
        // Failing after a piece has arrived leaves a partial answer marked as interrupted, the
        // state that makes continuing possible.
        call->fail(VeltoError(u"连接中断。可以继续生成。"_s));
        QVERIFY(screen.stored(id).messages.constLast().interrupted);
    }
    if (text)
        screen.setDraft(id, u"新的问题"_s);
    ChatWorkspace &workspace = screen.open();
    workspace.openConversation(id);
    // An old message in the status line shows which commands clear it: sending and continuing do,
    // stopping does not.
    workspace.showStatus(u"旧的错误"_s);
    const qsizetype messages = screen.stored(id).messages.size();
    // The number of calls so far is also the index of the next one, so waitForCall(calls) below
    // waits for the request made by this click and not for an earlier one.
    const qsizetype calls = screen.stream->calls().size();

    workspace.composer()->send()->click();

    const Conversation after = screen.stored(id);
    if (expected == u"stop"_s) {
        QVERIFY(open->isCancelled());
        QVERIFY(!screen.store->isGenerating(id));
        QCOMPARE(screen.stream->calls().size(), calls);
        QCOMPARE(workspace.liveError(), std::optional<QString>(u"旧的错误"_s)); // stopping keeps the status
        open->end();
        return;
    }
    if (expected == u"nothing"_s) {
        QCOMPARE(screen.stream->calls().size(), calls);
        QCOMPARE(after.messages.size(), messages);
        return;
    }
    QCOMPARE(workspace.liveError(), std::nullopt);
    QVERIFY(screen.store->isGenerating(id));
    ScriptedCall *call = screen.stream->waitForCall(calls);
    QVERIFY(call);
    if (expected == u"continue"_s) {
        QCOMPARE(after.messages.size(), messages);
    } else {
        QCOMPARE(after.messages.size(), messages + 2);
        // Sending adds a question and an answer, and the old message count is the index of the
        // first new one. From four messages, the question lands at index 4 and the total becomes
        // 6. Continuing extends the existing answer, so that count stays as it was.
        QCOMPARE(after.messages[messages].text, u"新的问题"_s);
    }
    call->end();
}

// With an empty store no conversation is active. Submitting must then explain what is missing and
// must not create a conversation on its own.
void TestChatCommands::submitWithoutConversation()
{
    Screen screen;
    ChatWorkspace &workspace = screen.open();
    QVERIFY(!workspace.active());
    workspace.submit();
    QCOMPARE(workspace.statusLine()->text(), u"先选择一条 AI 指令"_s);
    QVERIFY(screen.store->conversations().isEmpty());
}

// New conversations and the chooser.

void TestChatCommands::newConversationPicksTheAction_data()
{
    QTest::addColumn<QString>("enabled"); // all, none, test (the last built-in disabled)
    QTest::newRow("last built-in") << u"all"_s;
    QTest::newRow("newest enabled") << u"test"_s;
    QTest::newRow("none enabled") << u"none"_s;
}

// Starting a new conversation picks an action without asking as long as one is enabled. The
// chooser on the new tab is what remains when there is none.
void TestChatCommands::newConversationPicksTheAction()
{
    QFETCH(QString, enabled);
    Screen screen;
    if (enabled == u"test"_s)
        screen.disableActions(screen.action.id);
    else if (enabled == u"none"_s)
        screen.disableActions();
    ChatWorkspace &workspace = screen.open();
    // A search left over from earlier would hide choices, so showing a new conversation has to
    // clear it in every row.
    workspace.chooser()->search()->input()->setText(u"查找"_s);
    workspace.showNewConversation();
    QVERIFY(workspace.chooser()->search()->input()->text().isEmpty());
    const QList<Conversation> conversations = screen.store->conversations();
    if (enabled == u"none"_s) {
        QVERIFY(conversations.isEmpty());
        QVERIFY(workspace.isNewTabOpen());
        QVERIFY(!workspace.active());
        QVERIFY(workspace.chooser()->isVisible());
        QCOMPARE(workspace.chooser()->emptyChoices()->text(), u"暂无启用的 AI 指令"_s);
        return;
    }
    QCOMPARE(conversations.size(), 1);
    QCOMPARE(workspace.active(), std::optional<QUuid>(conversations[0].id));
    QVERIFY(!workspace.isNewTabOpen());
    // With everything enabled the last built-in action is taken, ahead of the one this screen
    // added. That one gets its turn when the rest are disabled.
    const QUuid expected = enabled == u"all"_s ? ActionDefinition::builtIns().constLast().id : screen.action.id;
    QCOMPARE(conversations[0].actionSnapshot.id, expected);
}

// What is typed, attached or set before any conversation exists is kept as pending state. Creating
// a conversation has to move all of it over and leave the pending state empty, or it would appear
// again in the next new conversation.
void TestChatCommands::newConversationCarriesThePendingState()
{
    Screen screen;
    ChatWorkspace &workspace = screen.open();
    QVERIFY(!workspace.active());
    MessageDraft typed;
    typed.text = u"先写好的问题"_s;
    typed.quote = u"引用的话"_s;
    typed.source = u"剪贴板"_s;
    workspace.saveDraft(typed);
    // Passes no conversation and no source. The attachment joins the pending draft, and the source
    // saved just before has to survive, which is checked on the created conversation.
    workspace.attach({picture()}, std::nullopt, std::nullopt);
    workspace.previewComposerMenu(true);
    // Option 0 is the provider. Changing it also changes the model, since one provider's model
    // need not exist at another; the first model of the new provider is expected below.
    workspace.panels()->changeOption(0, u"兼容 API"_s);
    QVERIFY(screen.store->conversations().isEmpty()); // nothing is created before a pick

    workspace.showNewConversation();
    const QList<Conversation> conversations = screen.store->conversations();
    QCOMPARE(conversations.size(), 1);
    const Conversation created = conversations[0];
    QCOMPARE(workspace.active(), std::optional<QUuid>(created.id));
    QCOMPARE(created.draft.text, typed.text);
    QCOMPARE(created.draft.quote, typed.quote);
    QCOMPARE(created.draft.source, typed.source);
    QCOMPARE(created.draft.attachments.size(), 1);
    QCOMPARE(created.options.provider, u"兼容 API"_s);
    QCOMPARE(created.options.model, GenerationOptions::models(u"兼容 API"_s).constFirst());
    QCOMPARE(workspace.composer()->draft().text, typed.text);
    QCOMPARE(workspace.drafts().pendingDraft, MessageDraft());
    QVERIFY(!workspace.drafts().pendingOptions);
    QVERIFY(!workspace.isNewTabOpen());
}

// The draft belongs to the open conversation and is not pending state. The new conversation has to
// start with an empty draft and its action's own options, and the old draft has to stay where it
// is.
void TestChatCommands::newConversationFromAnOpenConversationCarriesNothing()
{
    Screen screen;
    const QUuid first = screen.conversation(1);
    screen.setDraft(first, u"别处的草稿"_s);
    ChatWorkspace &workspace = screen.open();
    QCOMPARE(workspace.active(), std::optional<QUuid>(first));
    workspace.showNewConversation();
    QCOMPARE(screen.store->conversations().size(), 2);
    QVERIFY(workspace.active() != std::optional<QUuid>(first));
    const Conversation created = screen.stored(*workspace.active());
    QCOMPARE(created.draft, MessageDraft());
    QCOMPARE(created.options, GenerationOptions(ActionDefinition::builtIns().constLast()));
    QCOMPARE(screen.stored(first).draft.text, u"别处的草稿"_s);
}

// Creating the conversation works but storing its options fails. The pending draft and options
// have to survive that, so nothing the user typed is lost, and the error goes to the status line.
void TestChatCommands::failingOptionsLeaveTheConversationUnopened()
{
    Screen screen;
    ChatWorkspace &workspace = screen.open();
    MessageDraft typed;
    typed.text = u"保留的草稿"_s;
    workspace.saveDraft(typed);
    // Options the store cannot write (the panel never makes these; the store refuses them).
    GenerationOptions broken;
    broken.temperature = std::nan("");
    // drafts() gives out a const reference, so the cast is how the test plants a value that cannot
    // be set through the panel.
    const_cast<DraftState &>(workspace.drafts()).pendingOptions = broken;

    workspace.showNewConversation();
    const QList<Conversation> conversations = screen.store->conversations();
    QCOMPARE(conversations.size(), 1); // created, and listed
    QVERIFY(!workspace.active());      // not opened
    QVERIFY(workspace.isNewTabOpen());
    QVERIFY(!workspace.statusLine()->text().isEmpty());
    QCOMPARE(workspace.drafts().pendingDraft.text, u"保留的草稿"_s);
    QVERIFY(workspace.drafts().pendingOptions.has_value());
    // NaN is not equal to itself, so comparing the options with == could not show that the value
    // was kept.
    QVERIFY(std::isnan(workspace.drafts().pendingOptions->temperature));
}

// Picking an action while an empty conversation is open changes that conversation's action and
// creates no second one. Once there are messages, they belong to the action they were written
// with, and a pick starts another conversation.
void TestChatCommands::choosingRebindsAnEmptyConversation()
{
    Screen screen;
    const QUuid empty = screen.conversation();
    ChatWorkspace &workspace = screen.open();
    QCOMPARE(workspace.active(), std::optional<QUuid>(empty));
    QVERIFY(workspace.chooser()->isVisible());
    const ActionDefinition translate = ActionDefinition::builtIns()[1];
    workspace.choose(translate);
    QCOMPARE(screen.store->conversations().size(), 1);
    QCOMPARE(screen.stored(empty).actionSnapshot.id, translate.id);
    QCOMPARE(workspace.active(), std::optional<QUuid>(empty));
    QCOMPARE(QApplication::focusWidget(), workspace.composer()->editor());

    // With messages, a pick starts a new conversation.
    const QUuid used = screen.conversation(1);
    workspace.openConversation(used);
    workspace.choose(translate);
    // Two conversations were in the store, the rebound one and the one with messages; the pick
    // adds the third.
    QCOMPARE(screen.store->conversations().size(), 3);
    QVERIFY(workspace.active() != std::optional<QUuid>(used));
}

// With no conversation to rebind, a pick creates one at once, hands it the pending draft and moves
// the focus to the editor, so that the text can be sent straight away.
void TestChatCommands::choosingFromTheNewTabCreatesAtOnce()
{
    Screen screen;
    ChatWorkspace &workspace = screen.open();
    MessageDraft typed;
    typed.text = u"等着发送"_s;
    workspace.saveDraft(typed);
    // Return in the action search picks the first choice.
    workspace.chooser()->search()->input()->setFocus();
    QTest::keyClick(workspace.chooser()->search()->input(), Qt::Key_Return);
    const QList<Conversation> conversations = screen.store->conversations();
    QCOMPARE(conversations.size(), 1);
    // The first choice in the list is the last built-in action, the same one a new conversation
    // takes when everything is enabled.
    QCOMPARE(conversations[0].actionSnapshot.id, ActionDefinition::builtIns().constLast().id);
    QCOMPARE(conversations[0].draft.text, u"等着发送"_s);
    QCOMPARE(workspace.active(), std::optional<QUuid>(conversations[0].id));
    QCOMPARE(QApplication::focusWidget(), workspace.composer()->editor());
}

// Retry, delete, bookmark, copy.

void TestChatCommands::regenerateAnAnswer()
{
    Screen screen;
    // Two exchanges give four messages. Retrying the first answer, message 1, drops the later
    // exchange, so two messages remain and the second holds the new text.
    const QUuid id = screen.conversation(2);
    ChatWorkspace &workspace = screen.open();
    // Pretends that the user has scrolled away. A retry has to clear this mark, so that the
    // transcript follows the new answer.
    workspace.transcript()->setUserScrolled(true);
    const Conversation before = screen.stored(id);
    const qsizetype calls = screen.stream->calls().size();
    workspace.retry(id, before.messages[1].id); // the first answer
    QVERIFY(!workspace.transcript()->userScrolled());
    ScriptedCall *call = screen.stream->waitForCall(calls);
    QVERIFY(call);
    call->piece(u"重新生成的回答"_s);
    call->end();
    const Conversation after = screen.stored(id);
    QCOMPARE(after.messages.size(), 2);
    QCOMPARE(after.messages[1].text, u"重新生成的回答"_s);
    QVERIFY(screen.dialogs.requests.isEmpty());
}

// Retrying a question asks for its new text first, whereas retrying an answer starts at once. The
// edited text is stored as typed, including its spaces and line break.
void TestChatCommands::editAndRetryShowsTheStoredText()
{
    Screen screen;
    const QUuid id = screen.conversation(1);
    ChatWorkspace &workspace = screen.open();
    const QUuid question = screen.stored(id).messages[0].id;
    ChatMessageCard *card = workspace.transcript()->card(question);
    QVERIFY(card);

    workspace.retry(id, question);
    QCOMPARE(screen.dialogs.requests.size(), 1);
    // Refers to an element of the request list, so it is used before the second retry adds another
    // request to that list.
    const FakeDialogService::Request &request = screen.dialogs.requests[0];
    QCOMPARE(request.kind, FakeDialogService::Kind::TextEdit);
    QCOMPARE(request.message, u"编辑并重试"_s);
    QCOMPARE(request.informative, u"将根据修改后的消息重新生成回答。"_s);
    QCOMPARE(request.buttons, (QStringList{u"重新发送"_s, u"取消"_s}));
    QCOMPARE(request.text, u"问题 0"_s);

    workspace.transcript()->setUserScrolled(true);
    const qsizetype calls = screen.stream->calls().size();
    QVERIFY(screen.dialogs.answerText(u"  改过的问题\n"_s));
    QVERIFY(!workspace.transcript()->userScrolled());
    ScriptedCall *call = screen.stream->waitForCall(calls);
    QVERIFY(call);
    call->piece(u"新回答"_s);
    call->end();
    QCOMPARE(screen.stored(id).messages[0].text, u"  改过的问题\n"_s); // untrimmed
    QCOMPARE(screen.stored(id).messages[1].text, u"新回答"_s);

    // The card may be kept with its old copy; the dialog opens with the store's text.
    workspace.retry(id, question);
    QCOMPARE(screen.dialogs.requests.size(), 2);
    QCOMPARE(screen.dialogs.requests[1].text, u"  改过的问题\n"_s);
    // Closes the second dialog without sending, so no request is left waiting when the screen is
    // destroyed.
    QVERIFY(screen.dialogs.answer(false));
}

// A cancelled edit must leave no trace: no request to the model and no change to the messages, not
// even the removal of the old answer.
void TestChatCommands::editAndRetryCancelled()
{
    Screen screen;
    const QUuid id = screen.conversation(1);
    ChatWorkspace &workspace = screen.open();
    const Conversation before = screen.stored(id);
    const qsizetype calls = screen.stream->calls().size();
    workspace.retry(id, before.messages[0].id);
    QVERIFY(screen.dialogs.answerText(std::nullopt));
    QCOMPARE(screen.stream->calls().size(), calls);
    QCOMPARE(screen.stored(id).messages, before.messages);

    // Without a window nothing opens.
    screen.window.hide();
    workspace.retry(id, before.messages[0].id);
    // Still the one request from before: with the window hidden, the retry returns without opening
    // a dialog that nobody could see.
    QCOMPARE(screen.dialogs.requests.size(), 1);
}

void TestChatCommands::retryClearsTheEarlierError_data()
{
    QTest::addColumn<bool>("question"); // edit the question and send it again, else regenerate
    QTest::newRow("regenerate") << false;
    QTest::newRow("edit and retry") << true;
}

void TestChatCommands::retryClearsTheEarlierError()
{
    QFETCH(bool, question);
    Screen screen;
    const QUuid id = screen.conversation(1);
    ChatWorkspace &workspace = screen.open();
    workspace.openConversation(id);
    ScriptedCall *failing = screen.send(id, u"会失败的问题"_s);
    failing->fail(VeltoError(u"连接被拒绝"_s));
    QTRY_COMPARE(workspace.statusLine()->text(), u"连接被拒绝"_s);

    const Conversation before = screen.stored(id);
    const qsizetype calls = screen.stream->calls().size();
    workspace.retry(id, before.messages[question ? 2 : 3].id);
    if (question)
        QVERIFY(screen.dialogs.answerText(u"改过的问题"_s));
    ScriptedCall *call = screen.stream->waitForCall(calls);
    QVERIFY(call);
    call->piece(u"这次成功的回答"_s);
    call->end();
    QCOMPARE(screen.stored(id).messages.constLast().text, u"这次成功的回答"_s);
    QVERIFY(!screen.stored(id).messages.constLast().interrupted);

    // The answer came: the error of the earlier attempt no longer stands under it.
    QCOMPARE(workspace.liveError(), std::nullopt);
    workspace.layoutNow();
    QCOMPARE(workspace.statusLine()->text(), QString());
    QVERIFY(workspace.statusLine()->isHidden());
}

void TestChatCommands::deleteOnlyOnTheSecondButton()
{
    Screen screen;
    const QUuid id = screen.conversation(1);
    ChatWorkspace &workspace = screen.open();
    const Conversation chat = screen.stored(id);
    Q_EMIT workspace.listPane()->deletionRequested(chat); // the row's delete button
    QCOMPARE(screen.dialogs.requests.size(), 1);
    const FakeDialogService::Request &request = screen.dialogs.requests[0];
    QCOMPARE(request.kind, FakeDialogService::Kind::Confirmation);
    QCOMPARE(request.message, u"删除「"_s + chat.title + u"」？"_s);
    QCOMPARE(request.informative, u"这段会话及其中的消息将被删除。"_s);
    QCOMPARE(request.buttons, (QStringList{u"取消"_s, u"删除"_s}));
    QVERIFY(screen.dialogs.answer(false));
    QVERIFY(screen.store->conversation(id));

    workspace.confirmDeletion(chat);
    QVERIFY(screen.dialogs.answer(true));
    QVERIFY(!screen.store->conversation(id));
    QVERIFY(!workspace.active());
    QVERIFY(workspace.isNewTabOpen());
}

void TestChatCommands::bookmarkAndCopy()
{
    Screen screen;
    const QUuid id = screen.conversation(1);
    ChatWorkspace &workspace = screen.open();
    const ConversationMessage answer = screen.stored(id).messages[1];
    Q_EMIT workspace.transcript()->bookmarkRequested(id, answer.id);
    QVERIFY(screen.stored(id).messages[1].bookmarked);
    Q_EMIT workspace.transcript()->bookmarkRequested(id, answer.id);
    QVERIFY(!screen.stored(id).messages[1].bookmarked);

    QGuiApplication::clipboard()->setText(u"旧内容"_s);
    Q_EMIT workspace.transcript()->copyRequested(id, answer.id);
    QCOMPARE(QGuiApplication::clipboard()->text(), answer.text);
    Q_EMIT workspace.transcript()->copyRequested(id, QUuid::createUuid()); // gone: nothing happens
    QCOMPARE(QGuiApplication::clipboard()->text(), answer.text);
}

// Read aloud and quoting.

void TestChatCommands::readAloudTwiceStopsThenSpeaksTheRenderedText()
{
    Screen screen;
    const QUuid id = screen.conversation();
    ScriptedCall *call = screen.send(id, u"写个摘要"_s);
    call->piece(u"## 要点\n\n- **第一** 条\n- 第二条"_s);
    call->end();
    ChatWorkspace &workspace = screen.open();
    const ConversationMessage answer = screen.stored(id).messages[1];
    const QString rendered = ChatRichText::attributed(answer.text, true)->toPlainText();
    QVERIFY(!rendered.contains(u'#'));
    QVERIFY(!rendered.contains(u"**"_s));
    QVERIFY(rendered.contains(u"要点"_s));

    Q_EMIT workspace.transcript()->speakRequested(id, answer.id);
    Q_EMIT workspace.transcript()->speakRequested(id, answer.id);
    QCOMPARE(screen.speaker->log, (QStringList{u"say:"_s + rendered, u"stop"_s, u"say:"_s + rendered}));

    // Copy keeps the raw text.
    Q_EMIT workspace.transcript()->copyRequested(id, answer.id);
    QCOMPARE(QGuiApplication::clipboard()->text(), answer.text);
    // A message that is gone: only the running utterance stops.
    Q_EMIT workspace.transcript()->speakRequested(id, QUuid::createUuid());
    QCOMPARE(screen.speaker->log.size(), 4);
    QCOMPARE(screen.speaker->log.constLast(), u"stop"_s);
}

void TestChatCommands::speakerProblemsGoToTheStatusLine()
{
    Screen screen;
    screen.conversation(1);
    ChatWorkspace &workspace = screen.open();
    // The handler is installed when open() hands the speaker to the commands. Calling it by hand
    // stands for a speech engine that reports a failure.
    QVERIFY(screen.speaker->onProblem);
    screen.speaker->onProblem(u"没有可用的语音引擎。"_s);
    QCOMPARE(workspace.statusLine()->text(), u"没有可用的语音引擎。"_s);
}

void TestChatCommands::quoteReplacesAnEarlierQuote()
{
    Screen screen;
    const QUuid id = screen.conversation(1);
    MessageDraft draft;
    draft.text = u"我的问题"_s;
    draft.attachments = {picture()};
    draft.source = u"截图"_s;
    draft.quote = u"第一段"_s;
    screen.store->setDraft(draft, id);
    ChatWorkspace &workspace = screen.open();
    Q_EMIT workspace.transcript()->quoteRequested(u"第二段"_s);
    const MessageDraft stored = screen.stored(id).draft;
    QCOMPARE(stored.quote, std::optional<QString>(u"第二段"_s));
    QCOMPARE(stored.text, draft.text);
    QCOMPARE(stored.attachments, draft.attachments);
    QCOMPARE(stored.source, draft.source);
    QCOMPARE(workspace.composer()->draft().quote, stored.quote);
    QVERIFY(workspace.composer()->quoteText()->text().endsWith(u"第二段"_s));
    QCOMPARE(QApplication::focusWidget(), workspace.composer()->editor());

    // On the new tab the quote goes to the pending draft.
    workspace.closeTab(id);
    QVERIFY(!workspace.active());
    Q_EMIT workspace.transcript()->quoteRequested(u"待定引用"_s);
    QCOMPARE(workspace.drafts().pendingDraft.quote, std::optional<QString>(u"待定引用"_s));
}

void TestChatCommands::selectReplyExcerpt()
{
    Screen screen;
    const QUuid id = screen.conversation(3);
    ChatWorkspace &workspace = screen.open();
    workspace.transcript()->verticalScrollBar()->setValue(workspace.transcript()->verticalScrollBar()->maximum());
    // 回答 1 occurs in the second of three answers, which is message 3. The excerpt ends up selected
    // in that card's body with the quote control showing, as if the user had marked it by hand.
    workspace.selectReplyExcerpt(u"回答 1"_s);
    const ConversationMessage answer = screen.stored(id).messages[3];
    ChatMessageCard *card = workspace.transcript()->card(answer.id);
    QVERIFY(card);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(card->body()));
    QCOMPARE(card->body()->textCursor().selectedText(), u"回答 1"_s);
    QVERIFY(card->quoteButton()->isVisible());
    // The view counts as scrolled by the user and no jump is pending, so a later layout leaves the
    // excerpt in place.
    QVERIFY(workspace.transcript()->userScrolled());
    QVERIFY(!workspace.transcript()->jumpOnLayout());
    QCOMPARE(workspace.transcript()->verticalScrollBar()->value(), 0);

    // Questions are not searched; text in no answer changes nothing.
    workspace.selectReplyExcerpt(u"问题 2"_s);
    QCOMPARE(card->body()->textCursor().selectedText(), u"回答 1"_s);
}

// Visibility and widths are read right after each layoutNow(). The list gives up its whole width
// when collapsed, and the button that brings it back is visible just for that time.
void TestChatCommands::listCollapse()
{
    Screen screen;
    ChatWorkspace &workspace = screen.open();
    workspace.setListCollapsed(true);
    workspace.layoutNow();
    QVERIFY(workspace.isListCollapsed());
    QVERIFY(!workspace.listPane()->isVisible());
    QVERIFY(workspace.reopenButton()->isVisible());
    QCOMPARE(workspace.listPane()->width(), 0);
    workspace.reopenButton()->click();
    workspace.layoutNow();
    QVERIFY(!workspace.isListCollapsed());
    QVERIFY(workspace.listPane()->isVisible());
    QVERIFY(!workspace.reopenButton()->isVisible());
    QVERIFY(workspace.listPane()->width() >= 228);
}

// Keys.

void TestChatCommands::slashKey_data()
{
    // The slash leads to the composer from places that take no text. Inside a text field it has to
    // stay an ordinary character, and with Ctrl or Alt it is left for other shortcuts.
    QTest::addColumn<QString>("focus"); // screen, search, composer
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("toComposer");
    QTest::newRow("from a view that takes no text") << u"screen"_s << int(Qt::NoModifier) << true;
    QTest::newRow("shift does not matter") << u"screen"_s << int(Qt::ShiftModifier) << true;
    QTest::newRow("ctrl passes") << u"screen"_s << int(Qt::ControlModifier) << false;
    QTest::newRow("alt passes") << u"screen"_s << int(Qt::AltModifier) << false;
    QTest::newRow("typed in a search field") << u"search"_s << int(Qt::NoModifier) << false;
    QTest::newRow("typed in the composer") << u"composer"_s << int(Qt::NoModifier) << true;
}

void TestChatCommands::slashKey()
{
    QFETCH(QString, focus);
    QFETCH(int, modifiers);
    QFETCH(bool, toComposer);
    Screen screen;
    screen.conversation(1);
    ChatWorkspace &workspace = screen.open();
    QWidget *target = nullptr;
    // The workspace itself takes the focus here, standing for any part of the screen that does not
    // accept text.
    if (focus == u"screen"_s) {
        workspace.setFocusPolicy(Qt::StrongFocus);
        target = &workspace;
    } else if (focus == u"search"_s) {
        target = workspace.listPane()->search()->input();
    } else {
        target = workspace.composer()->editor();
    }
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, '/', Qt::KeyboardModifiers(modifiers));
    if (focus == u"search"_s) {
        QCOMPARE(workspace.listPane()->search()->input()->text(), u"/"_s);
        QCOMPARE(QApplication::focusWidget(), target);
    } else if (focus == u"composer"_s) {
        QCOMPARE(workspace.composer()->editor()->toPlainText(), u"/"_s);
    } else {
        QCOMPARE(QApplication::focusWidget() == workspace.composer()->editor(), toComposer);
        // A slash used as a shortcut has to be consumed; otherwise it would appear as the first
        // character in the editor that has just received the focus.
        QVERIFY(workspace.composer()->editor()->toPlainText().isEmpty()); // the slash is not typed
    }
}

// The screen's key handling has to stand back while a modal dialog is open: the slash must not
// move the focus, and Escape must not close the panel behind the dialog.
void TestChatCommands::keysPassWhileADialogIsOpen()
{
    Screen screen;
    screen.conversation(1);
    ChatWorkspace &workspace = screen.open();
    workspace.setFocusPolicy(Qt::StrongFocus);
    workspace.setFocus();
    workspace.previewComposerMenu(false);
    // Uses the real dialog service and not the fake one, because the test needs an actual modal
    // widget for QApplication to report.
    QtDialogService().alert(&workspace, u"请稍候"_s);
    QVERIFY(QApplication::activeModalWidget());
    QTest::keyClick(&workspace, '/');
    QVERIFY(QApplication::focusWidget() != workspace.composer()->editor());
    QTest::keyClick(&workspace, Qt::Key_Escape);
    QVERIFY(workspace.panels()->isShown());
    while (QWidget *modal = QApplication::activeModalWidget())
        modal->close();
    // Runs pending deleteLater() calls now, so that the closed dialog is gone before the window it
    // belongs to is destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Escape closes an open panel and leaves the focus in the editor. With no panel open, the handler
// returns false, so that the key can reach whoever else wants it.
void TestChatCommands::escapeClosesAPanel()
{
    Screen screen;
    screen.conversation(1);
    ChatWorkspace &workspace = screen.open();
    workspace.composer()->editor()->setFocus();
    workspace.composer()->settings()->click();
    QVERIFY(workspace.panels()->isShown());
    QTest::keyClick(workspace.composer()->editor(), Qt::Key_Escape);
    QVERIFY(!workspace.panels()->isShown());
    QCOMPARE(QApplication::focusWidget(), workspace.composer()->editor());
    // Without a panel Escape passes on.
    QCOMPARE(workspace.commands()->handleKey(new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier)), false);
}

// Composer panels on the screen.

void TestChatCommands::panelsCloseWhenTheScreenGoes_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("hidden") << u"hide"_s;
    QTest::newRow("left the window") << u"leave"_s;
    QTest::newRow("conversation switched") << u"switch"_s;
    QTest::newRow("image preview") << u"preview"_s;
    QTest::newRow("outside press") << u"press"_s;
}

// Opens the settings panel and then takes the screen away in the way the row names. Every way has
// to close the panel and also end its watch for presses outside it.
void TestChatCommands::panelsCloseWhenTheScreenGoes()
{
    QFETCH(QString, how);
    Screen screen;
    screen.conversation(1);
    const QUuid other = screen.conversation(1);
    ChatWorkspace &workspace = screen.open();
    workspace.composer()->settings()->click();
    QVERIFY(workspace.panels()->isShown());
    // Every layout places it again, above the composer.
    workspace.layoutNow();
    // QRect::bottom() is one less than y + height, so 1 is added to get the panel's lower edge. It
    // has to lie exactly 8 above the composer.
    QCOMPARE(workspace.panels()->panel()->geometry().bottom() + 1, workspace.composer()->geometry().top() - 8);
    if (how == u"hide"_s)
        workspace.hide();
    else if (how == u"leave"_s)
        workspace.leftWindow();
    else if (how == u"switch"_s)
        workspace.openConversation(other);
    else if (how == u"preview"_s)
        workspace.previewAttachments({picture()}, 0);
    else
        QTest::mouseClick(workspace.transcript()->viewport(), Qt::LeftButton, {}, QPoint(30, 30));
    QVERIFY(!workspace.panels()->isShown());
    QVERIFY(!workspace.panels()->isMonitoring());
}

// The same panel writes to two places: to the stored options of the open conversation, or to the
// pending options when there is none.
void TestChatCommands::optionsGoToTheConversationOrThePendingState()
{
    Screen screen;
    const QUuid id = screen.conversation(1);
    ChatWorkspace &workspace = screen.open();
    workspace.previewComposerMenu(true);
    // The values shown are those of the action the conversation was made with, as set in Screen.
    // Index 0 is the provider, 1 the model and 2 the reasoning level.
    QCOMPARE(workspace.panels()->optionValues()[0]->text(), u"本地兼容服务"_s);
    QCOMPARE(workspace.panels()->optionValues()[1]->text(), u"local-model"_s);
    workspace.panels()->changeOption(1, GenerationOptions::models(u"本地兼容服务"_s).constFirst());
    QCOMPARE(screen.stored(id).options.model, GenerationOptions::models(u"本地兼容服务"_s).constFirst());
    QVERIFY(workspace.panels()->isShown());

    // The new tab: pending options, shown the next time the panel opens.
    workspace.closeTab(id);
    QVERIFY(!workspace.active());
    workspace.previewComposerMenu(true);
    QCOMPARE(workspace.panels()->optionValues()[0]->text(), u"OpenAI"_s);
    workspace.panels()->changeOption(2, u"低"_s);
    QCOMPARE(workspace.drafts().pendingOptions->reasoning, u"低"_s);
    // The call works as a switch: with the settings panel open it closes it, and the next call
    // opens it again. The reopened panel has to show the pending value.
    workspace.previewComposerMenu(true);
    QVERIFY(!workspace.panels()->isShown());
    workspace.previewComposerMenu(true);
    QCOMPARE(workspace.panels()->optionValues()[2]->text(), u"低"_s);
}

// Attachments.

void TestChatCommands::attachingFiles()
{
    // The draft already has a source, so that the test can tell whether adding files changes it.
    Screen screen;
    const QUuid id = screen.conversation(1);
    MessageDraft draft;
    draft.source = u"剪贴板"_s;
    screen.store->setDraft(draft, id);
    ChatWorkspace &workspace = screen.open();
    QTemporaryDir files;
    const QString first = files.filePath(u"一.png"_s);
    const QString second = files.filePath(u"二.jpg"_s);
    // Writes one picture in each format. Each QFile is closed at the end of its pass, so the
    // contents are complete before the workspace reads them.
    for (const auto &[path, format] : {std::pair{first, "PNG"}, std::pair{second, "JPEG"}}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pictureBytes(format));
    }
    workspace.previewComposerMenu(false);
    // The paths the fake dialog hands back when it is answered with true. Setting them does not
    // open anything; the button click does.
    screen.dialogs.imagePaths = {first, second};
    workspace.panels()->attachFilesButton()->click();
    QVERIFY(!workspace.panels()->isShown());
    QCOMPARE(screen.dialogs.requests.size(), 1);
    QCOMPARE(screen.dialogs.requests[0].kind, FakeDialogService::Kind::ImageFiles);

    // The conversation active when the dialog opened receives them, even after a switch.
    const QUuid other = screen.conversation(1);
    workspace.openConversation(other);
    QVERIFY(screen.dialogs.answer(true));
    const MessageDraft stored = screen.stored(id).draft;
    QCOMPARE(stored.attachments.size(), 2);
    QCOMPARE(stored.attachments[0].name, u"一.png"_s);
    QCOMPARE(stored.attachments[0].mimeType, u"image/png"_s);
    QCOMPARE(stored.attachments[0].data, pictureBytes("PNG"));
    QCOMPARE(stored.attachments[1].name, u"二.jpg"_s);
    QCOMPARE(stored.attachments[1].mimeType, u"image/jpeg"_s);
    QCOMPARE(stored.source, std::optional<QString>(u"剪贴板"_s)); // files leave the source alone
    QVERIFY(screen.stored(other).draft.attachments.isEmpty());
    QVERIFY(workspace.composer()->draft().attachments.isEmpty());

    // Cancelled: nothing.
    workspace.openConversation(id);
    workspace.attachments()->attachFiles(&workspace);
    QVERIFY(screen.dialogs.answer(false));
    QCOMPARE(screen.stored(id).draft.attachments.size(), 2);
    QCOMPARE(workspace.composer()->draft().attachments.size(), 2);
}

// The chosen files are taken together or not at all. The first picture is fine and comes before
// the bad one, yet it must not be attached, and the status line names the file that failed.
void TestChatCommands::attachingFilesWithABadOneAttachesNone()
{
    Screen screen;
    const QUuid id = screen.conversation(1);
    ChatWorkspace &workspace = screen.open();
    QTemporaryDir files;
    QStringList paths;
    for (const auto &[name, bytes] : {std::pair{u"a.png"_s, pictureBytes("PNG")}, std::pair{u"笔记.png"_s, QByteArray("not a picture")},
                                      std::pair{u"c.png"_s, pictureBytes("PNG")}}) {
        QFile file(files.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        paths.append(file.fileName());
    }
    screen.dialogs.imagePaths = paths;
    workspace.attachments()->attachFiles(&workspace);
    QVERIFY(screen.dialogs.answer(true));
    QVERIFY(screen.stored(id).draft.attachments.isEmpty());
    QCOMPARE(workspace.statusLine()->text(), u"未能打开文件“笔记.png”，因为它的格式不正确。"_s);

    // A file that cannot be read.
    screen.dialogs.imagePaths = {paths[0], files.filePath(u"missing.png"_s)};
    workspace.attachments()->attachFiles(&workspace);
    QVERIFY(screen.dialogs.answer(true));
    QVERIFY(screen.stored(id).draft.attachments.isEmpty());
    QVERIFY(workspace.statusLine()->text().startsWith(u"无法读取文件“missing.png”"_s));
}

// The rows show the order of the evidence: the content decides when it is recognised, even against
// the extension; then the file name; and if neither helps, the type is image/png. A JPEG named
// a.png is therefore image/jpeg.
void TestChatCommands::mimeTypes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("type");
    QTest::newRow("png") << u"a.png"_s << pictureBytes("PNG") << u"image/png"_s;
    QTest::newRow("jpeg named png") << u"a.png"_s << pictureBytes("JPEG") << u"image/jpeg"_s;
    QTest::newRow("unknown extension") << u"a.velto-unknown"_s << pictureBytes("PNG") << u"image/png"_s;
    QTest::newRow("unknown extension, bmp") << u"a.velto-unknown"_s << pictureBytes("BMP") << u"image/bmp"_s;
    QTest::newRow("named jpeg, content unknown") << u"a.jpg"_s << QByteArray("\x01\x02\x03", 3) << u"image/jpeg"_s;
    QTest::newRow("nothing to tell") << u"a.velto-unknown"_s << QByteArray("\x01\x02\x03", 3) << u"image/png"_s;
}

void TestChatCommands::mimeTypes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, type);
    QCOMPARE(ComposerAttachments::mimeTypeOf(name, bytes), type);
}

// The bodies are run by the script from writeTool(). $PICTURE comes from the environment and $out
// is the path to write. The last row ends successfully but leaves a file of zero bytes, which has
// to count as no picture, just like a failing exit code.
void TestChatCommands::screenshotThroughATool_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("attached");
    QTest::newRow("captured") << u"cp \"$PICTURE\" \"$out\""_s << true;
    QTest::newRow("cancelled") << u"exit 1"_s << false;
    QTest::newRow("empty file") << u": > \"$out\""_s << false;
}

void TestChatCommands::screenshotThroughATool()
{
    QFETCH(QString, body);
    QFETCH(bool, attached);
    // Makes sure that maim is the tool that is found, since the directory is shared by the whole
    // run.
    QFile::remove(QDir(m_tools).filePath(u"gnome-screenshot"_s));
    const QString pictureFile = m_dir.filePath(u"picture.jpg"_s);
    QFile file(pictureFile);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(pictureBytes("JPEG"));
    file.close();
    // Child processes inherit the environment, so the script can find the picture without having
    // its path written into it.
    qputenv("PICTURE", pictureFile.toUtf8());
    writeTool(u"maim"_s, body);

    Screen screen;
    const QUuid id = screen.conversation(1);
    ChatWorkspace &workspace = screen.open();
    useTools(workspace);
    workspace.previewComposerMenu(false);
    workspace.panels()->screenshotButton()->click();
    // The capture runs beside the user interface: the click returns while it is in progress, and
    // the result is waited for on the next line.
    QVERIFY(workspace.attachments()->isCapturing());
    QTRY_VERIFY_WITH_TIMEOUT(!workspace.attachments()->isCapturing(), 10000);
    const MessageDraft draft = screen.stored(id).draft;
    QVERIFY(workspace.statusLine()->text().isEmpty()); // a cancelled capture says nothing
    if (!attached) {
        QVERIFY(draft.attachments.isEmpty());
        QCOMPARE(draft.source, std::nullopt);
        return;
    }
    QCOMPARE(draft.attachments.size(), 1);
    QCOMPARE(draft.attachments[0].name, u"截图.png"_s);
    QCOMPARE(draft.attachments[0].mimeType, u"image/png"_s);
    // The tool delivered a JPEG, so these first bytes show that the picture was converted to PNG
    // and does not just carry a PNG name and type.
    QVERIFY(draft.attachments[0].data.startsWith("\x89PNG"));
    QCOMPARE(draft.source, std::optional<QString>(u"截图"_s));
    QCOMPARE(workspace.composer()->draft().attachments.size(), 1);
}

void TestChatCommands::screenshotGoesToTheConversationItStartedOn()
{
    const QString go = m_dir.filePath(u"go"_s);
    QFile::remove(go);
    // The script waits until the file `go` exists. The test can therefore switch conversations
    // while the capture is certain to be still running, and then let it finish.
    writeTool(u"maim"_s, u"while [ ! -e \""_s + go + u"\" ]; do sleep 0.05; done\ncp \"$PICTURE\" \"$out\""_s);
    Screen screen;
    const QUuid first = screen.conversation(1);
    const QUuid second = screen.conversation(1);
    ChatWorkspace &workspace = screen.open();
    useTools(workspace);
    workspace.openConversation(first);
    workspace.attachments()->captureScreenshot();
    workspace.openConversation(second);
    // Creates the empty file and closes it again at the end of the statement; its existence is the
    // whole signal.
    QFile(go).open(QIODevice::WriteOnly);
    QTRY_VERIFY_WITH_TIMEOUT(!workspace.attachments()->isCapturing(), 10000);
    QCOMPARE(screen.stored(first).draft.attachments.size(), 1);
    QCOMPARE(screen.stored(first).draft.source, std::optional<QString>(u"截图"_s));
    QVERIFY(screen.stored(second).draft.attachments.isEmpty());
    QVERIFY(workspace.composer()->draft().attachments.isEmpty());

    // Started on the new tab: the pending draft.
    QFile::remove(go);
    workspace.closeTab(first);
    workspace.closeTab(second);
    QVERIFY(!workspace.active());
    workspace.attachments()->captureScreenshot();
    QFile(go).open(QIODevice::WriteOnly);
    QTRY_VERIFY_WITH_TIMEOUT(!workspace.attachments()->isCapturing(), 10000);
    QCOMPARE(workspace.drafts().pendingDraft.attachments.size(), 1);
    QCOMPARE(workspace.composer()->draft().attachments.size(), 1);
}

void TestChatCommands::secondScreenshotWhileOneRunsDoesNothing()
{
    const QString go = m_dir.filePath(u"go"_s);
    const QString runs = m_dir.filePath(u"runs"_s);
    QFile::remove(go);
    QFile::remove(runs);
    // Each start appends a line to `runs`, so the file counts how often the tool was really
    // started; overwriting it would hide a second start.
    writeTool(u"maim"_s, u"echo run >> \""_s + runs + u"\"\nwhile [ ! -e \""_s + go
                             + u"\" ]; do sleep 0.05; done\ncp \"$PICTURE\" \"$out\""_s);
    Screen screen;
    const QUuid id = screen.conversation(1);
    ChatWorkspace &workspace = screen.open();
    useTools(workspace);
    workspace.attachments()->captureScreenshot();
    // Waits until the first tool is known to run, so that the second request meets a capture in
    // progress and not one that is still starting.
    QTRY_VERIFY(QFile::exists(runs));
    workspace.attachments()->captureScreenshot();
    QFile(go).open(QIODevice::WriteOnly);
    QTRY_VERIFY_WITH_TIMEOUT(!workspace.attachments()->isCapturing(), 10000);
    QCOMPARE(bytesOf(runs), QByteArray("run\n"));
    QCOMPARE(screen.stored(id).draft.attachments.size(), 1);
}

void TestChatCommands::stoppedCaptureAttachesNothing()
{
    // What quitting does with a running capture: the tool is stopped, nothing arrives later.
    const QString go = m_dir.filePath(u"go"_s);
    const QString started = m_dir.filePath(u"started"_s);
    QFile::remove(go);
    QFile::remove(started);
    // $$ is the shell's own process id. Writing it to a file lets the test follow the process
    // after the capture has let go of it.
    writeTool(u"maim"_s, u"echo $$ > \""_s + started + u"\"\nwhile [ ! -e \""_s + go
                             + u"\" ]; do sleep 0.05; done\ncp \"$PICTURE\" \"$out\""_s);
    Screen screen;
    const QUuid id = screen.conversation(1);
    ChatWorkspace &workspace = screen.open();
    useTools(workspace);
    workspace.attachments()->captureScreenshot();
    // The redirection creates the file before echo fills it, so the test waits for content and not
    // just for the file.
    QTRY_VERIFY(QFile::exists(started) && !bytesOf(started).trimmed().isEmpty());
    const qint64 pid = bytesOf(started).trimmed().toLongLong();
    workspace.attachments()->stopCapture();
    QVERIFY(!workspace.attachments()->isCapturing());
    // A process that has ended stays in /proc as a zombie, state Z, until its parent collects it.
    // Either form means that the tool no longer runs.
    QTRY_VERIFY(!QFile::exists(u"/proc/"_s + QString::number(pid) + u"/cmdline"_s)
                || bytesOf(u"/proc/"_s + QString::number(pid) + u"/stat"_s).contains(" Z "));
    // Gives a tool that had survived the signal to finish, and then some time for a late result to
    // arrive. Without this step, a tool still waiting would look the same as one that was stopped.
    QFile(go).open(QIODevice::WriteOnly);
    QTest::qWait(200);
    QVERIFY(screen.stored(id).draft.attachments.isEmpty());
    QVERIFY(workspace.statusLine()->text().isEmpty());
}

void TestChatCommands::screenshotThroughThePortal()
{
    // The fake portal and the capture use separate connections to the private bus, so calls and
    // replies travel as they would between two programs. The desktop's own portal is not involved.
    QDBusConnection portalBus = QDBusConnection::connectToBus(m_bus.address(), u"portal"_s);
    QVERIFY(portalBus.isConnected());
    FakeScreenshotPortal portal(portalBus);
    // The object is registered before the service name, so whoever finds the name also finds an
    // object that answers.
    QVERIFY(portalBus.registerObject(u"/org/freedesktop/portal/desktop"_s, &portal, QDBusConnection::ExportAllSlots));
    QVERIFY(portalBus.registerService(u"org.freedesktop.portal.Desktop"_s));
    QDBusConnection client = QDBusConnection::connectToBus(m_bus.address(), u"client"_s);
    QVERIFY(client.isConnected());
    const QString kept = m_dir.filePath(u"Screenshot.jpg"_s);
    QFile file(kept);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pictureBytes("JPEG"));
    file.close();

    Screen screen;
    const QUuid first = screen.conversation(1);
    const QUuid second = screen.conversation(1);
    ChatWorkspace &workspace = screen.open();
    ScreenCapture *capture = workspace.attachments()->capture();
    capture->setBus(client);
    // No tool directories, so a picture in this test can only have come through the portal.
    capture->setToolDirectories({});

    // Cancelled: nothing, silently.
    workspace.openConversation(first);
    workspace.attachments()->captureScreenshot();
    // Answers after the call has arrived; the capture is waiting for the response by then.
    // Response code 1 means that the user cancelled, and 0 means success with the picture's
    // address under `uri`.
    QTRY_COMPARE(portal.calls, 1);
    portal.respond(1, {});
    QTRY_VERIFY(!workspace.attachments()->isCapturing());
    QVERIFY(screen.stored(first).draft.attachments.isEmpty());
    QVERIFY(workspace.statusLine()->text().isEmpty());

    // Captured while the user moved on: the first conversation gets it, as PNG; the file stays.
    workspace.attachments()->captureScreenshot();
    QTRY_COMPARE(portal.calls, 2);
    workspace.openConversation(second);
    portal.respond(0, {{u"uri"_s, QUrl::fromLocalFile(kept).toString()}});
    QTRY_VERIFY(!workspace.attachments()->isCapturing());
    const MessageDraft draft = screen.stored(first).draft;
    QCOMPARE(draft.attachments.size(), 1);
    QCOMPARE(draft.attachments[0].name, u"截图.png"_s);
    QVERIFY(draft.attachments[0].data.startsWith("\x89PNG"));
    QCOMPARE(draft.source, std::optional<QString>(u"截图"_s));
    QVERIFY(screen.stored(second).draft.attachments.isEmpty());
    // The picture file belongs to the user, so the capture reads it and leaves it on disk.
    QVERIFY(QFile::exists(kept));
    // The connection lives on by name until cleanupTestCase(), whereas the portal is a local
    // object, so its name and its path are taken off the bus here.
    portalBus.unregisterService(u"org.freedesktop.portal.Desktop"_s);
    portalBus.unregisterObject(u"/org/freedesktop/portal/desktop"_s);
}

// Neither way is open: the bus connection was never made and the tool directory is empty. The
// capture has to end by itself and say so in the status line.
void TestChatCommands::noScreenshotTool()
{
    Screen screen;
    const QUuid id = screen.conversation(1);
    ChatWorkspace &workspace = screen.open();
    QTemporaryDir empty;
    ScreenCapture *capture = workspace.attachments()->capture();
    capture->setBus(QDBusConnection(u"velto-no-bus"_s));
    capture->setToolDirectories({empty.path()});
    workspace.attachments()->captureScreenshot();
    QTRY_VERIFY(!workspace.attachments()->isCapturing());
    QCOMPARE(workspace.statusLine()->text(), ScreenCapture::noToolMessage());
    QVERIFY(screen.stored(id).draft.attachments.isEmpty());
}

void TestChatCommands::imagePreviewCoversTheWindow()
{
    Screen screen;
    const QUuid id = screen.conversation(1);
    ChatWorkspace &workspace = screen.open();
    workspace.setGeometry(190, 0, 910, 760); // beside a sidebar
    const QList<MessageAttachment> items{picture(u"一.png"_s), picture(u"二.png"_s)};
    workspace.previewAttachments(items, 2); // out of range
    workspace.previewAttachments(items, -1);
    QVERIFY(screen.window.findChildren<ChatPreview *>().isEmpty());

    workspace.previewAttachments(items, 1);
    QList<ChatPreview *> previews = screen.window.findChildren<ChatPreview *>();
    QCOMPARE(previews.size(), 1);
    ChatPreview *shown = previews[0];
    QVERIFY(shown);
    QPointer<ChatPreview> first = shown;
    QCOMPARE(shown->parentWidget(), &screen.window);
    QCOMPARE(shown->geometry(), screen.window.rect());
    QCOMPARE(shown->index(), 1);
    QCOMPARE(QApplication::focusWidget(), shown);
    screen.window.resize(1200, 800);
    QTRY_COMPARE(shown->geometry(), screen.window.rect());

    // "/" is left to the preview.
    QTest::keyClick(shown, '/');
    QCOMPARE(QApplication::focusWidget(), shown);

    // A second preview replaces the first.
    Q_EMIT workspace.transcript()->previewRequested(id, screen.stored(id).messages[0].id, 0); // no attachments: ignored
    QVERIFY(first);
    workspace.previewAttachments(items, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);
    previews = screen.window.findChildren<ChatPreview *>();
    QCOMPARE(previews.size(), 1);
    QCOMPARE(previews[0]->index(), 0);
}

QTEST_MAIN(TestChatCommands)
#include "test_chat_commands.moc"
