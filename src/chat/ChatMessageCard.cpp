#include "chat/ChatMessageCard.h"

#include "chat/ChatCardToolbar.h"
#include "chat/ChatFade.h"
#include "chat/ChatFoldButton.h"
#include "chat/ChatPhotoStrip.h"
#include "chat/ChatQuoteSelection.h"
#include "richtext/ChatBodyText.h"
#include "richtext/ChatRichText.h"
#include "ui/ActionIconView.h"
#include "ui/GlyphView.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"
#include "ui/VeltoUI.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QtMath>

#include <type_traits>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal userPad = 14;

// Runs a callback held by the card from a copy: the card may be gone once it returns.
template<typename... Args>
void run(const std::function<void(Args...)> &callback, std::type_identity_t<Args>... args)
{
    const std::function<void(Args...)> copy = callback;
    if (copy)
        copy(args...);
}

// The point moved onto the first line of the paragraph whose spacing before it lies under the
// point, as the platform's text views count that spacing to the paragraph's first line; absent
// when the point lies on text or below it. Qt finds the paragraph's start there instead.
std::optional<QPointF> ontoFirstLine(const QTextDocument *document, QPointF point)
{
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    const int position = layout->hitTest(point, Qt::FuzzyHit);
    if (position < 0)
        return std::nullopt;
    QTextBlock block = document->findBlock(position);
    for (int candidate = 0; candidate < 2 && block.isValid(); ++candidate, block = block.next()) {
        // Paragraphs of the document's own flow only, not the cells of a table.
        if (QTextCursor(block).currentFrame() != document->rootFrame())
            continue;
        const QRectF frame = layout->blockBoundingRect(block);
        const QTextBlock previous = block.previous();
        const qreal above = previous.isValid() ? layout->blockBoundingRect(previous).bottom() : 0;
        if (point.y() < above || point.y() >= frame.top() || !block.layout() || block.layout()->lineCount() == 0)
            continue;
        const QTextLine line = block.layout()->lineAt(0);
        return QPointF(point.x(), frame.top() + line.y() + line.height() / 2);
    }
    return std::nullopt;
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

    setUpQuoteSelection();
    renderBody();
    setUpLines();
    updateToolbarVisibility();
    connect(Appearance::instance(), &Appearance::changed, this, &ChatMessageCard::appearanceChanged);
    trackHover();
}

// Asking for the body makes it, even if the card was never shown. The getters below do the same
// for their parts, hence the const_cast.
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
    return m_toolbar->buttons();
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

VeltoButton *ChatMessageCard::quoteButton() const { return m_quote->ensureControl(); }

std::optional<std::pair<int, int>> ChatMessageCard::selectionParagraph() const { return m_quote->paragraph(); }

// The text widget waits for the first show. Until then position() measures the bare document, so a
// card can report its height without one.
void ChatMessageCard::showEvent(QShowEvent *event)
{
    ChatFlippedView::showEvent(event);
    ensureBody();
}

ChatMessageCard::~ChatMessageCard()
{
    // The body goes first with its document; no selection handler may run on a half-destroyed card.
    if (m_body)
        disconnect(m_body, nullptr, m_quote, nullptr);
}

bool ChatMessageCard::isAnswer() const { return m_message.role == MessageRole::assistant; }

void ChatMessageCard::setUpQuoteSelection()
{
    m_quote = new ChatQuoteSelection(this);
    connect(m_quote, &ChatQuoteSelection::controlMade, this, &ChatMessageCard::orderFocus);
    connect(m_quote, &ChatQuoteSelection::liftChanged, this, [this] {
        m_layoutDirty = true;
        // Reported on the next turn: the text view is still inside its own event handling and
        // would not survive an owner that releases the card at once.
        QMetaObject::invokeMethod(this, [this] { run(m_resize); }, Qt::QueuedConnection);
    });
    // Likewise on the next turn, so that the owner may release the card from it.
    connect(
        m_quote, &ChatQuoteSelection::selectionChanged, this, [this](bool shown) { run(onSelectionChanged, shown); },
        Qt::QueuedConnection);
    connect(m_quote, &ChatQuoteSelection::quoteRequested, this,
            [this](const QString &text) { run(m_quoteSelection, text); });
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
    // A click gives it the focus for selecting and copying; Tab passes it by, as it shows no caret.
    m_body->setFocusPolicy(Qt::ClickFocus);
    m_body->setLineWrapMode(QTextEdit::FixedPixelWidth);
    m_body->setAutoFillBackground(false);
    m_body->setContextMenuPolicy(Qt::DefaultContextMenu);
    applySelectionColors();
    // The body takes the document at the width it is laid out at, so nothing lays it out again.
    if (m_bodyWidth >= 0)
        m_body->setLineWrapColumnOrWidth(m_bodyWidth);
    m_document->setParent(m_body);
    m_body->setDocument(m_document);
    m_body->setCursorWidth(0); // the caret's width belongs to the document's layout
    m_quote->attach(m_body);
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
                          static_cast<QWidget *>(m_fold), static_cast<QWidget *>(m_quote->control()),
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
    // A drag that starts at a paragraph's beginning lifts that paragraph under the pointer (the
    // room for the quote control): the pointer, now in the lift, goes on selecting along the line
    // instead of falling back to the paragraph's start and losing the selection.
    if (event->type() == QEvent::MouseMove && m_body && watched == m_body->viewport() && !m_movingDrag) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The body never scrolls: its viewport's points are the document's.
        const std::optional<QPointF> onLine = (mouse->buttons() & Qt::LeftButton)
            ? ontoFirstLine(m_body->document(), mouse->position())
            : std::nullopt;
        if (onLine) {
            const QPointF shift = *onLine - mouse->position();
            QMouseEvent moved(QEvent::MouseMove, *onLine, mouse->scenePosition() + shift,
                              mouse->globalPosition() + shift, mouse->button(), mouse->buttons(),
                              mouse->modifiers(), mouse->pointingDevice());
            m_movingDrag = true;
            QCoreApplication::sendEvent(watched, &moved);
            m_movingDrag = false;
            return true;
        }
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
        // The strip lies inside the card: the card is there whenever a tile runs this.
        m_photos = new ChatPhotoStrip(
            m_message.attachments, 68, isAnswer() ? VeltoUI::surface() : VeltoUI::tint(),
            [this](int index) { run(m_preview, index); },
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
    m_expandButton = new ChatFoldButton(u"展开全文"_s, u"chevron.down"_s, {}, m_fold);
    connect(m_expandButton, &ChatFoldButton::clicked, this, [this] {
        m_expanded = !m_expanded;
        m_layoutDirty = true;
        run(m_resize);
    });
    m_fade->hide();
    m_fold->hide();
    orderFocus();
}

void ChatMessageCard::ensureToolbar()
{
    if (m_toolbar)
        return;
    m_toolbar = new ChatCardToolbar(isAnswer(), m_message.bookmarked, this);
    connect(m_toolbar, &ChatCardToolbar::speakRequested, this, [this] { run(m_speak); });
    connect(m_toolbar, &ChatCardToolbar::retryRequested, this, [this] { run(m_retry); });
    connect(m_toolbar, &ChatCardToolbar::bookmarkRequested, this, [this] { run(m_bookmark); });
    connect(m_toolbar, &ChatCardToolbar::copyRequested, this, [this] { run(m_copy); });
    placeToolbar();
    m_toolbar->setVisible(m_persistent || isHovered());
    m_quote->raiseControl();
    orderFocus();
}

void ChatMessageCard::placeToolbar()
{
    if (!m_toolbar || m_toolbarFrame.isNull())
        return;
    m_toolbar->setGeometry(m_toolbarFrame);
    m_toolbar->layoutNow(); // also while it is hidden, which defers its resize
}

void ChatMessageCard::applySelectionColors()
{
    if (!m_body)
        return;
    QPalette palette = m_body->palette();
    // The inactive group gets the same colours, so a selection looks the same when the window
    // loses focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, VeltoUI::tint().resolve(this));
        palette.setColor(group, QPalette::HighlightedText, VeltoUI::ink().resolve(this));
    }
    palette.setColor(QPalette::Base, Qt::transparent);
    m_body->setPalette(palette);
}

void ChatMessageCard::appearanceChanged()
{
    // The palette holds resolved colours, so it must be filled again on every change, even when
    // the text itself need not be rendered again.
    applySelectionColors();
    // Rendered text keeps the colours of its appearance: render again for the new one.
    if (Appearance::current() == m_renderedMode)
        return;
    renderBody();
    // Comes last, since the owner may release the card in response.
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
        quietly([this] { // the switch clears the selection; nothing is lifted
            m_body->setDocument(m_document);
            m_body->setCursorWidth(0); // the caret's width belongs to the document's layout
        });
    } else {
        m_document->setParent(this);
    }
    delete old;
    if (selection && std::max(selection->first, selection->second) < m_document->characterCount()) {
        QTextCursor cursor(m_document);
        cursor.setPosition(selection->first);
        cursor.setPosition(selection->second, QTextCursor::KeepAnchor);
        m_body->setTextCursor(cursor); // reported through the selection: lifted and quotable again
    } else {
        m_quote->hideControl();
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
    quietly([&] { ChatRichText::extend(*m_document, text); });
    m_naturalWidth.reset();
    m_layoutDirty = true;
}

// With a body and a new width, the body's wrap setting lays out the document. Otherwise the width
// goes to the document directly, which also covers the case where naturalBodyWidth() left it at -1
// while the wanted width is still the same.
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
        // A width of -1 turns wrapping off, so idealWidth() is that of the longest line. The
        // result is kept until the text or rendering changes.
        m_document->setTextWidth(-1);
        m_naturalWidth = m_document->idealWidth();
    }
    return *m_naturalWidth;
}

void ChatMessageCard::updateToolbarVisibility()
{
    const bool shown = m_persistent || isHovered();
    if (shown)
        ensureToolbar();
    if (m_toolbar)
        m_toolbar->setVisible(shown);
}

int ChatMessageCard::position(qreal width)
{
    if (!m_layoutDirty && width == m_lastWidth) {
        if (m_quote->controlShown())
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
    m_toolbarFrame = integral(answer ? 0 : w - ChatCardToolbar::rowWidth, m_persistent ? bubbleHeight + 16 : bubbleHeight,
                              ChatCardToolbar::rowWidth, barHeight);
    placeToolbar();

    // 11. The quote control follows its selection.
    if (m_quote->controlShown())
        positionQuoteControl();

    m_lastWidth = width;
    m_lastHeight = int(bubbleHeight + (m_persistent ? 46 : 24));
    m_layoutDirty = false;
    return m_lastHeight;
}

std::optional<QString> ChatMessageCard::selectedText() const { return m_quote->selectedText(); }

void ChatMessageCard::dropLift() { m_quote->dropLift(); }

void ChatMessageCard::quietly(const std::function<void()> &change) { m_quote->quietly(change); }

void ChatMessageCard::positionQuoteControl() { m_quote->positionControl(); }

void ChatMessageCard::hoverChanged(bool)
{
    updateToolbarVisibility();
}
