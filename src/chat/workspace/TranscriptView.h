#pragma once

#include "model/Conversation.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QUuid>
#include <functional>
#include <optional>

class ChatFlippedView;
class ChatMessageCard;

// The transcript: one message card per message of the active conversation, kept by message id
// and updated in place while an answer streams in; stacks the cards, follows a streaming answer
// until the user scrolls by hand, and keeps the reading rule (an older message with selected
// text hides the latest answer's persistent toolbar).
class TranscriptView : public QScrollArea
{
    Q_OBJECT

public:
    explicit TranscriptView(QWidget *parent = nullptr);

    // The active conversation as the store has it now.
    std::function<std::optional<Conversation>()> current;
    // Brings the cards in step with the conversation (none: every card goes).
    void refresh(const std::optional<Conversation> &conversation);
    // Forgets the cards and the per-conversation scroll and reading state.
    void reset();

    // Stacks the cards of `conversation` in a column and scrolls as the layout rules say;
    // `following` is true while the store generates an answer for it.
    void place(const std::optional<Conversation> &conversation, qreal columnX, qreal column, qreal top,
               bool following);
    void scrollToEnd();
    // The scroll-to-latest button's rule (`active`: a conversation is shown).
    bool showsToEnd(bool active) const;
    // The scroll-to-latest action: ends reading, follows again, shows the end.
    void endReading();

    // An excerpt is being shown: stays at the top, without following or jumping.
    void holdAtTop();
    // The user started scrolling by hand.
    void startedScrolling() { m_userScrolled = true; }

    bool userScrolled() const { return m_userScrolled; }
    void setUserScrolled(bool scrolled) { m_userScrolled = scrolled; }
    bool jumpOnLayout() const { return m_jumpOnLayout; }
    void setJumpOnLayout(bool jump) { m_jumpOnLayout = jump; }
    const std::optional<QUuid> &readingMessage() const { return m_reading; }

    ChatFlippedView *document() const { return m_document; }
    const QHash<QUuid, ChatMessageCard *> &cards() const { return m_cards; }
    // The card of `message`, as it is: a card far from the visible part waits hidden.
    ChatMessageCard *card(const QUuid &message) const { return m_cards.value(message); }
    // The card of `message`, shown even when far from the visible part, so the caller may focus
    // or select in it.
    ChatMessageCard *showCard(const QUuid &message);

Q_SIGNALS:
    // The visible part moved or the document changed size.
    void scrolled();
    // Card commands, with the conversation and message ids the card was made for.
    void previewRequested(const QUuid &conversation, const QUuid &message, int index);
    void speakRequested(const QUuid &conversation, const QUuid &message);
    void retryRequested(const QUuid &conversation, const QUuid &message);
    void bookmarkRequested(const QUuid &conversation, const QUuid &message);
    void copyRequested(const QUuid &conversation, const QUuid &message);
    void quoteRequested(const QString &text);
    // A card changed its height, the viewport its size, or the reading state changed.
    void layoutRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One card, in message order, with what it was last given and its last height.
    struct Slot
    {
        QUuid message;
        ChatMessageCard *card = nullptr;
        QString text;
        bool latest = false;
        qreal width = -1;
        qreal height = 0;
        bool dirty = true;
    };
    ChatMessageCard *makeCard(const QUuid &conversation, const ConversationMessage &message, bool latest);
    void releaseCard(ChatMessageCard *card);
    void updateSlot(Slot &slot, const QString &text, bool latest);
    Slot *slotOf(const QUuid &message);
    void selectionChanged(const QUuid &message, bool selected);
    // Shows the hidden cards in and near the visible part.
    void showNearby();

    ChatFlippedView *m_document = nullptr;
    QHash<QUuid, ChatMessageCard *> m_cards;
    QList<Slot> m_slots;
    std::optional<QUuid> m_reading;
    bool m_userScrolled = false;
    bool m_jumpOnLayout = false;
};
