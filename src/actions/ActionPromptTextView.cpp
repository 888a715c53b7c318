/*
 * Adds a placeholder to QTextEdit by painting over the viewport after the normal painting. The
 * position is derived from the document's root frame and first line, so the placeholder follows
 * the margins and line height that the owner sets.
 */
#include "actions/ActionPromptTextView.h"

#include "ui/VeltoUI.h"

#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

ActionPromptTextView::ActionPromptTextView(QWidget *parent) : QTextEdit(parent) {}

void ActionPromptTextView::setPlaceholder(const QString &placeholder)
{
    m_placeholder = placeholder;
    // The text is painted on the viewport, so that is the widget to refresh.
    viewport()->update();
}

// With a left margin of 12, a top margin of 9 and no padding, border or scrolling this gives (12,
// 9); scrolled down by 5 it gives (12, 4).
QPoint ActionPromptTextView::placeholderOrigin() const
{
    const QTextFrameFormat frame = document()->rootFrame()->frameFormat();
    return {qRound(frame.leftMargin() + frame.padding() + frame.border()) - horizontalScrollBar()->value(),
            qRound(frame.topMargin() + frame.padding() + frame.border()) - verticalScrollBar()->value()};
}

void ActionPromptTextView::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    if (m_placeholder.isEmpty() || !document()->isEmpty())
        return;
    QPainter painter(viewport());
    const QFont shown = font();
    painter.setFont(shown);
    painter.setPen(VeltoUI::muted().resolve(this));
    const QPoint origin = placeholderOrigin();
    // The first line sits where typed text would: the block's own line height decides the
    // baseline, as it does for the text.
    const QTextBlock first = document()->firstBlock();
    qreal lineTop = 0;
    // A block that has not been laid out yet has no lines; the offset then stays 0.
    if (const QTextLayout *layout = first.layout(); layout && layout->lineCount() > 0)
        lineTop = layout->lineAt(0).y();
    // The left origin is taken off both sides: a viewport 300 wide with origin 12 wraps the
    // placeholder at 276.
    const QRect area(origin.x(), origin.y() + qRound(lineTop), viewport()->width() - 2 * origin.x(),
                     viewport()->height() - origin.y());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_placeholder);
}
