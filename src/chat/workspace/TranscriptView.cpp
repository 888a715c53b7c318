#include "chat/workspace/TranscriptView.h"

#include "chat/ChatBodyText.h"
#include "chat/ChatFlippedView.h"
#include "chat/ChatMessageCard.h"
#include "chat/workspace/ChatLayout.h"
#include "chat/workspace/ChatScrollSetup.h"

#include <QScrollBar>
#include <QTextCursor>
#include <cmath>

namespace {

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
    ChatScrollSetup::configure(this, m_document, Qt::Vertical);
    // Only the user's own scrolling triggers slider actions (wheel, keys, the bar); the
    // layout's moves go through setValue and do not.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int) { startedScrolling(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TranscriptView::scrolled);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &TranscriptView::scrolled);
}

void TranscriptView::removeCard(const QUuid &message)
{
    ChatMessageCard *card = m_cards.take(message);
    if (!card)
        return;
    m_layouts.remove(card);
    // The card may be running the callback that got here.
    card->hide();
    card->deleteLater();
}

void TranscriptView::reset()
{
    m_userScrolled = false;
    m_jumpOnLayout = true;
    m_reading.reset();
    const QList<QUuid> ids = m_cards.keys();
    for (const QUuid &id : ids)
        removeCard(id);
}

void TranscriptView::updateCard(ChatMessageCard *card, const QString &text, bool latest)
{
    Layout &layout = m_layouts[card];
    card->update(text, latest);
    if (layout.latest != latest || layout.text.size() != text.size() || layout.text != text) {
        layout.dirty = true;
        layout.text = text;
        layout.latest = latest;
    }
}

ChatMessageCard *TranscriptView::makeCard(const QUuid &conversation, const ConversationMessage &message, bool latest)
{
    const QPointer<TranscriptView> self(this);
    const QUuid id = message.id;
    auto *card = new ChatMessageCard(
        message, latest,
        [self, conversation, id](int index) {
            if (auto *owner = self.data(); owner && owner->preview)
                owner->preview(conversation, id, index);
        },
        [self, conversation, id] {
            if (auto *owner = self.data(); owner && owner->speak)
                owner->speak(conversation, id);
        },
        [self, conversation, id] {
            if (auto *owner = self.data(); owner && owner->retry)
                owner->retry(conversation, id);
        },
        [self, conversation, id] {
            if (auto *owner = self.data(); owner && owner->bookmark)
                owner->bookmark(conversation, id);
        },
        [self, conversation, id] {
            if (auto *owner = self.data(); owner && owner->copy)
                owner->copy(conversation, id);
        },
        [self](const QString &text) {
            if (auto *owner = self.data(); owner && owner->quote)
                owner->quote(text);
        },
        [self, id] {
            auto *owner = self.data();
            if (!owner)
                return;
            if (ChatMessageCard *resized = owner->m_cards.value(id))
                owner->m_layouts[resized].dirty = true;
            if (owner->needsLayout)
                owner->needsLayout();
        },
        m_document);
    card->onSelectionChanged = [self, id](bool selected) {
        if (auto *owner = self.data())
            owner->selectionChanged(id, selected);
    };
    m_layouts.insert(card, Layout{-1, 0, true, message.text, latest});
    card->show();
    return card;
}

void TranscriptView::refresh(const std::optional<Conversation> &conversation)
{
    const QList<ConversationMessage> messages = conversation ? conversation->messages : QList<ConversationMessage>();
    QSet<QUuid> ids;
    for (const ConversationMessage &message : messages)
        ids.insert(message.id);
    const QList<QUuid> shown = m_cards.keys();
    for (const QUuid &id : shown) {
        if (!ids.contains(id))
            removeCard(id);
    }
    if (!conversation)
        return;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ConversationMessage &message = messages.at(i);
        const bool latest = i == messages.size() - 1 && !m_reading;
        ChatMessageCard *card = m_cards.value(message.id);
        if (card && card->message().bookmarked == message.bookmarked
            && sameAttachments(card->message().attachments, message.attachments)) {
            updateCard(card, message.text, latest);
            continue;
        }
        removeCard(message.id);
        m_cards.insert(message.id, makeCard(conversation->id, message, latest));
    }
}

void TranscriptView::place(const std::optional<Conversation> &conversation, qreal columnX, qreal column, qreal top,
                           bool following)
{
    const qreal visible = viewport()->height();
    QList<ChatLayout::CardInput> inputs;
    QList<ChatMessageCard *> ordered;
    const QList<ConversationMessage> messages = conversation ? conversation->messages : QList<ConversationMessage>();
    inputs.reserve(messages.size());
    for (const ConversationMessage &message : messages) {
        ChatMessageCard *card = m_cards.value(message.id);
        ordered.append(card);
        if (!card) {
            inputs.append({0, false});
            continue;
        }
        Layout &layout = m_layouts[card];
        if (layout.dirty || layout.width != column) {
            layout.height = card->position(column);
            layout.width = column;
            layout.dirty = false;
        }
        inputs.append({layout.height, true});
    }
    const bool lastIsAssistant = !messages.isEmpty() && messages.constLast().role == MessageRole::assistant;
    const ChatLayout::CardPlacement placement =
        ChatLayout::placeCards(inputs, lastIsAssistant, top, columnX, column, visible);
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        if (ChatMessageCard *card = ordered.at(i); card && card->geometry() != placement.frames.at(i))
            card->setGeometry(placement.frames.at(i));
    }
    const QSize documentSize(viewport()->width(), int(std::ceil(placement.documentHeight)));
    if (m_document->size() != documentSize)
        m_document->resize(documentSize);

    if (!m_userScrolled && following && lastIsAssistant) {
        verticalScrollBar()->setValue(int(ChatLayout::followOffset(placement.lastTop, placement.documentHeight, visible)));
        m_jumpOnLayout = false;
    } else if (m_jumpOnLayout && conversation) {
        m_jumpOnLayout = false;
        scrollToEnd();
    }
}

void TranscriptView::scrollToEnd()
{
    verticalScrollBar()->setValue(int(ChatLayout::endOffset(m_document->height(), viewport()->height())));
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
    if (ChatMessageCard *card = m_cards.value(last.id))
        updateCard(card, last.text, !m_reading);
    Q_EMIT scrolled();
    if (needsLayout)
        needsLayout();
}

void TranscriptView::endReading()
{
    if (m_reading) {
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
        if (ChatMessageCard *card = m_cards.value(last.id))
            updateCard(card, last.text, true);
    }
    scrollToEnd();
}
