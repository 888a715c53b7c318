#pragma once

#include "model/Conversation.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class ChatMessageCard;
class QKeyEvent;
class QWidget;
class Speaker;
class VeltoStore;

// The user's commands on a conversation that go beyond the screen's own state: editing a question
// and sending it again, the delete confirmation, read aloud, selecting an excerpt of an answer, and the screen's keys ("/" focuses the composer, Escape closes a composer
// panel). Store errors go to the status line through `showStatus`; the store's notifications
// redraw the screen.
class ConversationCommands : public QObject
{
    Q_OBJECT

public:
    // `screen` is the conversations screen: dialogs open on its window, keys count while it shows.
    ConversationCommands(VeltoStore *store, QWidget *screen);
    ~ConversationCommands() override;

    // What the commands use of the screen.
    std::function<std::optional<Conversation>()> current; // the active conversation
    std::function<void(const QString &)> showStatus;
    // Runs before each store operation of a command (the screen writes held typing first).
    std::function<void()> beforeChange;
    std::function<QWidget *()> composerEditor;
    // The transcript follows the next answer (hand scrolling is forgotten).
    std::function<void()> followAnswer;
    // An excerpt is being shown: the transcript stays at its top, without following.
    std::function<void()> holdAtTop;
    std::function<void()> layoutNow;
    std::function<ChatMessageCard *(const QUuid &message)> card;
    // The composer panels.
    std::function<bool()> panelShown;
    std::function<void()> closePanel;

    // Replaces the speaker (tests); the default one is the desktop's speech service.
    void setSpeaker(std::unique_ptr<Speaker> speaker);
    Speaker *speaker() const { return m_speaker.get(); }

    // A question's "编辑并重试": a dialog with the question's current text; "重新发送" answers the
    // edited text anew.
    void editAndRetry(const QUuid &conversation, const QUuid &message);
    // A row's delete: a confirmation; only "删除" deletes.
    void confirmDeletion(const Conversation &conversation);
    // "朗读": stops what is being read and reads the message as rendered, from its beginning.
    void readAloud(const QUuid &conversation, const QUuid &message);
    // Selects the first occurrence of the text in the first answer that holds it and shows the quote
    // button there; false when no answer holds it.
    bool selectReplyExcerpt(const QString &text);
    // The key monitor's handler: true swallows the key.
    bool handleKey(QKeyEvent *event);

    // The plain text a message reads as, once rendered.
    static QString spokenText(const ConversationMessage &message);
    // The message as the store has it now.
    std::optional<ConversationMessage> storedMessage(const QUuid &conversation, const QUuid &message) const;

private:
    void show(const QString &text) const;
    void focusComposer() const;
    // Whether the screen is shown in a window (dialogs need one).
    bool inWindow() const;

    VeltoStore *m_store;
    QPointer<QWidget> m_screen;
    std::unique_ptr<Speaker> m_speaker;
};
