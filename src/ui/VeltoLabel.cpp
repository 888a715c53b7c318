#include "ui/VeltoLabel.h"

#include "model/TextRules.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

using namespace Qt::StringLiterals;

VeltoLabel::VeltoLabel(const QString &text, QWidget *parent)
    : QWidget(parent), m_text(text), m_color(VeltoUI::ink())
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFont(VeltoUI::font(13));
    setAccessibleName(text);
}

void VeltoLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Assistive tools get the full text even when the drawn text is elided.
    setAccessibleName(text);
    textGeometryChanged();
}

void VeltoLabel::setColor(const VeltoUI::Color &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void VeltoLabel::setAlignment(Qt::Alignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    update();
}

void VeltoLabel::setMaximumLines(int lines)
{
    // At least one line, since layoutLines() uses m_maximumLines - 1 as the index of the last
    // line.
    lines = std::max(lines, 1);
    if (lines == m_maximumLines)
        return;
    m_maximumLines = lines;
    textGeometryChanged();
}

void VeltoLabel::textGeometryChanged()
{
    m_cachedWidth = -1;
    m_cachedHint.reset();
    updateGeometry();
    update();
}

QString VeltoLabel::singleLineText() const
{
    // Leading blank space is dropped, so the text itself comes into view; every run of line breaks
    // reads as one space and a tab as a space.
    QString line;
    line.reserve(m_text.size());
    qsizetype i = 0;
    while (i < m_text.size() && m_text.at(i).isSpace())
        ++i;
    for (; i < m_text.size(); ++i) {
        const QChar c = m_text.at(i);
        if (TextRules::isNewline(c)) {
            if (line.isEmpty() || !TextRules::isNewline(m_text.at(i - 1)))
                line += u' ';
        } else {
            line += c == u'\t' ? QChar(u' ') : c;
        }
    }
    return line;
}

QStringList VeltoLabel::layoutLines(int width) const
{
    if (width == m_cachedWidth)
        return m_cachedLines;
    const QFontMetricsF metrics(font());
    QStringList lines;
    bool elided = false;
    if (m_maximumLines == 1) {
        const QString whole = singleLineText();
        // A text within its natural width is shown whole without measuring it again.
        if (sizeHint().width() <= width) {
            lines.append(whole);
        } else {
            lines.append(metrics.elidedText(whole, Qt::ElideRight, width));
            elided = lines.back() != whole;
        }
    } else {
        QString text = m_text;
        text.replace(u'\n', QChar::LineSeparator);
        QTextLayout layout(text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            if (lines.size() == m_maximumLines - 1) {
                // The last line shows everything left, elided.
                QString rest = text.mid(line.textStart());
                for (QChar &c : rest) {
                    if (c == QChar::LineSeparator)
                        c = u' ';
                }
                lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
                elided = lines.back() != rest;
                break;
            }
            QString piece = text.mid(line.textStart(), line.textLength());
            while (!piece.isEmpty() && (piece.back().isSpace() || piece.back() == QChar::LineSeparator))
                piece.chop(1);
            lines.append(piece);
        }
        layout.endLayout();
        if (lines.isEmpty())
            lines.append(QString());
    }
    m_cachedWidth = width;
    m_cachedLines = lines;
    m_cachedElided = elided;
    return lines;
}

QStringList VeltoLabel::displayedLines() const
{
    return layoutLines(width());
}

bool VeltoLabel::isElided() const
{
    // Called for its side effect: it brings m_cachedElided up to date for the current width.
    layoutLines(width());
    return m_cachedElided;
}

QSize VeltoLabel::sizeHint() const
{
    if (m_cachedHint)
        return *m_cachedHint;
    const QFontMetricsF metrics(font());
    const qreal lineHeight = metrics.height();
    int lines = 1;
    if (m_maximumLines > 1)
        lines = std::min<int>(m_maximumLines, int(m_text.count(u'\n')) + 1);
    qreal width = 0;
    if (m_maximumLines == 1) {
        width = metrics.horizontalAdvance(singleLineText());
    } else {
        for (const QString &line : m_text.split(u'\n'))
            width = std::max(width, metrics.horizontalAdvance(line));
    }
    m_cachedHint = QSize(int(std::ceil(width)), int(std::ceil(lineHeight * lines)));
    return *m_cachedHint;
}

QSize VeltoLabel::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void VeltoLabel::paintEvent(QPaintEvent *)
{
    const QStringList lines = displayedLines();
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color.resolve(this));
    const QFontMetricsF metrics(font());
    const qreal lineHeight = metrics.height();
    const qreal blockHeight = lineHeight * lines.size();
    qreal y = 0;
    if (m_alignment & Qt::AlignVCenter)
        y = (height() - blockHeight) / 2;
    else if (m_alignment & Qt::AlignBottom)
        y = height() - blockHeight;
    const Qt::Alignment horizontal = m_alignment & Qt::AlignHorizontal_Mask;
    for (const QString &line : lines) {
        painter.drawText(QRectF(0, y, width(), lineHeight), int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine),
                         line);
        y += lineHeight;
    }
}

void VeltoLabel::changeEvent(QEvent *event)
{
    // Cached lines were measured with the old font.
    if (event->type() == QEvent::FontChange)
        textGeometryChanged();
    QWidget::changeEvent(event);
}
