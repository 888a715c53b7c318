#pragma once

#include "richtext/RichTextInline.h"
#include "ui/Appearance.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QTextBlockFormat>
#include <QTextCharFormat>

// The colours, fonts and formats of a rendered message for the application's appearance: the
// kit's body font and ink, the heading and quote faces, code and badge formats and the paragraph
// styles of the Markdown lines. Built once per appearance.
class RichTextStyles
{
public:
    // How a normal line's text is set.
    enum class LineKind { Body, HeadingLarge, HeadingSmall, QuoteLead, QuoteFollow };

    QColor ink;
    QColor muted;
    QColor accent;
    QColor paper;
    QFont body;
    QFont mono;
    QTextCharFormat base;
    QTextBlockFormat baseBlock;
    QTextCharFormat code;
    QTextCharFormat badge;
    QFont headingLarge;
    QFont headingSmall;
    QFont quoteLead;
    QFont quoteFollow;
    // Paragraph styles of normal lines, after a line ([0]) or after a blank line ([1]).
    QTextBlockFormat plainBlock[2];
    QTextBlockFormat quoteBlock[2];
    QTextBlockFormat numberedBlock[2];
    QTextBlockFormat continuationBlock[2];

    explicit RichTextStyles(Appearance::Mode mode);

    // The format of an inline span on a line of the kind, an anchor when its link is kept. Valid
    // until the next call.
    const QTextCharFormat &spanFormat(LineKind kind, const RichTextInline::Span &span) const;
    const QFont &lineFont(LineKind kind) const;

    // The styles for the application's appearance, built again only when a colour changes.
    static const RichTextStyles &current();

private:
    // The appearance the colours were resolved for.
    Appearance::Mode m_mode;
    mutable QHash<int, QTextCharFormat> m_spanFormats;

    const QTextCharFormat &styleFormat(int key, LineKind kind, const RichTextInline::Span &span) const;
    // Anchor formats by span format key and link, and links that are not kept (their spans take
    // the plain span format); bounded, as every answer brings its own links.
    mutable QHash<std::pair<int, QString>, QTextCharFormat> m_linkFormats;
};
