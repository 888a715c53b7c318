#include "chat/ChatRichText.h"

#include "ui/VeltoUI.h"

#include <QFontDatabase>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextOption>
#include <QUrl>
#include <QVariant>
#include <md4c.h>
#include <cstring>
#include <optional>

using namespace Qt::StringLiterals;

namespace ChatRichText {

namespace {

// Gives each name one id for the life of the process, counting up from UserProperty + 0x5600 in
// order of first use. A lookup result of 0 means a new name, as no id is 0.
int propertyFor(QStringView raw)
{
    static QHash<QString, int> ids;
    const QString key = raw.toString();
    if (const int known = ids.value(key, 0))
        return known;
    const int id = QTextFormat::UserProperty + 0x5600 + int(ids.size());
    ids.insert(key, id);
    return id;
}

// Text as it may enter a QTextCursor: "\r" and U+2029 would split the block, NUL is not text.
QString cleaned(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\r')
            continue;
        if (c == QChar::ParagraphSeparator)
            out += QChar::LineSeparator;
        else if (c == QChar::Null)
            out += QChar::ReplacementCharacter;
        else
            out += c;
    }
    return out;
}

bool needsCleaning(QStringView text)
{
    for (const QChar c : text)
        if (c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::Null)
            return true;
    return false;
}

void insert(QTextCursor &cursor, const QString &clean, const QTextCharFormat &format, int &length)
{
    if (clean.isEmpty())
        return;
    cursor.insertText(clean, format);
    length += int(clean.size());
}

void insert(QTextCursor &cursor, QStringView text, const QTextCharFormat &format, int &length)
{
    if (text.isEmpty())
        return;
    const QString clean = needsCleaning(text) ? cleaned(text) : text.toString();
    cursor.insertText(clean, format);
    length += int(clean.size());
}

QStringView trimmedSpacesTabs(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t'))
        ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t'))
        --e;
    return s.sliced(b, e - b);
}

bool isFence(QStringView line) { return trimmedSpacesTabs(line).startsWith(u"```"); }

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

QColor resolved(const VeltoUI::Color &color) { return color.resolve(static_cast<const QWidget *>(nullptr)); }

struct Span
{
    QString text;
    bool code = false;
    bool strong = false;
    bool emphasis = false;
    bool struck = false;
    QString href;

    bool sameStyle(const Span &o) const
    {
        return code == o.code && strong == o.strong && emphasis == o.emphasis && struck == o.struck && href == o.href;
    }
};

// How a normal line's text is set.
enum class LineKind { Body, HeadingLarge, HeadingSmall, QuoteLead, QuoteFollow };

// Colours and fonts of one render, built at the start of every call.
struct Styles
{
    QColor ink = resolved(VeltoUI::ink());
    QColor muted = resolved(VeltoUI::muted());
    QColor accent = resolved(VeltoUI::accent());
    QColor paper = resolved(VeltoUI::paper());
    QFont body = VeltoUI::font(13, QFont::Normal);
    QFont mono = systemMono(13);
    QTextCharFormat base;
    QTextBlockFormat baseBlock;
    QTextCharFormat code;
    QTextCharFormat badge;
    QFont headingLarge = VeltoUI::font(18, QFont::DemiBold);
    QFont headingSmall = VeltoUI::font(15, QFont::DemiBold);
    QFont quoteLead = VeltoUI::font(14, QFont::Medium);
    QFont quoteFollow = VeltoUI::font(11, QFont::Normal);
    mutable QHash<int, QTextCharFormat> spanFormats;
    // Paragraph styles of normal lines, after a line ([0]) or after a blank line ([1]).
    QTextBlockFormat plainBlock[2];
    QTextBlockFormat quoteBlock[2];
    QTextBlockFormat numberedBlock[2];
    QTextBlockFormat continuationBlock[2];

    // The format of an inline span (its link aside) on a line of the kind.
    const QTextCharFormat &spanFormat(LineKind kind, const Span &span) const
    {
        const int key = int(kind) << 4 | int(span.code) | int(span.strong) << 1 | int(span.emphasis) << 2
                        | int(span.struck) << 3;
        auto found = spanFormats.find(key);
        if (found != spanFormats.end())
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
        return *spanFormats.insert(key, format);
    }

    const QFont &lineFont(LineKind kind) const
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

    // The styles for the application's appearance, built again only when a colour changes.
    static const Styles &current()
    {
        static std::unique_ptr<Styles> cached;
        if (!cached || cached->ink != resolved(VeltoUI::ink()) || cached->muted != resolved(VeltoUI::muted())
            || cached->accent != resolved(VeltoUI::accent()) || cached->paper != resolved(VeltoUI::paper()))
            cached = std::make_unique<Styles>();
        return *cached;
    }

    Styles()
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
};

// ---- inline spans (md4c) ----


QString decodeEntity(QStringView entity)
{
    if (entity.startsWith(u"&#")) {
        const bool hex = entity.size() > 2 && (entity[2] == u'x' || entity[2] == u'X');
        bool ok = false;
        const QStringView digits = entity.sliced(hex ? 3 : 2).chopped(1);
        const uint code = digits.toUInt(&ok, hex ? 16 : 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString(QChar::ReplacementCharacter);
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    static QHash<QString, QString> named;
    const QString key = entity.toString();
    const auto found = named.constFind(key);
    if (found != named.constEnd())
        return *found;
    const QString decoded = QTextDocumentFragment::fromHtml(key).toRawText();
    named.insert(key, decoded);
    return decoded;
}

QString attributeText(const MD_ATTRIBUTE &attr)
{
    QString out;
    for (int i = 0; attr.substr_offsets[i] < attr.size; ++i) {
        const MD_OFFSET from = attr.substr_offsets[i];
        const MD_OFFSET to = attr.substr_offsets[i + 1];
        const QString piece = QString::fromUtf8(attr.text + from, qsizetype(to - from));
        switch (attr.substr_types[i]) {
        case MD_TEXT_ENTITY: out += decodeEntity(piece); break;
        case MD_TEXT_NULLCHAR: out += QChar::ReplacementCharacter; break;
        default: out += piece; break;
        }
    }
    return out;
}

// ASCII characters that take part in inline syntax.
bool isInlineSyntax(QChar c)
{
    switch (c.unicode()) {
    case u'\\': case u'`': case u'*': case u'_': case u'~': case u'[': case u']':
    case u'(': case u')': case u'!': case u'<': case u'>': case u'&': case u';':
        return true;
    default:
        return false;
    }
}

struct InlineParse
{
    QList<Span> spans;
    int code = 0;
    int strong = 0;
    int emphasis = 0;
    int struck = 0;
    QStringList links;
    int blocks = 0;
    bool failed = false;
    // Open spans of any type, images included.
    int depth = 0;
    // The input, to locate the normal text md4c hands out (which points into it).
    QByteArrayView input;
    // Output so far, the leading guard included.
    qsizetype outLength = 0;
    // Whether a syntax character was put out as text outside code, or is in a link destination.
    bool literalSyntax = false;
    // The last cut: input bytes and output characters before it.
    qsizetype cutInput = -1;
    qsizetype cutOutput = 0;

    // A space in normal text outside every span, with no syntax character put out as text before
    // it, ends a prefix whose spans later text cannot change: every construct before it is closed.
    static bool isCutBreaking(char c) { return isInlineSyntax(QLatin1Char(c)); }

    // Destinations and titles are no output, yet a backtick in one can later open a code span that
    // takes the link apart.
    void noteAttribute(const MD_ATTRIBUTE &attr)
    {
        for (MD_SIZE i = 0; i < attr.size; ++i)
            if (isCutBreaking(attr.text[i]))
                literalSyntax = true;
    }

    void noteCuts(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size)
    {
        if (literalSyntax || type == MD_TEXT_CODE || code > 0)
            return;
        const bool cuttable = type == MD_TEXT_NORMAL && depth == 0 && text >= input.data()
                              && text + size <= input.data() + input.size();
        qsizetype outputBefore = 0;
        for (MD_SIZE i = 0; i < size; ++i) {
            const char c = text[i];
            if (isCutBreaking(c)) {
                literalSyntax = true;
                return;
            }
            // Output characters: one per UTF-8 lead byte, two for a four-byte sequence.
            const auto byte = static_cast<unsigned char>(c);
            if ((byte & 0xC0) != 0x80)
                outputBefore += byte >= 0xF0 ? 2 : 1;
            if (c == ' ' && cuttable) {
                cutInput = text + i + 1 - input.data();
                cutOutput = outLength + outputBefore;
            }
        }
    }

    void add(const QString &text)
    {
        if (text.isEmpty())
            return;
        if (needsCleaning(text))
            return add(cleaned(text));
        outLength += text.size();
        Span span{text, code > 0, strong > 0, emphasis > 0, struck > 0, links.isEmpty() ? QString() : links.last()};
        if (!spans.isEmpty() && spans.last().sameStyle(span))
            spans.last().text += text;
        else
            spans.append(std::move(span));
    }

    static int enterBlock(MD_BLOCKTYPE type, void *, void *self)
    {
        auto *p = static_cast<InlineParse *>(self);
        if (type != MD_BLOCK_DOC && (type != MD_BLOCK_P || ++p->blocks > 1))
            p->failed = true;
        return 0;
    }
    static int leaveBlock(MD_BLOCKTYPE, void *, void *) { return 0; }
    static int enterSpan(MD_SPANTYPE type, void *detail, void *self)
    {
        auto *p = static_cast<InlineParse *>(self);
        ++p->depth;
        switch (type) {
        case MD_SPAN_EM: ++p->emphasis; break;
        case MD_SPAN_STRONG: ++p->strong; break;
        case MD_SPAN_DEL: ++p->struck; break;
        case MD_SPAN_CODE: ++p->code; break;
        case MD_SPAN_A: {
            const auto *link = static_cast<MD_SPAN_A_DETAIL *>(detail);
            p->noteAttribute(link->href);
            p->noteAttribute(link->title);
            p->links.append(attributeText(link->href));
            break;
        }
        case MD_SPAN_IMG: {
            const auto *image = static_cast<MD_SPAN_IMG_DETAIL *>(detail);
            p->noteAttribute(image->src);
            p->noteAttribute(image->title);
            break;
        }
        default: break; // images show their alt text only
        }
        return 0;
    }
    static int leaveSpan(MD_SPANTYPE type, void *, void *self)
    {
        auto *p = static_cast<InlineParse *>(self);
        --p->depth;
        switch (type) {
        case MD_SPAN_EM: --p->emphasis; break;
        case MD_SPAN_STRONG: --p->strong; break;
        case MD_SPAN_DEL: --p->struck; break;
        case MD_SPAN_CODE: --p->code; break;
        case MD_SPAN_A:
            if (!p->links.isEmpty())
                p->links.removeLast();
            break;
        default: break;
        }
        return 0;
    }
    static int text(MD_TEXTTYPE type, const MD_CHAR *text, MD_SIZE size, void *self)
    {
        auto *p = static_cast<InlineParse *>(self);
        p->noteCuts(type, text, size);
        switch (type) {
        case MD_TEXT_NULLCHAR: p->add(QString(QChar::ReplacementCharacter)); break;
        case MD_TEXT_BR:
        case MD_TEXT_SOFTBR: break;
        case MD_TEXT_ENTITY: p->add(decodeEntity(QString::fromUtf8(text, qsizetype(size)))); break;
        default: p->add(QString::fromUtf8(text, qsizetype(size))); break;
        }
        return 0;
    }
};

// The spans of a line's content and, when there is one, the last point where it can be cut: the
// spans of a longer content are then those before the cut (`cutOutput` characters of them) followed
// by the spans of the content from `cutContent` on.
struct Inline
{
    QList<Span> spans;
    qsizetype cutContent = -1;
    qsizetype cutOutput = 0;
};

// CommonMark inline spans of one line's content. md4c parses blocks, so the content is guarded
// with a no-break space at each end: block syntax ("# ", "1. ", "    ", "---", "[a]: x") then
// stays paragraph text and leading and trailing spaces survive. Fails with an empty optional.
std::optional<Inline> parseInline(QStringView content)
{
    const bool returns = content.contains(u'\r');
    QByteArray utf8;
    utf8.reserve(content.size() * 3 + 4);
    utf8 += "\xC2\xA0";
    utf8 += returns ? content.toString().remove(u'\r').toUtf8() : content.toUtf8();
    utf8 += "\xC2\xA0";
    InlineParse parse;
    parse.input = utf8;
    MD_PARSER parser{};
    parser.flags = MD_FLAG_STRIKETHROUGH | MD_FLAG_NOHTML;
    parser.enter_block = &InlineParse::enterBlock;
    parser.leave_block = &InlineParse::leaveBlock;
    parser.enter_span = &InlineParse::enterSpan;
    parser.leave_span = &InlineParse::leaveSpan;
    parser.text = &InlineParse::text;
    if (md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &parse) != 0 || parse.failed || parse.blocks != 1)
        return std::nullopt;
    QList<Span> &spans = parse.spans;
    if (spans.isEmpty() || !spans.first().text.startsWith(QChar(0xA0)) || !spans.last().text.endsWith(QChar(0xA0)))
        return std::nullopt;
    spans.first().text.remove(0, 1);
    spans.last().text.chop(1);
    if (spans.size() == 1 && spans.first().text.isEmpty())
        spans.clear();
    else
        spans.removeIf([](const Span &s) { return s.text.isEmpty(); });
    Inline out{std::move(spans)};
    // Without carriage returns input offsets map back to the content.
    if (parse.cutInput > 2 && !returns) {
        out.cutContent = QUtf8StringView(utf8.constData() + 2, parse.cutInput - 2).toString().size();
        out.cutOutput = parse.cutOutput - 1;
    }
    return out;
}

// The spans of `content`, which extends the content `before` was parsed from, parsing only the
// part after the last cut.
std::optional<Inline> parseExtended(const Inline &before, QStringView content)
{
    if (before.cutContent < 0 || before.cutContent > content.size())
        return parseInline(content);
    std::optional<Inline> rest = parseInline(content.sliced(before.cutContent));
    if (!rest)
        return std::nullopt;
    Inline out;
    qsizetype left = before.cutOutput;
    for (const Span &span : before.spans) {
        if (left <= 0)
            break;
        out.spans.append(span);
        if (span.text.size() > left)
            out.spans.last().text.truncate(left);
        left -= span.text.size();
    }
    if (left > 0)
        return parseInline(content);
    for (qsizetype i = 0; i < rest->spans.size(); ++i) {
        Span &span = rest->spans[i];
        if (i == 0 && !out.spans.isEmpty() && out.spans.last().sameStyle(span))
            out.spans.last().text += span.text;
        else
            out.spans.append(std::move(span));
    }
    if (rest->cutContent >= 0) {
        out.cutContent = before.cutContent + rest->cutContent;
        out.cutOutput = before.cutOutput + rest->cutOutput;
    } else {
        out.cutContent = before.cutContent;
        out.cutOutput = before.cutOutput;
    }
    return out;
}

bool linkable(const QString &href)
{
    const QString scheme = QUrl(href).scheme().toLower();
    return scheme == "http"_L1 || scheme == "https"_L1;
}

// ---- the Markdown dialect ----

struct Flags
{
    bool inCode = false;
    bool gap = false;
    bool quoteRun = false;
    bool list = false;
};

// Where a line's rendering starts: its offset in the text, its index, the output length before
// it and the flags carried into it.
struct LineStart
{
    Flags flags;
    int offset = 0;
    int index = 0;
    int length = 0;
};

const QRegularExpression &numberedPattern()
{
    static const QRegularExpression re(u"^(\\d{1,5})[.)] +"_s, QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// How one line renders, decided from the line and the carried flags alone.
struct LineClass
{
    enum Type { Fence, Blank, Code, Normal };
    Type type = Normal;
    LineKind kind = LineKind::Body;
    bool quoted = false;
    bool numbered = false;
    bool bullet = false;
    QString badge;
    QTextBlockFormat block;
    qsizetype contentFrom = 0;
    QString content;

    // Same output apart from the content.
    bool sameShape(const LineClass &o) const
    {
        return type == o.type && kind == o.kind && quoted == o.quoted && numbered == o.numbered && bullet == o.bullet
               && badge == o.badge && block == o.block && contentFrom == o.contentFrom;
    }
};

LineClass classify(QStringView line, const Flags &f, const Styles &st)
{
    LineClass c;
    if (isFence(line)) {
        c.type = LineClass::Fence;
        return c;
    }
    if (f.inCode) {
        c.type = LineClass::Code;
        c.content = line.toString();
        return c;
    }
    if (line.isEmpty()) {
        c.type = LineClass::Blank;
        return c;
    }
    const int gap = f.gap ? 1 : 0;
    c.block = st.plainBlock[gap];

    qsizetype hashes = 0;
    while (hashes < line.size() && line[hashes] == u'#')
        ++hashes;
    QRegularExpressionMatch numbered;
    if (hashes >= 1 && hashes <= 6 && hashes < line.size() && line[hashes] == u' ') {
        c.kind = hashes <= 2 ? LineKind::HeadingLarge : LineKind::HeadingSmall;
        c.contentFrom = hashes + 1;
    } else if (line.startsWith(u"> ")) {
        c.quoted = true;
        c.kind = f.quoteRun ? LineKind::QuoteFollow : LineKind::QuoteLead;
        c.block = st.quoteBlock[gap];
        c.contentFrom = 2;
    } else if ((line[0].isDigit() || line[0].isHighSurrogate())
               && (numbered = numberedPattern().match(line)).hasMatch()) {
        const QStringView digits = numbered.capturedView(1);
        c.numbered = true;
        c.badge = QChar(0x2009) + (digits.size() == 1 ? u"0"_s + digits : digits.toString()) + QChar(0x2009);
        c.block = st.numberedBlock[gap];
        c.contentFrom = numbered.capturedLength(0);
    } else if (f.list && (line.startsWith(u"  ") || line.startsWith(u'\t'))) {
        const QStringView trimmed = trimmedSpacesTabs(line);
        c.block = st.continuationBlock[gap];
        c.contentFrom = trimmed.isEmpty() ? line.size() : trimmed.data() - line.data();
        c.content = trimmed.toString();
        return c;
    } else if (line.startsWith(u"- ") || line.startsWith(u"* ")) {
        c.bullet = true;
        c.contentFrom = 2;
        c.content = u"\u2022  "_s + line.sliced(2);
        return c;
    }
    c.content = line.sliced(c.contentFrom).toString();
    return c;
}

// The flags after a line of the class.
void advance(Flags &f, const LineClass &c)
{
    switch (c.type) {
    case LineClass::Fence: f.inCode = !f.inCode; return;
    case LineClass::Blank: f.gap = true; return;
    case LineClass::Code: f.gap = false; return;
    case LineClass::Normal: break;
    }
    f.gap = false;
    f.quoteRun = c.quoted;
    f.list = (f.list || c.numbered) && !c.content.isEmpty();
}

// Text added without syntax to a final plain run can only extend it: no delimiter run, code span,
// link, entity, escape or autolink can open or close. A final syntax character keeps its flanking
// when the addition starts with a space, as the line's end is parsed followed by a guard space.
bool extendsPlainRun(QStringView before, QStringView added)
{
    if (before.isEmpty() || added.isEmpty() || needsCleaning(added))
        return false;
    // A lone surrogate is parsed as "?", so surrogates are always parsed again.
    for (const QChar c : added)
        if (isInlineSyntax(c) || c.isSurrogate())
            return false;
    return added.front() == u' ' || (!isInlineSyntax(before.back()) && !before.back().isHighSurrogate());
}

// The output of the text's final line, kept so that a longer version of it can be continued in
// place: the spans after `contentStart` are replaced from the first one that changed.
struct LineRecord
{
    LineClass shape;
    int contentStart = 0;
    Inline parsed;
    bool continuable = false;
};

void insertSpans(QTextCursor &cursor, const LineClass &c, const QList<Span> &spans, qsizetype from, qsizetype skip,
                 const Styles &st, int &length)
{
    for (qsizetype i = from; i < spans.size(); ++i) {
        const Span &span = spans[i];
        // Span texts are clean already.
        const QString text = i == from && skip > 0 ? span.text.sliced(skip) : span.text;
        if (c.type == LineClass::Code) {
            insert(cursor, text, st.code, length);
        } else if (span.href.isEmpty() || !linkable(span.href)) {
            insert(cursor, text, st.spanFormat(c.kind, span), length);
        } else {
            QTextCharFormat format = st.spanFormat(c.kind, span);
            format.setAnchor(true);
            format.setAnchorHref(span.href);
            format.setFontUnderline(true);
            insert(cursor, text, format, length);
        }
    }
}

// The spans of a line whose content only grew by plain text, without parsing it again.
std::optional<Inline> appendedSpans(const LineRecord &record, const LineClass &c)
{
    const QString &before = record.shape.content;
    const QList<Span> &spans = record.parsed.spans;
    if (c.type != LineClass::Normal || spans.isEmpty() || c.content.size() <= before.size()
        || !c.content.startsWith(before))
        return std::nullopt;
    const QStringView added = QStringView(c.content).sliced(before.size());
    if (!spans.last().sameStyle(Span{}) || !extendsPlainRun(before, added))
        return std::nullopt;
    Inline out = record.parsed;
    out.spans.last().text += added;
    return out;
}

std::optional<Inline> spansOf(const LineClass &c)
{
    if (c.type == LineClass::Code)
        return c.content.isEmpty() ? Inline{} : Inline{{Span{cleaned(c.content), true, false, false, false, QString()}}};
    if (c.content.isEmpty())
        return Inline{};
    return parseInline(c.content);
}

// The spans of a final line that grew, reusing what the record knows of its earlier content.
std::optional<Inline> grownSpans(const LineRecord &record, const LineClass &c)
{
    if (std::optional<Inline> appended = appendedSpans(record, c))
        return appended;
    if (c.type == LineClass::Normal && c.content.startsWith(record.shape.content))
        return parseExtended(record.parsed, c.content);
    return spansOf(c);
}

void renderLine(QTextCursor &cursor, QStringView line, Flags &f, int &length, const Styles &st, LineRecord &record)
{
    LineClass c = classify(line, f, st);
    record = LineRecord{};
    advance(f, c);
    if (c.type == LineClass::Fence || c.type == LineClass::Blank)
        return;
    if (length > 0) {
        cursor.insertBlock(st.baseBlock, st.base);
        ++length;
    }
    const int start = length;
    if (c.numbered) {
        insert(cursor, c.badge, st.badge, length);
        insert(cursor, u"\t", st.base, length);
    }
    record.contentStart = length;
    const std::optional<Inline> parsed = spansOf(c);
    if (!parsed) {
        QTextCharFormat plain = st.base;
        if (c.quoted)
            plain.setProperty(quoteBar(), true);
        insert(cursor, QStringView(c.content), plain, length);
    } else {
        insertSpans(cursor, c, parsed->spans, 0, 0, st, length);
        record.continuable = !parsed->spans.isEmpty();
        record.parsed = std::move(*parsed);
    }
    if (c.type == LineClass::Normal && length > start)
        cursor.setBlockFormat(c.block);
    record.shape = std::move(c);
}

// Renders the lines of `text` from `from` on; `last` and `record` receive where the final line
// started and what it put out.
void renderMarkdown(QTextCursor &cursor, QStringView text, LineStart from, const Styles &st, LineStart &last,
                    LineRecord &record)
{
    qsizetype pos = from.offset;
    int index = from.index;
    Flags flags = from.flags;
    int length = from.length;
    for (;;) {
        const qsizetype nl = text.indexOf(u'\n', pos);
        last = LineStart{flags, int(pos), index, length};
        renderLine(cursor, nl < 0 ? text.sliced(pos) : text.sliced(pos, nl - pos), flags, length, st, record);
        if (nl < 0)
            break;
        pos = nl + 1;
        ++index;
    }
}

void renderUser(QTextCursor &cursor, QStringView text, const Styles &st)
{
    QTextCharFormat format = st.base;
    bool first = true;
    const QList<QStringView> paragraphs = text.split(u"\n\n");
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QList<QStringView> lines = paragraphs[p].split(u'\n');
        for (qsizetype l = 0; l < lines.size(); ++l) {
            QTextBlockFormat block = st.baseBlock;
            block.setLineHeight(19.5, QTextBlockFormat::FixedHeight);
            const bool lastLine = l + 1 == lines.size();
            block.setBottomMargin(lastLine && p + 1 < paragraphs.size() ? 4 : 0);
            if (!first)
                cursor.insertBlock(block, format);
            else
                cursor.setBlockFormat(block);
            first = false;
            int length = 0;
            insert(cursor, lines[l], format, length);
        }
    }
}

// ---- HTML ----

const QRegularExpression &tellingTag()
{
    static const QRegularExpression re(u"<(?:p|div|h[1-6]|ol|ul|table|pre|strong|body|html)(?:\\s|>)"_s,
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// The line without its backtick code spans.
QString withoutCodeSpans(QStringView line)
{
    QString out;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i] != u'`') {
            out += line[i++];
            continue;
        }
        qsizetype run = i;
        while (run < line.size() && line[run] == u'`')
            ++run;
        const qsizetype width = run - i;
        qsizetype close = -1;
        for (qsizetype j = run; j < line.size();) {
            if (line[j] != u'`') {
                ++j;
                continue;
            }
            qsizetype k = j;
            while (k < line.size() && line[k] == u'`')
                ++k;
            if (k - j == width) {
                close = k;
                break;
            }
            j = k;
        }
        if (close < 0) {
            out += line.sliced(i, width);
            i = run;
        } else {
            i = close;
        }
    }
    return out;
}

// Scans whole lines for a telling tag outside code; the final line (no "\n" after it) is checked
// but not recorded, because later text can still turn it into code.
struct Detection
{
    qsizetype offset = 0;
    bool inFence = false;
    bool found = false;

    bool scan(QStringView text)
    {
        while (!found) {
            const qsizetype nl = text.indexOf(u'\n', offset);
            const QStringView line = nl < 0 ? text.sliced(offset) : text.sliced(offset, nl - offset);
            const bool fence = isFence(line);
            bool match = false;
            if (!fence && !inFence && line.contains(u'<')) {
                QString probe = withoutCodeSpans(line);
                if (nl >= 0)
                    probe += u'\n';
                match = tellingTag().match(probe).hasMatch();
            }
            if (nl < 0)
                return match;
            found = match;
            if (fence)
                inFence = !inFence;
            offset = nl + 1;
        }
        return true;
    }
};

const QSet<QString> &allowedTags()
{
    static const QSet<QString> tags = {
        u"p"_s,  u"div"_s,   u"h1"_s,   u"h2"_s,         u"h3"_s,   u"h4"_s,     u"h5"_s,     u"h6"_s,
        u"ol"_s, u"ul"_s,    u"li"_s,   u"pre"_s,        u"blockquote"_s,         u"code"_s,   u"strong"_s,
        u"em"_s, u"b"_s,     u"i"_s,    u"br"_s,         u"table"_s, u"thead"_s,  u"tbody"_s,  u"tr"_s,
        u"td"_s, u"th"_s,    u"hr"_s,   u"u"_s,          u"s"_s,    u"sup"_s,    u"sub"_s,
    };
    return tags;
}

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isNameChar(QChar c) { return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u':' || c == u'-'; }

// ---- document state ----

enum class Mode { User, Markdown, Html };

} // namespace

struct Document::State
{
    QString text;
    bool answer = false;
    Mode mode = Mode::User;
    LineStart lastLine;
    LineRecord record;
    Detection detection;
};

struct Renderer
{
    static void prepare(Document &doc, const QFont &defaultFont)
    {
        doc.clear();
        doc.setDefaultFont(defaultFont);
    }

    static bool renderHtml(Document &doc, const QString &text, const Styles &st)
    {
        const QFont bodyFont = VeltoUI::font(14, QFont::Normal);
        prepare(doc, bodyFont);
        const QString html = u"<html><style>body{font:14px \""_s + bodyFont.family()
                             + u"\"}p{margin:0 0 6px}h1,h2,h3{font-size:17px}</style><body>"_s + sanitized(text)
                             + u"</body></html>"_s;
        doc.setHtml(html);
        if (doc.isEmpty())
            return false;
        // The importer scales h1-h3 by a size adjustment that overrides the style sheet's 17 px.
        QTextCursor cursor(&doc);
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
            const int level = block.blockFormat().headingLevel();
            if (level < 1 || level > 3)
                continue;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                QTextCharFormat format = fragment.charFormat();
                format.clearProperty(QTextFormat::FontSizeAdjustment);
                format.setProperty(QTextFormat::FontPixelSize, 17);
                cursor.setPosition(fragment.position());
                cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                cursor.setCharFormat(format);
            }
        }
        cursor.select(QTextCursor::Document);
        QTextCharFormat ink;
        ink.setForeground(st.ink);
        cursor.mergeCharFormat(ink);
        return true;
    }

    static void render(Document &doc, const QString &text, bool answer)
    {
        Document::State &s = *doc.m_state;
        const Styles &st = Styles::current();
        s.text = text;
        s.answer = answer;
        s.detection = Detection{};
        s.lastLine = LineStart{};
        s.record = LineRecord{};
        if (!answer) {
            s.mode = Mode::User;
            prepare(doc, st.body);
            QTextCursor cursor(&doc);
            cursor.beginEditBlock();
            renderUser(cursor, text, st);
            cursor.endEditBlock();
            return;
        }
        const bool html = s.detection.scan(text);
        s.mode = html ? Mode::Html : Mode::Markdown;
        if (html && renderHtml(doc, text, st))
            return;
        prepare(doc, st.body);
        QTextCursor cursor(&doc);
        cursor.beginEditBlock();
        renderMarkdown(cursor, text, LineStart{}, st, s.lastLine, s.record);
        cursor.endEditBlock();
    }

    // The final line grew and keeps its shape: only its spans from the first one that changed are
    // put out again, then any lines after it are rendered.
    static bool continueLastLine(Document &doc, const QString &text, const Styles &st)
    {
        Document::State &s = *doc.m_state;
        LineRecord &record = s.record;
        if (!record.continuable)
            return false;
        const LineStart from = s.lastLine;
        const QStringView tail = QStringView(text).sliced(from.offset);
        const qsizetype nl = tail.indexOf(u'\n');
        LineClass c = classify(nl < 0 ? tail : tail.first(nl), from.flags, st);
        if (!c.sameShape(record.shape))
            return false;
        std::optional<Inline> parsed = grownSpans(record, c);
        if (!parsed || parsed->spans.isEmpty())
            return false;
        const QList<Span> *spans = &parsed->spans;
        const QList<Span> &old = record.parsed.spans;
        qsizetype same = 0;
        int position = record.contentStart;
        while (same < old.size() && same < spans->size() && old[same].text == (*spans)[same].text
               && old[same].sameStyle((*spans)[same]))
            position += int(old[same++].text.size());
        // The first changed span keeps the text it shares with its new version, whole characters.
        qsizetype kept = 0;
        if (same < old.size() && same < spans->size() && old[same].sameStyle((*spans)[same])) {
            const QString &was = old[same].text;
            const QString &now = (*spans)[same].text;
            const qsizetype shared = std::min(was.size(), now.size());
            while (kept < shared && was[kept] == now[kept])
                ++kept;
            if (kept > 0 && kept < shared && was[kept - 1].isHighSurrogate())
                --kept;
        }
        QTextCursor cursor(&doc);
        cursor.beginEditBlock();
        int length = position + int(kept);
        cursor.setPosition(length);
        if (length < doc.characterCount() - 1) {
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        insertSpans(cursor, c, *spans, same, kept, st, length);
        record.parsed = std::move(*parsed);
        record.shape.content = c.content;
        if (nl >= 0) {
            Flags flags = from.flags;
            advance(flags, c);
            renderMarkdown(cursor, text, LineStart{flags, int(from.offset + nl + 1), from.index + 1, length}, st,
                           s.lastLine, s.record);
        }
        cursor.endEditBlock();
        return true;
    }

    static bool extend(Document &doc, const QString &text)
    {
        Document::State &s = *doc.m_state;
        const bool appends = text.size() >= s.text.size()
                             && std::memcmp(text.constData(), s.text.constData(), size_t(s.text.size()) * sizeof(QChar)) == 0;
        if (s.mode != Mode::Markdown || !appends) {
            render(doc, text, s.answer);
            return false;
        }
        Detection detection = s.detection;
        if (detection.scan(text)) {
            render(doc, text, s.answer);
            return false;
        }
        const Styles &st = Styles::current();
        const LineStart from = s.lastLine;
        if (continueLastLine(doc, text, st)) {
            s.text = text;
            s.detection = detection;
            return true;
        }
        // Cut the output of the last line. The block it was appended to keeps its formats, which
        // removal would otherwise take from the cut block when that block was empty.
        QTextCursor cursor(&doc);
        // One edit block: no cursor geometry per insertion and a single change notification.
        cursor.beginEditBlock();
        cursor.setPosition(from.length);
        const QTextBlock kept = cursor.block();
        const QTextBlockFormat keptFormat = from.length > 0 ? kept.blockFormat() : QTextBlockFormat();
        const QTextCharFormat keptCharFormat = from.length > 0 ? kept.charFormat() : QTextCharFormat();
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.setBlockFormat(keptFormat);
        cursor.setBlockCharFormat(keptCharFormat);
        s.text = text;
        s.detection = detection;
        renderMarkdown(cursor, text, from, st, s.lastLine, s.record);
        cursor.endEditBlock();
        return true;
    }
};

int numberedBadge()
{
    static const int id = propertyFor(numberedBadgeName);
    return id;
}

int quoteBar()
{
    static const int id = propertyFor(quoteBarName);
    return id;
}

Document::Document(QObject *parent) : QTextDocument(parent), m_state(std::make_unique<State>())
{
    setUndoRedoEnabled(false);
    setDocumentMargin(0);
    QTextOption option = defaultTextOption();
    option.setTabStopDistance(28);
    setDefaultTextOption(option);
}

Document::~Document() = default;

const QString &Document::sourceText() const { return m_state->text; }

bool Document::isAnswer() const { return m_state->answer; }

QVariant Document::loadResource(int, const QUrl &) { return {}; }

std::unique_ptr<Document> attributed(const QString &text, bool answer)
{
    auto doc = std::make_unique<Document>();
    Renderer::render(*doc, text, answer);
    return doc;
}

bool extend(Document &document, const QString &text) { return Renderer::extend(document, text); }

bool looksLikeHtml(QStringView text) { return Detection{}.scan(text); }

QString sanitized(QStringView html)
{
    QString out;
    out.reserve(html.size() + 16);
    const qsizetype lastGt = html.lastIndexOf(u'>');
    const qsizetype lastCommentEnd = html.lastIndexOf(u"-->");
    qsizetype i = 0;
    while (i < html.size()) {
        const qsizetype lt = html.indexOf(u'<', i);
        if (lt < 0) {
            out += html.sliced(i);
            break;
        }
        out += html.sliced(i, lt - i);
        const QChar next = lt + 1 < html.size() ? html[lt + 1] : QChar();
        qsizetype end = -1;
        if (isAsciiLetter(next) || next == u'/' || next == u'!' || next == u'?') {
            if (html.sliced(lt).startsWith(u"<!--")) {
                if (lastCommentEnd >= lt + 4)
                    end = html.indexOf(u"-->", lt + 4) + 2;
            } else if (lastGt > lt) {
                end = html.indexOf(u'>', lt + 1);
            }
        }
        if (end < 0) {
            out += "&lt;"_L1;
            i = lt + 1;
            continue;
        }
        qsizetype p = lt + 1;
        const bool closing = html[p] == u'/';
        if (closing)
            ++p;
        const qsizetype nameStart = p;
        while (p < end && isNameChar(html[p]))
            ++p;
        if (p > nameStart && isAsciiLetter(html[nameStart])) {
            const QString name = html.sliced(nameStart, p - nameStart).toString().toLower();
            if (allowedTags().contains(name))
                out += (closing ? "</"_L1 : "<"_L1) + name + u'>';
        }
        i = end + 1;
    }
    return out;
}

} // namespace ChatRichText
