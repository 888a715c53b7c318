#include "chat/workspace/TranscriptView.h"

#include "chat/ChatFlippedView.h"
#include "chat/ChatMessageCard.h"
#include "chat/workspace/ChatLayout.h"
#include "chat/workspace/ChatScrollSetup.h"
#include "richtext/ChatBodyText.h"

#include <QEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <cmath>

namespace {

// Only the ids and their order count, so a reordered list is a different one.
bool sameAttachments(const QList<MessageAttachment> &a, const QList<MessageAttachment> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).id != b.at(i).id)
            return false;
    }
    return true;
}

} // namespace

TranscriptView::TranscriptView(QWidget *parent) : QScrollArea(parent)
{
    m_document = new ChatFlippedView;
    // The column grows at its end while an answer streams in: only what it adds is painted.
    m_document->setAttribute(Qt::WA_StaticContents);
    ChatScrollSetup::configure(this, m_document, Qt::Vertical);
    // Only the user's own scrolling triggers slider actions (wheel, keys, the bar); the
    // layout's moves go through setValue and do not.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int) { startedScrolling(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TranscriptView::scrolled);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TranscriptView::showNearby);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &TranscriptView::scrolled);
    // A scroll area that is not shown yet gets its viewport's size only when it shows: the cards
    // are placed again, and the pending jump taken, once the real size is known.
    viewport()->installEventFilter(this);
}

bool TranscriptView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport() && event->type() == QEvent::Resize)
        Q_EMIT layoutRequested();
    return QScrollArea::eventFilter(watched, event);
}

void TranscriptView::releaseCard(ChatMessageCard *card)
{
    if (!card)
        return;
    // A released card no longer speaks for the transcript: a selection event it still has queued
    // (a restyle reapplies its selection) must not start reading a message that is gone.
    card->onSelectionChanged = {};
    // The card may be running the callback that got here.
    card->hide();
    card->deleteLater();
}

TranscriptView::Slot *TranscriptView::slotOf(const QUuid &message)
{
    for (Slot &slot : m_slots) {
        if (slot.message == message)
            return &slot;
    }
    return nullptr;
}

// The jump flag makes the next place() with a conversation go to the end, unless it follows a
// streaming answer instead.
void TranscriptView::reset()
{
    m_userScrolled = false;
    m_jumpOnLayout = true;
    m_reading.reset();
    for (const Slot &slot : std::as_const(m_slots))
        releaseCard(slot.card);
    m_slots.clear();
    m_cards.clear();
}

// Needs a slot that has a card. A change marks the slot dirty, so that the next place() measures
// the card again.
void TranscriptView::updateSlot(Slot &slot, const QString &text, bool latest)
{
    // Unchanged texts share their data with the store's: most messages stop at the first test.
    if (slot.latest == latest && slot.text.constData() == text.constData() && slot.text.size() == text.size())
        return;
    if (slot.latest == latest && slot.text == text) {
        // Equal text in other memory: taking over the new copy lets the next comparison stop at
        // the pointer test.
        slot.text = text;
        return;
    }
    slot.card->update(text, latest);
    slot.text = text;
    slot.latest = latest;
    slot.dirty = true;
}

ChatMessageCard *TranscriptView::makeCard(const QUuid &conversation, const ConversationMessage &message, bool latest)
{
    const QPointer<TranscriptView> self(this);
    const QUuid id = message.id;
    auto *card = new ChatMessageCard(
        message, latest,
        [self, conversation, id](int index) {
            if (auto *owner = self.data())
                Q_EMIT owner->previewRequested(conversation, id, index);
        },
        [self, conversation, id] {
            if (auto *owner = self.data())
                Q_EMIT owner->speakRequested(conversation, id);
        },
        [self, conversation, id] {
            if (auto *owner = self.data())
                Q_EMIT owner->retryRequested(conversation, id);
        },
        [self, conversation, id] {
            if (auto *owner = self.data())
                Q_EMIT owner->bookmarkRequested(conversation, id);
        },
        [self, conversation, id] {
            if (auto *owner = self.data())
                Q_EMIT owner->copyRequested(conversation, id);
        },
        [self](const QString &text) {
            if (auto *owner = self.data())
                Q_EMIT owner->quoteRequested(text);
        },
        [self, id] {
            auto *owner = self.data();
            if (!owner)
                return;
            if (Slot *slot = owner->slotOf(id))
                slot->dirty = true;
            Q_EMIT owner->layoutRequested();
        },
        m_document);
    card->onSelectionChanged = [self, id](bool selected) {
        if (auto *owner = self.data())
            owner->selectionChanged(id, selected);
    };
    // Shown once it comes near the visible part (showNearby): a hidden card makes no body. Hidden
    // explicitly, so that showing the screen does not show every card made before it.
    card->hide();
    return card;
}

void TranscriptView::refresh(const std::optional<Conversation> &conversation)
{
    const QList<ConversationMessage> messages = conversation ? conversation->messages : QList<ConversationMessage>();
    // The common case, a streaming refresh: the same messages in the same order.
    bool same = m_slots.size() == messages.size();
    for (qsizetype i = 0; same && i < messages.size(); ++i)
        same = m_slots.at(i).message == messages.at(i).id;
    if (!same) {
        // From [A, B, C] to [B, C, D], the slots of B and C move over with their cards, D gets an
        // empty slot, and A stays behind in kept to be released.
        QHash<QUuid, Slot> kept;
        for (const Slot &slot : std::as_const(m_slots))
            kept.insert(slot.message, slot);
        QList<Slot> ordered;
        ordered.reserve(messages.size());
        if (conversation) {
            for (const ConversationMessage &message : messages) {
                auto found = kept.find(message.id);
                if (found != kept.end()) {
                    ordered.append(*found);
                    kept.erase(found);
                } else {
                    Slot slot;
                    slot.message = message.id;
                    ordered.append(slot);
                }
            }
        }
        // Cards of messages that are gone (or of a conversation no longer shown).
        for (const Slot &slot : std::as_const(kept)) {
            m_cards.remove(slot.message);
            releaseCard(slot.card);
        }
        m_slots = ordered;
    }
    // No conversation gives an empty message list, so the rebuild above has already emptied the
    // slots.
    if (!conversation)
        return;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ConversationMessage &message = messages.at(i);
        // While an older message is being read, no card is the latest.
        const bool latest = i == messages.size() - 1 && !m_reading;
        Slot &slot = m_slots[i];
        // updateSlot() passes on only the text and the latest mark, so a changed bookmark or
        // attachment list takes a new card.
        if (slot.card && slot.card->message().bookmarked == message.bookmarked
            && sameAttachments(slot.card->message().attachments, message.attachments)) {
            updateSlot(slot, message.text, latest);
            continue;
        }
        releaseCard(slot.card);
        slot.card = makeCard(conversation->id, message, latest);
        slot.text = message.text;
        slot.latest = latest;
        // Forces a measurement in place(); until then showNearby() skips the card, whose frame is
        // not set yet.
        slot.width = -1;
        slot.dirty = true;
        m_cards.insert(message.id, slot.card);
    }
}

void TranscriptView::place(const std::optional<Conversation> &conversation, qreal columnX, qreal column, qreal top,
                           bool following)
{
    const qreal visible = viewport()->height();
    const bool shown = conversation && !conversation->messages.isEmpty();
    QList<ChatLayout::CardInput> inputs;
    inputs.reserve(m_slots.size());
    for (Slot &slot : m_slots) {
        if (!slot.card) {
            inputs.append({0, false});
            continue;
        }
        if (slot.dirty || slot.width != column) {
            slot.height = slot.card->position(column);
            slot.width = column;
            slot.dirty = false;
        }
        inputs.append({slot.height, true});
    }
    const bool lastIsAssistant = shown && conversation->messages.constLast().role == MessageRole::assistant;
    const ChatLayout::CardPlacement placement =
        ChatLayout::placeCards(inputs, lastIsAssistant, top, columnX, column, visible);
    for (qsizetype i = 0; i < m_slots.size(); ++i) {
        if (ChatMessageCard *card = m_slots.at(i).card; card && card->geometry() != placement.frames.at(i))
            card->setGeometry(placement.frames.at(i));
    }
    const QSize documentSize(viewport()->width(), int(std::ceil(placement.documentHeight)));
    if (m_document->size() != documentSize)
        m_document->resize(documentSize);
    const int scroll = verticalScrollBar()->value();

    if (!m_userScrolled && following && lastIsAssistant) {
        verticalScrollBar()->setValue(int(ChatLayout::followOffset(placement.lastTop, placement.documentHeight, visible)));
        m_jumpOnLayout = false;
    } else if (m_jumpOnLayout && conversation && isVisible()) {
        // Not before the transcript shows: until then its viewport has no size of its own.
        m_jumpOnLayout = false;
        scrollToEnd();
    }
    if (verticalScrollBar()->value() == scroll)
        showNearby();
}

void TranscriptView::showNearby()
{
    // The visible part and one screen either side of it.
    const int height = std::max(viewport()->height(), 1);
    // With a viewport 600 high and a scroll value of 1000, the band runs from 400 to 2200. A card
    // that merely touches it is shown, and scrolling away does not hide it again.
    const int top = verticalScrollBar()->value() - height;
    const int bottom = verticalScrollBar()->value() + 2 * height;
    for (const Slot &slot : std::as_const(m_slots)) {
        ChatMessageCard *card = slot.card;
        if (!card || !card->isHidden() || slot.width < 0)
            continue;
        const QRect frame = card->geometry();
        if (frame.bottom() >= top && frame.top() <= bottom)
            card->show();
    }
}

ChatMessageCard *TranscriptView::showCard(const QUuid &message)
{
    ChatMessageCard *found = m_cards.value(message);
    if (found && found->isHidden())
        found->show();
    return found;
}

void TranscriptView::scrollToEnd()
{
    verticalScrollBar()->setValue(int(ChatLayout::endOffset(m_document->height(), viewport()->height())));
    // setValue() is silent when the value stays the same, so listeners are told here as well;
    // after a real move they hear it twice.
    Q_EMIT scrolled();
}

bool TranscriptView::showsToEnd(bool active) const
{
    const qreal bottom = verticalScrollBar()->value() + viewport()->height();
    return ChatLayout::showsToEnd(active, m_reading.has_value(), m_document->height(), bottom);
}

void TranscriptView::selectionChanged(const QUuid &message, bool selected)
{
    const std::optional<Conversation> conversation = current ? current() : std::nullopt;
    if (!conversation || conversation->messages.isEmpty())
        return;
    const ConversationMessage &last = conversation->messages.constLast();
    if (message == last.id)
        return;
    if (selected)
        m_reading = message;
    else if (m_reading == message)
        m_reading.reset();
    if (Slot *slot = slotOf(last.id); slot && slot->card)
        updateSlot(*slot, last.text, !m_reading);
    Q_EMIT scrolled();
    Q_EMIT layoutRequested();
}

void TranscriptView::endReading()
{
    if (m_reading) {
        // A cursor without a selection drops the one that started the reading. Should the card
        // report this, selectionChanged() may reset m_reading first; the steps below reach the
        // same state either way.
        if (ChatMessageCard *card = m_cards.value(*m_reading)) {
            QTextCursor cursor = card->body()->textCursor();
            cursor.setPosition(0);
            card->body()->setTextCursor(cursor);
        }
    }
    m_reading.reset();
    m_userScrolled = false;
    const std::optional<Conversation> conversation = current ? current() : std::nullopt;
    if (conversation && !conversation->messages.isEmpty()) {
        const ConversationMessage &last = conversation->messages.constLast();
        if (Slot *slot = slotOf(last.id); slot && slot->card)
            updateSlot(*slot, last.text, true);
    }
    scrollToEnd();
}

void TranscriptView::holdAtTop()
{
    m_userScrolled = true;
    m_jumpOnLayout = false;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
}
