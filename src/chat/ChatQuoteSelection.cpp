#include "chat/ChatQuoteSelection.h"

#include "richtext/ChatBodyText.h"
#include "ui/Rounding.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoUI.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>

using namespace Qt::StringLiterals;

namespace {

// How far a wholly selected paragraph moves down: the control's height and a little air.
constexpr qreal lift = 31;

} // namespace

ChatQuoteSelection::ChatQuoteSelection(QWidget *card) : QObject(card), m_card(card) {}

void ChatQuoteSelection::attach(ChatBodyText *body)
{
    m_body = body;
    connect(m_body, &QTextEdit::selectionChanged, this, &ChatQuoteSelection::followSelection);
}

VeltoButton *ChatQuoteSelection::ensureControl()
{
    if (m_control)
        return m_control;
    m_control = VeltoUI::button(u"引用"_s, u"quote.opening"_s, {});
    m_control->setParent(m_card);
    VeltoUI::style(m_control, VeltoUI::ink(), 7);
    m_control->setContentTint(VeltoUI::paper());
    m_control->setIcon(VeltoUI::icon(u"quote.opening"_s, 12, VeltoUI::paper()));
    m_control->setIconSize(QSize(12, 12));
    m_control->setText(u" 引用"_s);
    m_control->setFont(VeltoUI::font(12));
    m_control->setAccessibleName(u"引用"_s);
    m_control->hide();
    m_control->raise();
    connect(m_control, &VeltoButton::clicked, this, &ChatQuoteSelection::quote);
    Q_EMIT controlMade();
    return m_control;
}

bool ChatQuoteSelection::controlShown() const { return m_control && !m_control->isHidden(); }

void ChatQuoteSelection::hideControl()
{
    if (controlShown())
        m_control->hide();
}

void ChatQuoteSelection::raiseControl()
{
    if (m_control)
        m_control->raise();
}

void ChatQuoteSelection::quote()
{
    const std::optional<QString> text = selectedText();
    if (!text)
        return;
    m_control->hide();
    Q_EMIT quoteRequested(*text);
}

std::optional<QString> ChatQuoteSelection::selectedText() const
{
    if (!m_body)
        return std::nullopt;
    const QTextCursor cursor = m_body->textCursor();
    if (!cursor.hasSelection() || cursor.selectionEnd() > m_body->document()->characterCount() - 1)
        return std::nullopt;
    return cursor.selection().toPlainText();
}

void ChatQuoteSelection::dropLift()
{
    QTextDocument *document = m_body ? m_body->document() : nullptr;
    if (m_liftedBlockStart >= 0 && m_style && document) {
        const QTextBlock block = document->findBlock(m_liftedBlockStart);
        if (block.isValid() && block.position() == m_liftedBlockStart)
            quietly([&] { QTextCursor(block).setBlockFormat(*m_style); });
    }
    if (m_liftedFrameStyle && document)
        quietly([&] { document->rootFrame()->setFrameFormat(*m_liftedFrameStyle); });
    m_liftedFrameStyle.reset();
    m_paragraph.reset();
    m_style.reset();
    m_liftedBlockStart = -1;
}

void ChatQuoteSelection::followSelection()
{
    if (m_moving)
        return;
    m_moving = true;
    QTextDocument *document = m_body->document();

    // 1. The target paragraph of the selection.
    std::optional<std::pair<int, int>> target;
    const QTextCursor cursor = m_body->textCursor();
    if (cursor.hasSelection() && !document->isEmpty()) {
        const int start = cursor.selectionStart();
        const int end = cursor.selectionEnd();
        const QTextBlock first = document->findBlock(start);
        const QTextBlock last = document->findBlock(std::max(start, end - 1));
        const int from = first.position();
        const int to = std::min(last.position() + last.length(), document->characterCount() - 1);
        if (start == from) {
            target = std::make_pair(from, to);
        } else {
            QTextCursor paragraph(document);
            paragraph.setPosition(from);
            paragraph.setPosition(to, QTextCursor::KeepAnchor);
            if (cursor.selection().toPlainText() == paragraph.selection().toPlainText().trimmed())
                target = std::make_pair(from, to);
        }
    }

    // 2. Lift the target's first paragraph, putting the previous one back exactly as it was.
    // Only that one paragraph is touched: the others keep their own list, tab and quote styles.
    if (target != m_paragraph) {
        dropLift();
        m_paragraph = target;
        if (target && target->second - target->first >= 1) {
            const QTextBlock block = document->findBlock(target->first);
            const QTextBlockFormat style = block.isValid() ? block.blockFormat() : QTextBlockFormat();
            m_style = style;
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
                QTextFrame *root = document->rootFrame();
                m_liftedFrameStyle = root->frameFormat();
                QTextFrameFormat raised = *m_liftedFrameStyle;
                raised.setTopMargin(lift);
                root->setFrameFormat(raised);
            }
        }
        Q_EMIT liftChanged();
    }

    // 3. The control shows exactly while text is selected.
    const bool shown = selectedText().has_value();
    if (shown)
        ensureControl();
    if (m_control)
        m_control->setVisible(shown);
    if (shown) {
        m_control->raise();
        positionControl();
    }
    m_moving = false;
    Q_EMIT selectionChanged(shown);
}

void ChatQuoteSelection::positionControl()
{
    if (!m_body || !m_control)
        return;
    QTextDocument *document = m_body->document();
    const QTextCursor cursor = m_body->textCursor();
    if (!document || !document->documentLayout() || !cursor.hasSelection())
        return;
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    QRectF bounds;
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end;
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
    const QPointF inCard = QPointF(m_body->viewport()->mapTo(m_card, QPoint(0, 0))) + bounds.topLeft();
    m_control->setGeometry(
        Rounding::outward(std::max<qreal>(inCard.x(), 0), std::max<qreal>(inCard.y() - 26, 0), 59, 24));
}
