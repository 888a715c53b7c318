#include "richtext/ChatBodyText.h"

#include "richtext/ChatRichText.h"
#include "ui/VeltoUI.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

namespace {

// The vertical extent of the glyphs of a range inside one block.
QRectF rangeRect(const QTextBlock &block, int from, int to)
{
    const QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return {};
    const QTextLine first = layout->lineForTextPosition(from - block.position());
    const QTextLine last = layout->lineForTextPosition(std::max(from, to - 1) - block.position());
    if (!first.isValid() || !last.isValid())
        return {};
    const qreal top = layout->position().y() + first.y();
    const qreal bottom = layout->position().y() + last.y() + last.height();
    return QRectF(0, top, 1, bottom - top);
}

// Calls `visit(from, to)` for every maximal range of the block whose characters carry `property`.
template<typename Visit>
void forEachRun(const QTextBlock &block, int property, Visit visit)
{
    int start = -1;
    int end = -1;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.charFormat().boolProperty(property)) {
            if (start < 0 || fragment.position() != end)
                start = start < 0 ? fragment.position() : start;
            end = fragment.position() + fragment.length();
        } else if (start >= 0) {
            visit(start, end);
            start = -1;
        }
    }
    if (start >= 0)
        visit(start, end);
}

bool carries(const QTextBlock &block, int property)
{
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().boolProperty(property))
            return true;
    return false;
}

} // namespace

ChatBodyText::ChatBodyText(QWidget *parent) : QTextBrowser(parent)
{
    setReadOnly(true);
    // Read-only text shows its selection but no caret, also while it selects by keyboard.
    setCursorWidth(0);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    applyColors();
    connect(Appearance::instance(), &Appearance::changed, this, &ChatBodyText::applyColors);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl &url) {
        if (isOpenable(url))
            QDesktopServices::openUrl(url);
    });
}

QVariant ChatBodyText::loadResource(int, const QUrl &) { return {}; }

void ChatBodyText::applyColors()
{
    // The document's runs carry their own colours; Qt paints list markers in the palette's text.
    QPalette palette = this->palette();
    const QColor ink = VeltoUI::ink().resolve(this);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Text, ink);
    setPalette(palette);
}

void ChatBodyText::changeEvent(QEvent *event)
{
    QTextBrowser::changeEvent(event);
    // A new parent may carry another appearance.
    if (event->type() == QEvent::ParentChange)
        applyColors();
}

bool ChatBodyText::isOpenable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void ChatBodyText::paintEvent(QPaintEvent *event)
{
    QTextDocument *doc = document();
    QAbstractTextDocumentLayout *layout = doc ? doc->documentLayout() : nullptr;
    if (layout && !doc->isEmpty()) {
        const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
        const QRectF dirty = QRectF(event->rect()).translated(offset);
        const int badge = ChatRichText::numberedBadge();
        const int bar = ChatRichText::quoteBar();

        // The first block that reaches into the dirty rectangle (block tops only grow).
        int lo = 0;
        int hi = doc->blockCount() - 1;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (layout->blockBoundingRect(doc->findBlockByNumber(mid)).bottom() < dirty.top())
                lo = mid + 1;
            else
                hi = mid;
        }
        QTextBlock block = doc->findBlockByNumber(lo);
        // Quote bars merge across blocks: start at the head of a quote that reaches in from above.
        while (block.previous().isValid() && carries(block.previous(), bar))
            block = block.previous();

        QList<QRectF> plates;
        QList<QRectF> bars;
        bool pastDirty = false;
        for (; block.isValid(); block = block.next()) {
            const bool quoted = carries(block, bar);
            if (pastDirty && !quoted)
                break;
            if (layout->blockBoundingRect(block).top() > dirty.bottom())
                pastDirty = true;
            forEachRun(block, badge, [&](int from, int to) {
                const QRectF r = rangeRect(block, from, to);
                if (!r.isNull())
                    plates.append(QRectF(0, r.center().y() - 10, 22, 20));
            });
            forEachRun(block, bar, [&](int from, int to) {
                const QRectF r = rangeRect(block, from, to);
                if (r.isNull())
                    return;
                const QRectF next(0, r.top() + 1, 3, std::max<qreal>(r.height() - 2, 2));
                if (!bars.isEmpty() && next.top() - bars.last().bottom() < 9)
                    bars.last() = bars.last().united(next);
                else
                    bars.append(next);
            });
        }

        if (!plates.isEmpty() || !bars.isEmpty()) {
            QPainter painter(viewport());
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setClipRect(event->rect());
            painter.translate(-offset);
            painter.setPen(Qt::NoPen);
            painter.setBrush(VeltoUI::paper().resolve(this));
            for (const QRectF &r : plates)
                if (r.intersects(dirty))
                    painter.drawRoundedRect(r, 5, 5);
            painter.setBrush(VeltoUI::lilac().resolve(this));
            for (const QRectF &r : bars)
                if (r.intersects(dirty))
                    painter.drawRoundedRect(r, 1.5, 1.5);
        }
    }
    QTextBrowser::paintEvent(event);
}
