#include "chat/ChatComposer.h"

#include "chat/ChatEditor.h"
#include "chat/ChatPhotoStrip.h"
#include "chat/ChatShadow.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"
#include "ui/VeltoUI.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// A paste records this as the draft's source; textDidChange() drops it when no text and no
// attachment is left.
const QString clipboardSource = u"剪贴板"_s;

// A text of more characters than this cannot fit the one-row line: its width is only checked
// against the line, never measured whole.
constexpr qsizetype measuredWholeUpTo = 1000;

// The editor's text as the draft holds it: line breaks of either kind become "\n", and unlike
// toPlainText() no-break spaces stay what they are, so an applied draft compares equal to it.
QString textOf(const QTextDocument *document)
{
    QString text = document->toRawText();
    for (QChar &c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    }
    return text;
}

QList<QUuid> idsOf(const QList<MessageAttachment> &attachments)
{
    QList<QUuid> ids;
    ids.reserve(attachments.size());
    for (const MessageAttachment &attachment : attachments)
        ids.append(attachment.id);
    return ids;
}

VeltoButton *glyphButton(const QString &symbol, const QString &tip, std::function<void()> action)
{
    VeltoButton *button = VeltoUI::button(QString(), symbol, std::move(action));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

} // namespace

ChatComposer::ChatComposer(QWidget *parent) : ChatFlippedView(parent)
{
    m_editor = new ChatEditor;
    m_hint = new VeltoLabel(u"/ 继续提问…"_s);
    m_hint->setFont(VeltoUI::font(14, QFont::Normal));
    m_hint->setColor(VeltoUI::muted());
    m_quoteText = new VeltoLabel;
    m_quoteText->setFont(VeltoUI::font(12, QFont::Normal));
    m_quoteText->setColor(VeltoUI::muted());

    // The handlers hold a guarded pointer, so one that runs after the composer is gone does
    // nothing.
    const QPointer<ChatComposer> self(this);
    // The flag tells the owner which menu is wanted: false for attachments, true for the model
    // settings.
    m_plus = glyphButton(u"plus"_s, u"附加图片或截图"_s, [self] {
        ChatComposer *composer = self.data();
        if (composer && composer->onMenu)
            composer->onMenu(false, composer->m_plus);
    });
    m_settings = glyphButton(u"slider.horizontal.2.square"_s, u"模型与推理设置"_s, [self] {
        ChatComposer *composer = self.data();
        if (composer && composer->onMenu)
            composer->onMenu(true, composer->m_settings);
    });
    // Shared by the send button and the editor. It passes no state, so stopping, resuming and
    // sending arrive at the owner as the same call.
    const auto submit = [self] {
        ChatComposer *composer = self.data();
        if (composer && composer->onSubmit)
            composer->onSubmit();
    };
    m_send = glyphButton(u"arrow.up"_s, u"发送"_s, submit);
    m_quoteRemove = glyphButton(u"xmark"_s, u"移除引用"_s, [self] {
        ChatComposer *composer = self.data();
        if (!composer)
            return;
        MessageDraft next = composer->m_draft;
        next.quote.reset();
        composer->change(next);
    });

    m_editor->submit = submit;
    m_editor->pasted = [self] {
        // The text change that follows the paste reports the draft.
        if (ChatComposer *composer = self.data())
            composer->m_draft.source = clipboardSource;
    };
    m_editor->pasteImages = [self](QList<MessageAttachment> images) {
        ChatComposer *composer = self.data();
        if (!composer)
            return;
        // Edit a copy, not m_draft: apply() compares the new attachments with the old ones, and
        // after a change in place they would be equal and the strip would stay as it was.
        MessageDraft next = composer->m_draft;
        next.attachments.append(images);
        next.source = clipboardSource;
        composer->change(next);
    };
    connect(m_editor, &QPlainTextEdit::textChanged, this, &ChatComposer::textDidChange);

    // Children from the bottom up: plus, settings, editor, hint, send, quote line, quote remove.
    for (QWidget *child : std::initializer_list<QWidget *>{m_plus, m_settings, m_editor, m_hint, m_send,
                                                             m_quoteText, m_quoteRemove})
        child->setParent(this);
    // The placeholder takes no clicks; presses on it reach the editor (see mousePressEvent).
    m_hint->setEnabled(false);
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);

    VeltoUI::style(this, VeltoUI::surface(), 22, VeltoUI::line());
    // y grows downwards here: the shadow falls 1.5 below the panel.
    m_shadow = ChatShadow::attach(this, VeltoUI::shadow(), 22, 7, QPointF(0, 1.5));

    apply(m_draft, false, false);
}

ChatComposer::~ChatComposer()
{
    delete m_shadow.data();
}

void ChatComposer::apply(const MessageDraft &draft, bool generating, bool resumable)
{
    const bool sameAttachments = idsOf(draft.attachments) == idsOf(m_draft.attachments);
    m_draft = draft;
    m_generating = generating;
    m_resumable = resumable;

    if (textOf(m_editor->document()) != draft.text) {
        // A programmatic replacement reports nothing.
        m_replacingText = true;
        m_editor->setPlainText(draft.text);
        // Typing goes on after the text put in, not before it (setPlainText leaves the caret at
        // the start).
        m_editor->moveCursor(QTextCursor::End);
        m_replacingText = false;
    }
    m_hint->setHidden(!draft.text.isEmpty());

    if (!sameAttachments || (!m_photoStrip && !draft.attachments.isEmpty()))
        rebuildPhotoStrip();

    if (draft.quote) {
        QString quote = *draft.quote;
        quote.replace(u'\n', u' ');
        m_quoteText->setText(u"│  "_s + quote);
        m_quoteText->show();
    } else {
        m_quoteText->setText(QString());
        m_quoteText->hide();
    }
    m_quoteRemove->setHidden(m_quoteText->isHidden());

    updateSend();
    scheduleLayout();
}

void ChatComposer::rebuildPhotoStrip()
{
    if (m_photoStrip) {
        // The strip may be the sender of the click that got here.
        m_photoStrip->hide();
        m_photoStrip->deleteLater();
        m_photoStrip = nullptr;
    }
    if (m_draft.attachments.isEmpty())
        return;
    const QPointer<ChatComposer> self(this);
    auto open = [self](int index) {
        ChatComposer *composer = self.data();
        if (composer && composer->onPreview)
            composer->onPreview(composer->m_draft.attachments, index);
    };
    auto remove = [self](int index) {
        ChatComposer *composer = self.data();
        // The draft may have changed by the time the strip reports, so the index is checked
        // against the current one.
        if (!composer || index < 0 || index >= composer->m_draft.attachments.size())
            return;
        MessageDraft next = composer->m_draft;
        next.attachments.removeAt(index);
        composer->change(next);
    };
    m_photoStrip = new ChatPhotoStrip(m_draft.attachments, thumbnailSide, VeltoUI::surface(), open, remove, this);
    m_photoStrip->raise();
    m_photoStrip->show();
}

void ChatComposer::change(const MessageDraft &draft)
{
    // onChange may delete the composer; self turns null then and onResize, a member, is not
    // touched.
    const QPointer<ChatComposer> self(this);
    apply(draft, m_generating, m_resumable);
    if (onChange)
        onChange(m_draft);
    if (self && onResize)
        onResize();
}

void ChatComposer::textDidChange()
{
    // Set while apply() replaces the text, so a draft from outside is not reported back as an
    // edit.
    if (m_replacingText)
        return;
    m_draft.text = textOf(m_editor->document());
    if (m_draft.text.isEmpty() && m_draft.attachments.isEmpty())
        m_draft.source.reset();
    m_hint->setHidden(!m_draft.text.isEmpty());
    updateSend();
    const QPointer<ChatComposer> self(this);
    if (onChange)
        onChange(m_draft);
    if (self && onResize)
        onResize();
}

void ChatComposer::updateSend()
{
    // The order is the rule: generating comes first, and resuming is offered just while the draft
    // has no content. With content the button sends, even if the answer could be resumed.
    SendState state = SendState::idle;
    if (m_generating)
        state = SendState::stop;
    else if (m_resumable && !m_draft.hasContent())
        state = SendState::resume;
    else if (m_draft.hasContent())
        state = SendState::send;
    // Runs on each edit, so the button is restyled just when its state changes.
    if (m_sendState == state)
        return;
    m_sendState = state;

    QString symbol = u"arrow.up"_s;
    QString tip = u"发送"_s;
    int size = 16;
    switch (state) {
    case SendState::stop:
        symbol = u"stop.fill"_s;
        tip = u"暂停回答"_s;
        size = 12;
        break;
    case SendState::resume:
        symbol = u"play.fill"_s;
        tip = u"继续回答"_s;
        size = 12;
        break;
    case SendState::send:
    case SendState::idle:
        break;
    }
    const bool enabled = state != SendState::idle;
    const VeltoUI::Color content = enabled ? VeltoUI::Color(QColor(Qt::white)) : VeltoUI::muted();
    m_send->setEnabled(enabled);
    m_send->setContentTint(content);
    m_send->setSymbol(symbol);
    // The state's own glyph size and colour replace the symbol's default image.
    m_send->setIcon(VeltoUI::icon(symbol, size, content));
    m_send->setIconSize(QSize(size, size));
    m_send->setToolTip(tip);
    m_send->setAccessibleName(tip);
    VeltoUI::style(m_send, enabled ? VeltoUI::accent() : VeltoUI::line(), 16);
}

qreal ChatComposer::singleLineWidth() const
{
    const QString &text = m_draft.text;
    const QFont font = m_editor->font();
    if (text.size() <= measuredWholeUpTo)
        return QFontMetricsF(font).horizontalAdvance(text);
    // Long text: lay out one line a little wider than any one-row line could be; when the text
    // overflows it, that line's width stands for the whole (it is wider than every limit).
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaking anywhere makes a long text without spaces wrap too; with word wrapping it would
    // stay on one line and not count as overflow.
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    const qreal probe = 1e5;
    line.setLineWidth(probe);
    // A first line holding fewer characters than the text means it wrapped, and 1e5 is returned.
    // Otherwise, as with 2000 characters of 8 pixels, 16000 in sum, the text is measured after
    // all.
    const bool overflows = line.textLength() < text.size();
    layout.endLayout();
    return overflows ? probe : QFontMetricsF(font).horizontalAdvance(text);
}

qreal ChatComposer::wrappedTextHeight(qreal width, qreal enough) const
{
    // Empty text has no lines to measure, not one empty line.
    if (m_editor->document()->isEmpty())
        return 0;
    const QFont font = m_editor->font();
    QTextOption option = m_editor->document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    qreal height = 0;
    for (QTextBlock block = m_editor->document()->begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(width);
            height += line.height();
            // Past what can be shown there is no need to measure on.
            if (height > enough)
                break;
        }
        layout.endLayout();
        if (height > enough)
            break;
    }
    return height;
}

// Besides returning the height it stores m_stacked and m_textHeight, which layoutChildren() reads,
// so both must work with the same width.
int ChatComposer::heightFor(qreal width)
{
    const bool hasStrip = !m_photoStrip.isNull();
    const bool hasQuote = m_draft.quote.has_value();
    // One row gives the text w - 138 in layoutChildren(); the limit of width - 142 switches to the
    // stacked form 4 pixels earlier.
    m_stacked = hasStrip || hasQuote || m_draft.text.contains(u'\n') || singleLineWidth() > width - 142;
    const qreal measured = wrappedTextHeight(std::max<qreal>(width - 28, 20), maximumTextHeight);
    // A measured 40.2 becomes 41 + 3 = 44 before the clamp, which also cuts a measurement that
    // stopped just past the maximum.
    m_textHeight = std::clamp(qCeil(measured) + 3, minimumTextHeight, maximumTextHeight);
    if (!m_stacked)
        return singleRowHeight;
    // With a text height of 44: 116 alone, 208 with the strip, 236 with the quote as well. 92 and
    // 28 match the steps y takes in layoutChildren() and must change with them.
    return m_textHeight + 60 + 12 + (hasStrip ? 92 : 0) + (hasQuote ? 28 : 0);
}

void ChatComposer::layoutChildren()
{
    const qreal w = width();
    const qreal h = height();
    // Stacked with a height of 116, the row starts at 70, 12 below the text that ends at 14 + 44 =
    // 58.
    const qreal rowY = m_stacked ? h - 46 : h - 43;
    m_plus->setGeometry(integral(11, rowY + 2, 27, 28));
    m_settings->setGeometry(integral(44, rowY + 2, 28, 28));
    m_send->setGeometry(integral(w - 43, rowY, 32, 32));

    qreal y = 14;
    if (m_photoStrip) {
        m_photoStrip->setGeometry(integral(14, 14, std::max<qreal>(w - 28, 0), thumbnailSide));
        y = 106;
    }
    if (m_draft.quote) {
        m_quoteText->setGeometry(integral(14, y, std::max<qreal>(w - 60, 0), 21));
        m_quoteRemove->setGeometry(integral(w - 40, y, 24, 22));
        y += 28;
    }
    // In one row the text starts 12 after the settings button (44 + 28 = 72) and ends at w - 54,
    // 11 before the send button.
    const QRectF area = m_stacked ? QRectF(14, y, w - 28, m_textHeight) : QRectF(84, (h - 20) * 0.5 + 1, w - 138, 21);
    m_editor->setGeometry(integral(area));
    m_hint->setGeometry(integral(area.x(), area.y() - 1, area.width(), 21));
}

void ChatComposer::mousePressEvent(QMouseEvent *event)
{
    // A press on the placeholder focuses the editor.
    if (!m_hint->isHidden() && m_hint->geometry().contains(event->position().toPoint())) {
        m_editor->setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    ChatFlippedView::mousePressEvent(event);
}
