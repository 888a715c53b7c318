#include "richtext/RichTextStyles.h"

#include "richtext/ChatRichText.h"
#include "ui/VeltoUI.h"

#include <QFontDatabase>
#include <QTextOption>
#include <memory>

using namespace Qt::StringLiterals;
using ChatRichText::numberedBadge;
using ChatRichText::quoteBar;

namespace {

bool hasItalicFace(const QString &family)
{
    static QHash<QString, bool> known;
    const auto found = known.constFind(family);
    if (found != known.constEnd())
        return *found;
    bool italic = false;
    for (const QString &style : QFontDatabase::styles(family))
        if (style.contains("italic"_L1, Qt::CaseInsensitive) || style.contains("oblique"_L1, Qt::CaseInsensitive))
            italic = true;
    known.insert(family, italic);
    return italic;
}

// The italic variant of a font, or the font itself when its family has no italic face.
QFont italicOf(QFont font)
{
    if (hasItalicFace(font.family()))
        font.setItalic(true);
    return font;
}

QFont systemMono(int size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(size);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

RichTextStyles::RichTextStyles(Appearance::Mode mode)
    : ink(VeltoUI::ink().resolve(mode)), muted(VeltoUI::muted().resolve(mode)), accent(VeltoUI::accent().resolve(mode)),
      paper(VeltoUI::paper().resolve(mode)), body(VeltoUI::font(13, QFont::Normal)), mono(systemMono(13)),
      headingLarge(VeltoUI::font(18, QFont::DemiBold)), headingSmall(VeltoUI::font(15, QFont::DemiBold)),
      quoteLead(VeltoUI::font(14, QFont::Medium)), quoteFollow(VeltoUI::font(11, QFont::Normal)), m_mode(mode)
{
    base.setFont(body);
    base.setForeground(ink);
    code.setFont(mono);
    code.setForeground(ink);
    code.setBackground(paper);
    badge.setFont(VeltoUI::monoFont(11, QFont::Medium));
    badge.setForeground(accent);
    badge.setProperty(numberedBadge(), true);
    for (int gap = 0; gap < 2; ++gap) {
        plainBlock[gap] = baseBlock;
        plainBlock[gap].setTopMargin(gap ? 9 : 1);
        quoteBlock[gap] = plainBlock[gap];
        quoteBlock[gap].setLeftMargin(11);
        numberedBlock[gap] = plainBlock[gap];
        numberedBlock[gap].setTabPositions({QTextOption::Tab(30, QTextOption::LeftTab)});
        numberedBlock[gap].setLeftMargin(30);
        numberedBlock[gap].setTextIndent(-30);
        continuationBlock[gap] = plainBlock[gap];
        continuationBlock[gap].setLeftMargin(30);
    }
}

const QTextCharFormat &RichTextStyles::spanFormat(LineKind kind, const RichTextInline::Span &span) const
{
    const int key = int(kind) << 4 | int(span.code) | int(span.strong) << 1 | int(span.emphasis) << 2
                    | int(span.struck) << 3;
    if (span.href.isEmpty())
        return styleFormat(key, kind, span);
    const std::pair<int, QString> linkKey(key, span.href);
    auto found = m_linkFormats.constFind(linkKey);
    if (found != m_linkFormats.constEnd())
        return *found;
    if (m_linkFormats.size() >= 256)
        m_linkFormats.clear();
    QTextCharFormat format = styleFormat(key, kind, span);
    if (RichTextInline::linkable(span.href)) {
        format.setAnchor(true);
        format.setAnchorHref(span.href);
        format.setFontUnderline(true);
    }
    return *m_linkFormats.insert(linkKey, format);
}

const QTextCharFormat &RichTextStyles::styleFormat(int key, LineKind kind, const RichTextInline::Span &span) const
{
    auto found = m_spanFormats.find(key);
    if (found != m_spanFormats.end())
        return *found;
    QFont font = span.code ? mono : lineFont(kind);
    if (span.strong)
        font = VeltoUI::font(std::max(font.pixelSize(), 14), QFont::DemiBold);
    if (span.emphasis)
        font = italicOf(font);
    QTextCharFormat format;
    format.setFont(font);
    format.setForeground(kind == LineKind::QuoteFollow ? muted : ink);
    if (span.struck)
        format.setFontStrikeOut(true);
    if (kind == LineKind::QuoteLead || kind == LineKind::QuoteFollow)
        format.setProperty(quoteBar(), true);
    return *m_spanFormats.insert(key, format);
}

const QFont &RichTextStyles::lineFont(LineKind kind) const
{
    switch (kind) {
    case LineKind::HeadingLarge: return headingLarge;
    case LineKind::HeadingSmall: return headingSmall;
    case LineKind::QuoteLead: return quoteLead;
    case LineKind::QuoteFollow: return quoteFollow;
    case LineKind::Body: break;
    }
    return body;
}

const RichTextStyles &RichTextStyles::current()
{
    // The colours are the kit's light or dark values, so the appearance decides them.
    static std::unique_ptr<RichTextStyles> cached;
    const Appearance::Mode mode = Appearance::current();
    if (!cached || cached->m_mode != mode)
        cached = std::make_unique<RichTextStyles>(mode);
    return *cached;
}
