#include "chat/ChatMessageCard.h"

#include "chat/ChatFade.h"
#include "chat/ChatFoldButton.h"
#include "chat/ChatPhotoStrip.h"
#include "richtext/ChatBodyText.h"
#include "richtext/ChatRichText.h"
#include "ui/ActionIconView.h"
#include "ui/GlyphView.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"
#include "ui/VeltoUI.h"

#include <QAbstractTextDocumentLayout>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal userPad = 14;
constexpr qreal lift = 31;
constexpr int toolbarWidth = 132;

// A member callback wrapped for a child control: it does nothing once the card is gone and runs a
// copy, so the card may be released from inside it.
template<typename Member>
std::function<void()> guarded(ChatMessageCard *card, Member member)
{
    const QPointer<ChatMessageCard> self(card);
    return [self, member] {
        ChatMessageCard *target = self.data();
        if (target == nullptr)
            return;
        member(*target);
    };
}

} // namespace

ChatMessageCard::ChatMessageCard(const ConversationMessage &message, bool latest, std::function<void(int)> preview,
                                 std::function<void()> speak, std::function<void()> retry,
                                 std::function<void()> bookmark, std::function<void()> copy,
                                 std::function<void(const QString &)> quote, std::function<void()> resize,
                                 QWidget *parent)
    : ChatFlippedView(parent), m_message(message), m_preview(std::move(preview)), m_speak(std::move(speak)),
      m_retry(std::move(retry)), m_bookmark(std::move(bookmark)), m_copy(std::move(copy)),
      m_quoteSelection(std::move(quote)), m_resize(std::move(resize))
{
    m_bodyText = message.text;
    m_persistent = latest && isAnswer();
    m_messageLines = int(message.text.count(u'\n')) + 1;

    m_bubble = new ChatFlippedView(this);
    VeltoUI::style(m_bubble, isAnswer() ? VeltoUI::Color(Qt::transparent) : VeltoUI::tint(), 22);
    // A growing answer repaints only what it adds: nothing the card or its unfilled bubble paints
    // depends on their height. (A question's bubble draws rounded corners at its bottom edge.)
    setAttribute(Qt::WA_StaticContents);
    if (isAnswer())
        m_bubble->setAttribute(Qt::WA_StaticContents);

    renderBody();
    setUpLines();
    updateToolbarVisibility();
    connect(Appearance::instance(), &Appearance::changed, this, &ChatMessageCard::appearanceChanged);
    trackHover();
}

ChatBodyText *ChatMessageCard::body() const
{
    const_cast<ChatMessageCard *>(this)->ensureBody();
    return m_body;
}

ChatFlippedView *ChatMessageCard::toolbar() const
{
    const_cast<ChatMessageCard *>(this)->ensureToolbar();
    return m_toolbar;
}

QList<VeltoButton *> ChatMessageCard::toolbarButtons() const
{
    const_cast<ChatMessageCard *>(this)->ensureToolbar();
    return m_toolbarButtons;
}

ChatFlippedView *ChatMessageCard::fold() const
{
    const_cast<ChatMessageCard *>(this)->ensureFold();
    return m_fold;
}

ChatFade *ChatMessageCard::fade() const
{
    const_cast<ChatMessageCard *>(this)->ensureFold();
    return m_fade;
}

ChatFoldButton *ChatMessageCard::expandButton() const
{
    const_cast<ChatMessageCard *>(this)->ensureFold();
    return m_expandButton;
}

VeltoButton *ChatMessageCard::quoteButton() const
{
    const_cast<ChatMessageCard *>(this)->ensureQuoteButton();
    return m_quoteButton;
}

void ChatMessageCard::showEvent(QShowEvent *event)
{
    ChatFlippedView::showEvent(event);
    ensureBody();
}

ChatMessageCard::~ChatMessageCard()
{
    // The body goes first with its document; no selection handler may run on a half-destroyed card.
    if (m_body)
        disconnect(m_body, nullptr, this, nullptr);
}

bool ChatMessageCard::isAnswer() const { return m_message.role == MessageRole::assistant; }

void ChatMessageCard::run(const std::function<void()> &callback)
{
    const std::function<void()> copy = callback;
    if (copy)
        copy();
}

void ChatMessageCard::ensureBody()
{
    if (m_body)
        return;
    m_body = new ChatBodyText(m_bubble);
    m_body->setAttribute(Qt::WA_StaticContents);
    m_body->viewport()->setAttribute(Qt::WA_StaticContents);
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                                    Qt::LinksAccessibleByMouse);
    m_body->setLineWrapMode(QTextEdit::FixedPixelWidth);
    m_body->setAutoFillBackground(false);
    m_body->setContextMenuPolicy(Qt::DefaultContextMenu);
    applySelectionColors();
    // The body takes the document at the width it is laid out at, so nothing lays it out again.
    if (m_bodyWidth >= 0)
        m_body->setLineWrapColumnOrWidth(m_bodyWidth);
    m_document->setParent(m_body);
    m_movingSelection = true;
    m_body->setDocument(m_document);
    m_body->setCursorWidth(0); // the caret's width belongs to the document's layout
    m_movingSelection = false;
    connect(m_body, &QTextEdit::selectionChanged, this, &ChatMessageCard::selectionChanged);
    // The body never scrolls inside its frame (a folded message is cut off, not scrolled): wheel
    // turns go on to the transcript and the text stays at the top.
    m_body->viewport()->installEventFilter(this);
    connect(m_body->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value != 0)
            m_body->verticalScrollBar()->setValue(0);
    });
    connect(m_body->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value != 0)
            m_body->horizontalScrollBar()->setValue(0);
    });
    m_body->setGeometry(m_bodyFrame);
    m_body->lower(); // under the fade and the lines, as if made first
    m_body->show();
    orderFocus();
}

void ChatMessageCard::orderFocus()
{
    // The parts in the order the card would make them all at once, and their keyboard-focusable
    // widgets in that order, right after the card in the focus chain.
    QList<QWidget *> chain;
    for (QWidget *part : {static_cast<QWidget *>(m_body), static_cast<QWidget *>(m_sourceIcon),
                          static_cast<QWidget *>(m_sourceLabel), static_cast<QWidget *>(m_referenceLabel),
                          static_cast<QWidget *>(m_photos), static_cast<QWidget *>(m_fade),
                          static_cast<QWidget *>(m_fold), static_cast<QWidget *>(m_quoteButton),
                          static_cast<QWidget *>(m_toolbar)}) {
        if (!part)
            continue;
        if (part->focusPolicy() & Qt::TabFocus)
            chain.append(part);
        for (QWidget *child : part->findChildren<QWidget *>()) {
            if ((child->focusPolicy() & Qt::TabFocus) && !child->focusProxy())
                chain.append(child);
        }
    }
    if (chain.isEmpty())
        return;
    // setTabOrder() moves only focusable widgets: the card is one for the moment.
    const Qt::FocusPolicy policy = focusPolicy();
    setFocusPolicy(Qt::TabFocus);
    QWidget *previous = this;
    for (QWidget *next : std::as_const(chain)) {
        setTabOrder(previous, next);
        previous = next;
    }
    setFocusPolicy(policy);
}

bool ChatMessageCard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && m_body && watched == m_body->viewport()) {
        event->ignore();
        return true; // ignored: delivery continues with the card's parents
    }
    return ChatFlippedView::eventFilter(watched, event);
}

void ChatMessageCard::setUpLines()
{
    if (m_message.source && !m_message.source->isEmpty()) {
        m_sourceIcon = ActionIconView::glyph(u"text.viewfinder"_s, 12, VeltoUI::accent(), m_bubble);
        releaseFixedSize(m_sourceIcon);
        m_sourceLabel = new VeltoLabel(u"选自 "_s + *m_message.source, m_bubble);
        m_sourceLabel->setFont(VeltoUI::font(11));
        m_sourceLabel->setColor(VeltoUI::accent());
    }
    if (m_message.quote && !m_message.quote->isEmpty()) {
        QString quote = *m_message.quote;
        quote.replace(u'\n', u' ');
        m_referenceLabel = new VeltoLabel(u"│  "_s + quote, m_bubble);
        m_referenceLabel->setFont(VeltoUI::font(12));
        m_referenceLabel->setColor(VeltoUI::muted());
    }
    if (!m_message.attachments.isEmpty()) {
        const QPointer<ChatMessageCard> self(this);
        m_photos = new ChatPhotoStrip(
            m_message.attachments, 68, isAnswer() ? VeltoUI::surface() : VeltoUI::tint(),
            [self](int index) {
                ChatMessageCard *card = self.data();
                if (card == nullptr || !card->m_preview)
                    return;
                const std::function<void(int)> callback = card->m_preview;
                callback(index);
            },
            {}, m_bubble);
    }
}

void ChatMessageCard::ensureFold()
{
    if (m_fold)
        return;
    m_fade = new ChatFade(m_bubble);
    m_fade->setColor(VeltoUI::tint());
    m_fade->setVertical(true);
    m_fold = new ChatFlippedView(m_bubble);
    m_expandButton = new ChatFoldButton(u"展开全文"_s, u"chevron.down"_s, guarded(this, [](ChatMessageCard &card) {
                                            card.m_expanded = !card.m_expanded;
                                            card.m_layoutDirty = true;
                                            run(card.m_resize);
                                        }),
                                        m_fold);
    m_fade->hide();
    m_fold->hide();
    orderFocus();
}

void ChatMessageCard::ensureQuoteButton()
{
    if (m_quoteButton)
        return;
    m_quoteButton = VeltoUI::button(u"引用"_s, u"quote.opening"_s, guarded(this, [](ChatMessageCard &card) {
                                        const std::optional<QString> text = card.selectedText();
                                        if (!text)
                                            return;
                                        card.m_quoteButton->hide();
                                        const std::function<void(const QString &)> callback = card.m_quoteSelection;
                                        if (callback)
                                            callback(*text);
                                    }));
    m_quoteButton->setParent(this);
    VeltoUI::style(m_quoteButton, VeltoUI::ink(), 7);
    m_quoteButton->setContentTint(VeltoUI::paper());
    m_quoteButton->setIcon(VeltoUI::icon(u"quote.opening"_s, 12, VeltoUI::paper()));
    m_quoteButton->setIconSize(QSize(12, 12));
    m_quoteButton->setText(u" 引用"_s);
    m_quoteButton->setFont(VeltoUI::font(12));
    m_quoteButton->setAccessibleName(u"引用"_s);
    m_quoteButton->hide();
    m_quoteButton->raise();
    orderFocus();
}

void ChatMessageCard::ensureToolbar()
{
    if (m_toolbar)
        return;
    m_toolbar = new ChatFlippedView(this);
    struct Item
    {
        QString glyph;
        QString text;
        std::function<void()> ChatMessageCard::*action;
    };
    const bool answer = isAnswer();
    const Item items[] = {
        {u"speaker.wave.2"_s, u"朗读"_s, &ChatMessageCard::m_speak},
        {answer ? u"arrow.counterclockwise"_s : u"pencil"_s, answer ? u"重新生成"_s : u"编辑并重试"_s,
         &ChatMessageCard::m_retry},
        {m_message.bookmarked ? u"bookmark.fill"_s : u"bookmark"_s, m_message.bookmarked ? u"取消收藏"_s : u"收藏"_s,
         &ChatMessageCard::m_bookmark},
        {u"square.on.square"_s, u"复制"_s, &ChatMessageCard::m_copy},
    };
    for (const Item &item : items) {
        const auto action = item.action;
        VeltoButton *button = VeltoUI::button(QString(), item.glyph,
                                              guarded(this, [action](ChatMessageCard &card) { run(card.*action); }));
        button->setParent(m_toolbar);
        button->setToolTip(item.text);
        button->setAccessibleName(item.text);
        m_toolbarButtons.append(button);
    }
    placeToolbar();
    m_toolbar->setVisible(m_persistent || m_hovered);
    if (m_quoteButton)
        m_quoteButton->raise();
    orderFocus();
}

void ChatMessageCard::placeToolbar()
{
    if (!m_toolbar || m_toolbarFrame.isNull())
        return;
    m_toolbar->setGeometry(m_toolbarFrame);
    for (int i = 0; i < m_toolbarButtons.size(); ++i)
        m_toolbarButtons.at(i)->setGeometry(integral(i * 34, 0, 30, m_toolbarFrame.height()));
}

void ChatMessageCard::applySelectionColors()
{
    if (!m_body)
        return;
    QPalette palette = m_body->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, VeltoUI::tint().resolve(this));
        palette.setColor(group, QPalette::HighlightedText, VeltoUI::ink().resolve(this));
    }
    palette.setColor(QPalette::Base, Qt::transparent);
    m_body->setPalette(palette);
}

void ChatMessageCard::appearanceChanged()
{
    applySelectionColors();
    // Rendered text keeps the colours of its appearance: render again for the new one.
    if (Appearance::current() == m_renderedMode)
        return;
    renderBody();
    run(m_resize);
}

void ChatMessageCard::renderBody()
{
    // The new rendering holds the same text, so a selection carries over by position.
    std::optional<std::pair<int, int>> selection;
    if (m_document && m_body) {
        const QTextCursor cursor = m_body->textCursor();
        if (cursor.hasSelection())
            selection = std::make_pair(cursor.anchor(), cursor.position());
    }
    dropLift();
    std::unique_ptr<ChatRichText::Document> rendered = ChatRichText::attributed(m_bodyText, isAnswer());
    m_renderedMode = Appearance::current();
    ChatRichText::Document *old = m_document;
    m_document = rendered.release();
    if (m_body) {
        m_document->setParent(m_body);
        m_movingSelection = true; // the switch clears the selection; nothing is lifted
        m_body->setDocument(m_document);
        m_body->setCursorWidth(0); // the caret's width belongs to the document's layout
        m_movingSelection = false;
    } else {
        m_document->setParent(this);
    }
    delete old;
    if (selection && std::max(selection->first, selection->second) < m_document->characterCount()) {
        QTextCursor cursor(m_document);
        cursor.setPosition(selection->first);
        cursor.setPosition(selection->second, QTextCursor::KeepAnchor);
        m_body->setTextCursor(cursor); // reported through selectionChanged: lifted and quotable again
    } else if (m_quoteButton && !m_quoteButton->isHidden()) {
        m_quoteButton->hide();
    }
    m_naturalWidth.reset();
    m_layoutDirty = true;
}

void ChatMessageCard::update(const QString &text, bool latest)
{
    const bool persistent = latest && isAnswer();
    if (persistent != m_persistent) {
        m_persistent = persistent;
        m_layoutDirty = true;
    }
    updateToolbarVisibility();
    if (text == m_bodyText)
        return;
    m_bodyText = text;
    // A lift belongs to the text it was made on.
    dropLift();
    m_movingSelection = true;
    ChatRichText::extend(*m_document, text);
    m_movingSelection = false;
    m_naturalWidth.reset();
    m_layoutDirty = true;
}

void ChatMessageCard::setBodyWidth(int width)
{
    if (m_body && width != m_bodyWidth) {
        m_bodyWidth = width;
        m_body->setLineWrapColumnOrWidth(width); // lays the document out at that width
        return;
    }
    m_bodyWidth = width;
    if (m_document->textWidth() != width)
        m_document->setTextWidth(width);
}

qreal ChatMessageCard::naturalBodyWidth()
{
    // The document's own unwrapped layout; setBodyWidth() puts the wrap width back.
    if (!m_naturalWidth) {
        m_document->setTextWidth(-1);
        m_naturalWidth = m_document->idealWidth();
    }
    return *m_naturalWidth;
}

void ChatMessageCard::updateToolbarVisibility()
{
    const bool shown = m_persistent || m_hovered;
    if (shown)
        ensureToolbar();
    if (m_toolbar)
        m_toolbar->setVisible(shown);
}

int ChatMessageCard::position(qreal width)
{
    if (!m_layoutDirty && width == m_lastWidth) {
        if (m_quoteButton && !m_quoteButton->isHidden())
            positionQuoteControl();
        return m_lastHeight;
    }
    const qreal w = std::max<qreal>(width, 0);
    const bool answer = isAnswer();
    const qreal pad = answer ? 0 : userPad;

    // 1. The bubble's width and place.
    qreal bubbleX = 0;
    qreal bubbleWidth = w;
    qreal top = 0;
    if (!answer) {
        const qreal cap = std::min(std::max(0.82 * w, 120.0), m_messageLines > 10 ? 593.0 : 542.0);
        if (m_messageLines > 10) {
            bubbleWidth = cap;
        } else {
            qreal want = std::max(std::ceil(naturalBodyWidth()) + 2 * pad + 4, 84.0);
            if (m_photos)
                want = std::max(want, m_photos->contentWidth() + 2 * pad);
            if (m_sourceLabel)
                want = std::max(want, m_sourceLabel->sizeHint().width() + 2 * pad + 19);
            if (m_referenceLabel)
                want = std::max(want, std::min(cap, 320.0));
            bubbleWidth = std::min(want, cap);
        }
        bubbleX = w - bubbleWidth;
        top = 10;
    }
    const qreal inner = std::max(bubbleWidth - 2 * pad, 1.0);
    qreal y = top;

    // 2.–4. Photos, source line, quote line.
    if (m_photos) {
        m_photos->setGeometry(integral(pad, y, inner, 68));
        y += 76;
    }
    if (m_sourceLabel) {
        m_sourceIcon->setGeometry(integral(pad, y + 2, 13, 13));
        m_sourceLabel->setGeometry(integral(pad + 19, y, std::max(inner - 19, 0.0), 17));
        y += 22;
    }
    if (m_referenceLabel) {
        m_referenceLabel->setGeometry(integral(pad, y, inner, 18));
        y += 22;
    }

    // 5. The body's height at the inner width.
    setBodyWidth(qCeil(inner - 1e-6));
    QAbstractTextDocumentLayout *layout = m_document->documentLayout();
    qreal h = std::max<qreal>(std::ceil(layout->documentSize().height() - 1e-6), 18);

    // 6. The fold of long user messages: count line fragments up to the eleventh.
    m_foldable = false;
    if (!answer) {
        int fragments = 0;
        qreal fourthBottom = h;
        for (QTextBlock block = m_document->begin(); block.isValid() && fragments <= 10; block = block.next()) {
            const QTextLayout *lines = block.layout();
            if (!lines)
                continue;
            const QRectF frame = layout->blockBoundingRect(block);
            for (int i = 0; i < lines->lineCount() && fragments <= 10; ++i) {
                ++fragments;
                if (fragments == 4) {
                    const QTextLine line = lines->lineAt(i);
                    fourthBottom = frame.top() + line.y() + line.height();
                }
            }
        }
        m_foldable = fragments > 10 || m_messageLines > 10;
        if (m_foldable && !m_expanded)
            h = std::min<qreal>(std::ceil(fourthBottom - 1e-6), 80);
    }

    // 7. The body frame; a message of photos only has none.
    if (!m_bodyText.isEmpty() || !m_photos) {
        m_bodyFrame = integral(pad, y, inner, std::max<qreal>(h, 0));
        y += h;
    } else {
        m_bodyFrame = integral(pad, y, inner, 0);
    }
    if (m_body)
        m_body->setGeometry(m_bodyFrame);

    // 8. Fold and fade.
    if (m_foldable)
        ensureFold();
    if (m_fold)
        m_fold->setVisible(m_foldable);
    if (!m_foldable) {
        if (m_fade)
            m_fade->hide();
    } else {
        m_fade->setVisible(!m_expanded);
        m_fade->setGeometry(integral(pad, y - 25, inner, 25));
        m_fold->setGeometry(integral(pad, y + 2, inner, 24));
        const QString title = m_expanded ? u"收起全文"_s : u"展开全文"_s;
        m_expandButton->setContent(title + u" "_s, m_expanded ? u"chevron.up"_s : u"chevron.down"_s, 11);
        m_expandButton->setAccessibleName(title);
        m_expandButton->setGeometry(integral((inner - 92) / 2, 0, 92, 24));
        m_fade->raise();
        y += 22;
    }

    // 9. The bubble.
    const QRect bubble = integral(bubbleX, 0, bubbleWidth, top + y);
    m_bubble->setGeometry(bubble);

    // 10. The toolbar row.
    const qreal bubbleHeight = bubble.height();
    const qreal barHeight = m_persistent ? 30 : 24;
    m_toolbarFrame = integral(answer ? 0 : w - toolbarWidth, m_persistent ? bubbleHeight + 16 : bubbleHeight,
                              toolbarWidth, barHeight);
    placeToolbar();

    // 11. The quote control follows its selection.
    if (m_quoteButton && !m_quoteButton->isHidden())
        positionQuoteControl();

    m_lastWidth = width;
    m_lastHeight = int(bubbleHeight + (m_persistent ? 46 : 24));
    m_layoutDirty = false;
    return m_lastHeight;
}

std::optional<QString> ChatMessageCard::selectedText() const
{
    if (!m_body)
        return std::nullopt;
    const QTextCursor cursor = m_body->textCursor();
    if (!cursor.hasSelection() || cursor.document() != m_document)
        return std::nullopt;
    if (cursor.selectionEnd() > m_document->characterCount() - 1)
        return std::nullopt;
    return cursor.selection().toPlainText();
}

void ChatMessageCard::dropLift()
{
    if (m_liftedBlockStart >= 0 && m_selectionStyle && m_document) {
        const QTextBlock block = m_document->findBlock(m_liftedBlockStart);
        if (block.isValid() && block.position() == m_liftedBlockStart) {
            const bool moving = m_movingSelection;
            m_movingSelection = true;
            QTextCursor(block).setBlockFormat(*m_selectionStyle);
            m_movingSelection = moving;
        }
    }
    if (m_liftedFrameStyle && m_document) {
        const bool moving = m_movingSelection;
        m_movingSelection = true;
        m_document->rootFrame()->setFrameFormat(*m_liftedFrameStyle);
        m_movingSelection = moving;
    }
    m_liftedFrameStyle.reset();
    m_selectionParagraph.reset();
    m_selectionStyle.reset();
    m_liftedBlockStart = -1;
}

void ChatMessageCard::selectionChanged()
{
    if (m_movingSelection)
        return;
    m_movingSelection = true;

    // 1. The target paragraph of the selection.
    std::optional<std::pair<int, int>> target;
    const QTextCursor cursor = m_body->textCursor();
    if (cursor.hasSelection() && !m_document->isEmpty()) {
        const int start = cursor.selectionStart();
        const int end = cursor.selectionEnd();
        const QTextBlock first = m_document->findBlock(start);
        const QTextBlock last = m_document->findBlock(std::max(start, end - 1));
        const int from = first.position();
        const int to = std::min(last.position() + last.length(), m_document->characterCount() - 1);
        if (start == from) {
            target = std::make_pair(from, to);
        } else {
            QTextCursor paragraph(m_document);
            paragraph.setPosition(from);
            paragraph.setPosition(to, QTextCursor::KeepAnchor);
            if (cursor.selection().toPlainText() == paragraph.selection().toPlainText().trimmed())
                target = std::make_pair(from, to);
        }
    }

    // 2. Lift the target's first paragraph, putting the previous one back exactly as it was.
    // Only that one paragraph is touched: the others keep their own list, tab and quote styles.
    if (target != m_selectionParagraph) {
        dropLift();
        m_selectionParagraph = target;
        if (target && target->second - target->first >= 1) {
            const QTextBlock block = m_document->findBlock(target->first);
            const QTextBlockFormat style = block.isValid() ? block.blockFormat() : QTextBlockFormat();
            m_selectionStyle = style;
            m_liftedBlockStart = block.position();
            // Qt overlaps a paragraph's top margin with the previous one's bottom margin, and lays the
            // first paragraph of a document at its top whatever its margin: the lift comes on top
            // of the spacing after the previous paragraph, and for the first one the document's
            // own top margin makes the room.
            const QTextBlock previous = block.previous();
            QTextBlockFormat lifted = style;
            lifted.setTopMargin(lift + (previous.isValid() ? previous.blockFormat().bottomMargin() : 0));
            QTextCursor(block).setBlockFormat(lifted);
            if (!previous.isValid()) {
                QTextFrame *root = m_document->rootFrame();
                m_liftedFrameStyle = root->frameFormat();
                QTextFrameFormat raised = *m_liftedFrameStyle;
                raised.setTopMargin(lift);
                root->setFrameFormat(raised);
            }
        }
        m_layoutDirty = true;
        // Reported on the next turn: the text view is still inside its own event handling and
        // would not survive an owner that releases the card at once.
        QMetaObject::invokeMethod(this, [this] { run(m_resize); }, Qt::QueuedConnection);
    }

    // 3. The quote control shows exactly while text is selected.
    const bool shown = selectedText().has_value();
    if (shown)
        ensureQuoteButton();
    if (m_quoteButton)
        m_quoteButton->setVisible(shown);
    if (shown) {
        m_quoteButton->raise();
        positionQuoteControl();
    }
    m_movingSelection = false;
    if (onSelectionChanged)
        QMetaObject::invokeMethod(
            this,
            [this, shown] {
                const std::function<void(bool)> callback = onSelectionChanged;
                if (callback)
                    callback(shown);
            },
            Qt::QueuedConnection);
}

void ChatMessageCard::positionQuoteControl()
{
    if (!m_body || !m_quoteButton)
        return;
    const QTextCursor cursor = m_body->textCursor();
    if (!m_document || !m_document->documentLayout() || !cursor.hasSelection())
        return;
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QAbstractTextDocumentLayout *layout = m_document->documentLayout();
    QRectF bounds;
    for (QTextBlock block = m_document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        const QTextLayout *lines = block.layout();
        if (!lines)
            continue;
        const QPointF origin = layout->blockBoundingRect(block).topLeft();
        const int from = std::max(start - block.position(), 0);
        const int to = std::min(end - block.position(), block.length() - 1);
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const int lineStart = line.textStart();
            const int lineEnd = lineStart + line.textLength();
            const int a = std::max(from, lineStart);
            const int b = std::min(to, lineEnd);
            if (a > b || (a == b && !(from == to)))
                continue;
            const qreal x1 = line.cursorToX(a);
            const qreal x2 = line.cursorToX(b);
            const QRectF piece(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height());
            bounds = bounds.isNull() ? piece.translated(origin) : bounds.united(piece.translated(origin));
        }
    }
    if (bounds.isNull())
        return;
    const QPointF inCard = QPointF(m_body->viewport()->mapTo(this, QPoint(0, 0))) + bounds.topLeft();
    m_quoteButton->setGeometry(integral(std::max<qreal>(inCard.x(), 0), std::max<qreal>(inCard.y() - 26, 0), 59, 24));
}

void ChatMessageCard::hoverChanged(bool hovered)
{
    m_hovered = hovered;
    updateToolbarVisibility();
}
