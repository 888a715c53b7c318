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
// panel). Store errors go to the status line through `statusReported`; the store's notifications
// redraw the screen.
class ConversationCommands : public QObject
{
    Q_OBJECT

public:
    // `screen` is the conversations screen: dialogs open on its window, keys count while it shows.
    ConversationCommands(VeltoStore *store, QWidget *screen);
    ~ConversationCommands() override;

    // What the commands read of the screen.
    std::function<std::optional<Conversation>()> current; // the active conversation
    std::function<QWidget *()> composerEditor;
    std::function<ChatMessageCard *(const QUuid &message)> card;
    std::function<bool()> panelShown; // a composer panel is shown

    // Replaces the speaker (tests); the default one is the desktop's speech service.
    void setSpeaker(std::unique_ptr<Speaker> speaker);
    Speaker *speaker() const { return m_speaker.get(); }

    // A question's "编辑并重试": a dialog with the question's current text; "重新发送" answers the
    // edited text anew.
    void editAndRetry(const QUuid &conversation, const QUuid &message);
    // A card's retry: answers are generated again, questions are edited first.
    void retry(const QUuid &conversation, const QUuid &message);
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

Q_SIGNALS:
    // Store errors and the speaker's problems, for the status line.
    void statusReported(const QString &text);
    // Emitted before each store operation of a command (the screen writes held typing first).
    void aboutToChange();
    // The transcript follows the next answer (hand scrolling is forgotten).
    void followAnswerRequested();
    // An excerpt is being shown: the transcript stays at its top, without following.
    void holdAtTopRequested();
    // A pending layout of the screen is wanted now (the cards must be in place).
    void layoutNeeded();
    // Escape closes the shown composer panel.
    void closePanelRequested();

private:
    void show(const QString &text);
    void focusComposer() const;
    // Whether the screen is shown in a window (dialogs need one).
    bool inWindow() const;

    VeltoStore *m_store;
    QPointer<QWidget> m_screen;
    std::unique_ptr<Speaker> m_speaker;
};
