#include "chat/workspace/ConversationCommands.h"

#include "chat/ChatMessageCard.h"
#include "chat/ChatPreview.h"
#include "model/ErrorText.h"
#include "richtext/ChatBodyText.h"
#include "richtext/ChatRichText.h"
#include "store/VeltoStore.h"
#include "ui/DialogService.h"
#include "ui/SystemSpeaker.h"
#include "ui/VeltoButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

using namespace Qt::StringLiterals;

ConversationCommands::ConversationCommands(VeltoStore *store, QWidget *screen)
    : QObject(screen), m_store(store), m_screen(screen)
{
    setSpeaker(std::make_unique<SystemSpeaker>());
}

ConversationCommands::~ConversationCommands() = default;

void ConversationCommands::setSpeaker(std::unique_ptr<Speaker> speaker)
{
    m_speaker = std::move(speaker);
    // A null speaker is allowed: reading aloud then does nothing.
    if (!m_speaker)
        return;
    // The speaker's callback holds a guarded pointer, so a problem reported after this object is
    // gone is dropped.
    const QPointer<ConversationCommands> self(this);
    m_speaker->onProblem = [self](const QString &problem) {
        if (ConversationCommands *owner = self.data())
            owner->show(problem);
    };
}

void ConversationCommands::show(const QString &text)
{
    Q_EMIT statusReported(text);
}

bool ConversationCommands::inWindow() const
{
    const QWidget *screen = m_screen.data();
    const QWidget *window = screen ? screen->window() : nullptr;
    // A window that exists but is hidden counts as no window, so no dialog opens on it.
    return window && window->isVisible();
}

void ConversationCommands::focusComposer() const
{
    if (QWidget *editor = composerEditor ? composerEditor() : nullptr)
        editor->setFocus(Qt::ShortcutFocusReason);
}

std::optional<ConversationMessage> ConversationCommands::storedMessage(const QUuid &conversation,
                                                                       const QUuid &message) const
{
    const std::optional<Conversation> chat = m_store->conversation(conversation);
    if (!chat)
        return std::nullopt;
    for (const ConversationMessage &item : chat->messages) {
        if (item.id == message)
            return item;
    }
    return std::nullopt;
}

void ConversationCommands::editAndRetry(const QUuid &conversation, const QUuid &message)
{
    if (!inWindow())
        return;
    // The store's text, not a card's copy: a card kept after an earlier edit may hold the old one.
    const std::optional<ConversationMessage> found = storedMessage(conversation, message);
    if (!found)
        return;
    DialogService::TextEdit request;
    request.message = u"编辑并重试"_s;
    request.informative = u"将根据修改后的消息重新生成回答。"_s;
    request.text = found->text;
    request.acceptTitle = u"重新发送"_s;
    const QPointer<ConversationCommands> self(this);
    DialogService::current().editText(m_screen, request,
                                      [self, conversation, message](const std::optional<QString> &text) {
        ConversationCommands *owner = self.data();
        if (!owner || !text)
            return;
        Q_EMIT owner->followAnswerRequested();
        Q_EMIT owner->aboutToChange();
        try {
            owner->m_store->editAndRetry(conversation, message, *text);
        } catch (const std::exception &error) {
            owner->show(ErrorText::describe(error));
        }
    });
}

void ConversationCommands::retry(const QUuid &conversation, const QUuid &message)
{
    const std::optional<ConversationMessage> found = storedMessage(conversation, message);
    if (!found)
        return;
    if (found->role == MessageRole::user) {
        editAndRetry(conversation, message);
        return;
    }
    Q_EMIT followAnswerRequested();
    Q_EMIT aboutToChange();
    try {
        m_store->regenerate(conversation, message);
    } catch (const std::exception &error) {
        show(ErrorText::describe(error));
    }
}

void ConversationCommands::confirmDeletion(const Conversation &conversation)
{
    if (!inWindow())
        return;
    const QUuid id = conversation.id;
    const QPointer<ConversationCommands> self(this);
    DialogService::current().confirm(m_screen, u"删除「"_s + conversation.title + u"」？"_s,
                                     u"这段会话及其中的消息将被删除。"_s, u"删除"_s, [self, id](bool proceed) {
        ConversationCommands *owner = self.data();
        if (!owner || !proceed)
            return;
        Q_EMIT owner->aboutToChange();
        try {
            owner->m_store->deleteConversation(id);
        } catch (const std::exception &error) {
            owner->show(ErrorText::describe(error));
        }
    });
}

QString ConversationCommands::spokenText(const ConversationMessage &message)
{
    // The role decides how the text is rendered, as the flag is true just for assistant messages.
    // Without a document the raw text is spoken.
    const std::unique_ptr<ChatRichText::Document> document =
        ChatRichText::attributed(message.text, message.role == MessageRole::assistant);
    return document ? document->toPlainText() : message.text;
}

void ConversationCommands::readAloud(const QUuid &conversation, const QUuid &message)
{
    if (!m_speaker)
        return;
    // Speech stops before the lookup, so a message that is no longer stored still silences the
    // current reading and starts nothing new.
    if (m_speaker->isSpeaking())
        m_speaker->stop();
    if (const std::optional<ConversationMessage> found = storedMessage(conversation, message))
        m_speaker->say(spokenText(*found));
}

bool ConversationCommands::selectReplyExcerpt(const QString &text)
{
    Q_EMIT layoutNeeded();
    const std::optional<Conversation> chat = current ? current() : std::nullopt;
    if (!chat || !card)
        return false;
    for (const ConversationMessage &message : chat->messages) {
        if (message.role != MessageRole::assistant)
            continue;
        ChatMessageCard *view = card(message.id);
        if (!view || !view->body())
            continue;
        const int at = view->body()->toPlainText().indexOf(text, 0, Qt::CaseSensitive);
        if (at < 0)
            continue;
        ChatBodyText *body = view->body();
        body->setFocus(Qt::OtherFocusReason);
        QTextCursor cursor(body->document());
        cursor.setPosition(at);
        cursor.setPosition(at + int(text.size()), QTextCursor::KeepAnchor);
        body->setTextCursor(cursor);
        view->positionQuoteControl();
        if (view->quoteButton())
            view->quoteButton()->show();
        Q_EMIT holdAtTopRequested();
        return true;
    }
    return false;
}

bool ConversationCommands::handleKey(QKeyEvent *event)
{
    QWidget *screen = m_screen.data();
    if (!screen || event->type() != QEvent::KeyPress)
        return false;
    QWidget *window = screen->window();
    if (!window || !window->isActiveWindow() || !screen->isVisible() || QApplication::activeModalWidget())
        return false;
    if (event->key() == Qt::Key_Escape) {
        if (panelShown && panelShown()) {
            Q_EMIT closePanelRequested();
            return true;
        }
        return false;
    }
    constexpr Qt::KeyboardModifiers taken = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (event->text() != u"/"_s || (event->modifiers() & taken))
        return false;
    QWidget *focus = QApplication::focusWidget();
    for (QWidget *widget = focus; widget; widget = widget->parentWidget()) {
        if (qobject_cast<ChatPreview *>(widget))
            return false;
        if (widget->isWindow())
            break;
    }
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus))
        return false;
    QWidget *editor = composerEditor ? composerEditor() : nullptr;
    if (!editor)
        return false;
    editor->setFocus(Qt::ShortcutFocusReason);
    return true;
}
