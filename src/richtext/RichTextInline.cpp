#include "richtext/RichTextInline.h"

#include <QHash>
#include <QTextDocumentFragment>
#include <QUrl>
#include <md4c.h>

using namespace Qt::StringLiterals;

namespace RichTextInline {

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

bool isSyntax(QChar c)
{
    switch (c.unicode()) {
    case u'\\': case u'`': case u'*': case u'_': case u'~': case u'[': case u']':
    case u'(': case u')': case u'!': case u'<': case u'>': case u'&': case u';':
        return true;
    default:
        return false;
    }
}

namespace {

// Whether the character is parsed again whenever it is added: a surrogate (a lone one is parsed as
// "?") or a character that needs cleaning.
bool isParsedAgain(QChar c)
{
    return c.unicode() < 0x80 ? c == u'\r' || c == QChar::Null : c.isSurrogate() || c == QChar::ParagraphSeparator;
}

bool hasSyntaxOrParsedAgain(QStringView text)
{
    for (const QChar c : text)
        if (isSyntax(c) || isParsedAgain(c))
            return true;
    return false;
}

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


// Appends valid UTF-8 as UTF-16, cleaned (a paragraph separator becomes a line separator; md4c
// hands out NUL apart and the input holds no "\r"); false, with `out` left longer, when `utf8` is
// not valid.
bool appendUtf8(QString &out, const char *utf8, qsizetype size)
{
    const qsizetype start = out.size();
    // UTF-16 units never outnumber the bytes.
    out.resize(start + size);
    char16_t *to = reinterpret_cast<char16_t *>(out.data()) + start;
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    const auto *const end = p + size;
    const auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            *to++ = char16_t(c);
            ++p;
        } else if (c >= 0xC2 && c < 0xE0 && end - p >= 2 && continuation(p[1])) {
            *to++ = char16_t((c & 0x1F) << 6 | (p[1] & 0x3F));
            p += 2;
        } else if (c >= 0xE0 && c < 0xF0 && end - p >= 3 && continuation(p[1]) && continuation(p[2])) {
            const char16_t u = char16_t((c & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
            if (u < 0x800 || QChar::isSurrogate(u))
                return false;
            *to++ = u == QChar::ParagraphSeparator ? char16_t(QChar::LineSeparator) : u;
            p += 3;
        } else if (c >= 0xF0 && c < 0xF5 && end - p >= 4 && continuation(p[1]) && continuation(p[2])
                   && continuation(p[3])) {
            const char32_t u = (c & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
            if (u < 0x10000 || u > 0x10FFFF)
                return false;
            *to++ = QChar::highSurrogate(u);
            *to++ = QChar::lowSurrogate(u);
            p += 4;
        } else {
            return false;
        }
    }
    out.truncate(to - reinterpret_cast<const char16_t *>(out.constData()));
    return true;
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
    static bool isCutBreaking(char c) { return isSyntax(QLatin1Char(c)); }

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

    // The text of the span that output takes now: the last one when its style is the current one.
    QString &current()
    {
        const QString &href = links.isEmpty() ? QString() : links.last();
        if (!spans.isEmpty()) {
            const Span &last = spans.last();
            if (last.code == (code > 0) && last.strong == (strong > 0) && last.emphasis == (emphasis > 0)
                && last.struck == (struck > 0) && last.href == href)
                return spans.last().text;
        }
        if (spans.isEmpty())
            spans.reserve(4);
        spans.append(Span{QString(), code > 0, strong > 0, emphasis > 0, struck > 0, href});
        return spans.last().text;
    }

    void add(const QString &text)
    {
        if (text.isEmpty())
            return;
        if (needsCleaning(text))
            return add(cleaned(text));
        outLength += text.size();
        current() += text;
    }

    // Text as md4c hands it out, UTF-8 decoded straight into the span.
    void addUtf8(const char *text, qsizetype size)
    {
        if (size <= 0)
            return;
        QString &to = current();
        const qsizetype before = to.size();
        if (!appendUtf8(to, text, size)) {
            // Not valid UTF-8 (not from the input): decoded as QString does.
            to.truncate(before);
            if (to.isEmpty())
                spans.removeLast();
            return add(QString::fromUtf8(text, size));
        }
        outLength += to.size() - before;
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
        default: p->addUtf8(text, qsizetype(size)); break;
        }
        return 0;
    }
};

// The text as UTF-8 between two no-break spaces, without carriage returns (`returns` tells whether
// there were any) and a lone surrogate written as "?" as QStringView::toUtf8() writes it, in a
// buffer kept from call to call (main thread only; md4c's callbacks never parse).
QByteArrayView guardedUtf8(QStringView text, bool &returns)
{
    static QByteArray buffer;
    // Room for the guards and the NUL after them.
    if (buffer.size() < text.size() * 3 + 5)
        buffer.resize(text.size() * 3 + 5);
    char *const begin = buffer.data();
    char *out = begin;
    returns = false;
    const auto put = [&out](char32_t c) { *out++ = char(c); };
    put(0xC2);
    put(0xA0);
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
        const char16_t c = *p++;
        if (c == u'\r') {
            returns = true;
        } else if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | c >> 6);
            put(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            const char32_t u = QChar::surrogateToUcs4(c, *p++);
            put(0xF0 | u >> 18);
            put(0x80 | (u >> 12 & 0x3F));
            put(0x80 | (u >> 6 & 0x3F));
            put(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(c)) {
            put(u'?');
        } else {
            put(0xE0 | c >> 12);
            put(0x80 | (c >> 6 & 0x3F));
            put(0x80 | (c & 0x3F));
        }
    }
    put(0xC2);
    put(0xA0);
    // NUL-terminated, as md4c may look at the byte after the end.
    *out = 0;
    return QByteArrayView(begin, out - begin);
}

// UTF-16 units of valid UTF-8.
qsizetype utf16Length(QByteArrayView utf8)
{
    qsizetype n = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80)
            n += byte >= 0xF0 ? 2 : 1;
    }
    return n;
}

} // namespace

// md4c parses blocks, so the content is guarded with a no-break space at each end: block syntax
// ("# ", "1. ", "    ", "---", "[a]: x") then stays paragraph text and leading and trailing spaces
// survive.
std::optional<Inline> parse(QStringView content)
{
    // Content without syntax is one plain span, cut after its last space.
    if (!hasSyntaxOrParsedAgain(content)) {
        Inline out;
        if (!content.isEmpty())
            out.spans.append(Span{content.toString(), false, false, false, false, QString()});
        const qsizetype space = content.lastIndexOf(u' ');
        if (space >= 0) {
            out.cutContent = space + 1;
            out.cutOutput = space + 1;
        }
        return out;
    }
    bool returns = false;
    const QByteArrayView utf8 = guardedUtf8(content, returns);
    InlineParse parse;
    parse.input = utf8;
    MD_PARSER parser{};
    parser.flags = MD_FLAG_STRIKETHROUGH | MD_FLAG_NOHTML;
    parser.enter_block = &InlineParse::enterBlock;
    parser.leave_block = &InlineParse::leaveBlock;
    parser.enter_span = &InlineParse::enterSpan;
    parser.leave_span = &InlineParse::leaveSpan;
    parser.text = &InlineParse::text;
    if (md_parse(utf8.data(), MD_SIZE(utf8.size()), &parser, &parse) != 0 || parse.failed || parse.blocks != 1)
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
        out.cutContent = utf16Length(utf8.sliced(2, parse.cutInput - 2));
        out.cutOutput = parse.cutOutput - 1;
    }
    return out;
}

std::optional<Continuation> parseContinued(const Inline &before, QStringView content)
{
    const auto whole = [&]() -> std::optional<Continuation> {
        std::optional<Inline> parsed = parse(content);
        if (!parsed)
            return std::nullopt;
        Continuation out;
        out.rest = std::move(parsed->spans);
        out.cutContent = parsed->cutContent;
        out.cutOutput = parsed->cutOutput;
        return out;
    };
    if (before.cutContent < 0 || before.cutContent > content.size())
        return whole();
    // The spans wholly before the cut and the part of the one it falls in.
    const QList<Span> &spans = before.spans;
    qsizetype kept = 0;
    qsizetype left = before.cutOutput;
    while (kept < spans.size() && left >= spans[kept].text.size())
        left -= spans[kept++].text.size();
    if (left > 0 && kept == spans.size())
        return whole();
    std::optional<Inline> rest = parse(content.sliced(before.cutContent));
    if (!rest)
        return std::nullopt;
    Continuation out;
    out.base = kept;
    out.baseChars = left;
    if (!rest->spans.isEmpty()) {
        const Span &first = rest->spans.first();
        if (left > 0) {
            out.joins = spans[kept].sameStyle(first);
        } else if (kept > 0 && spans[kept - 1].sameStyle(first)) {
            // The cut ends a span that the parsed part goes on with.
            out.base = kept - 1;
            out.baseChars = spans[kept - 1].text.size();
            out.joins = true;
        }
    }
    out.rest = std::move(rest->spans);
    if (rest->cutContent >= 0) {
        out.cutContent = before.cutContent + rest->cutContent;
        out.cutOutput = before.cutOutput + rest->cutOutput;
    } else {
        out.cutContent = before.cutContent;
        out.cutOutput = before.cutOutput;
    }
    return out;
}

Continuation::Piece Continuation::piece(const QList<Span> &before, qsizetype index) const
{
    if (baseChars > 0 && index == 0) {
        const Span &kept = before[base];
        if (!joins)
            return Piece{QStringView(kept.text).first(baseChars), {}, &kept};
        return Piece{QStringView(kept.text).first(baseChars), rest.first().text, &rest.first()};
    }
    const Span &span = rest[baseChars > 0 && !joins ? index - 1 : index];
    return Piece{{}, span.text, &span};
}

void apply(Inline &before, Continuation &&continuation)
{
    Continuation &c = continuation;
    qsizetype next = 0;
    if (c.baseChars > 0) {
        before.spans.resize(c.base + 1);
        Span &kept = before.spans.last();
        kept.text.truncate(c.baseChars);
        if (c.joins)
            kept.text += c.rest[next++].text;
    } else {
        before.spans.resize(c.base);
    }
    for (; next < c.rest.size(); ++next)
        before.spans.append(std::move(c.rest[next]));
    before.cutContent = c.cutContent;
    before.cutOutput = c.cutOutput;
}

bool linkable(const QString &href)
{
    const QString scheme = QUrl(href).scheme().toLower();
    return scheme == "http"_L1 || scheme == "https"_L1;
}

bool extendsPlainRun(QStringView before, QStringView added)
{
    // Carriage returns are left out of the parsed input: the addition follows the last character
    // before them.
    while (!before.isEmpty() && before.back() == u'\r')
        before.chop(1);
    if (before.isEmpty() || added.isEmpty() || hasSyntaxOrParsedAgain(added))
        return false;
    return added.front() == u' ' || (!isSyntax(before.back()) && !before.back().isHighSurrogate());
}

bool addsLoneRun(QStringView sinceCut, QStringView added)
{
    QChar run;
    qsizetype runEnd = -1;
    for (qsizetype i = 0; i < added.size(); ++i) {
        const QChar c = added[i];
        if (isParsedAgain(c))
            return false;
        if (!isSyntax(c))
            continue;
        if (runEnd < 0)
            run = c;
        else if (c != run || runEnd != i)
            return false;
        runEnd = i + 1;
    }
    if (runEnd < 0 || run == u'\\')
        return false;
    for (const QChar c : sinceCut)
        if (isSyntax(c))
            return false;
    return true;
}

} // namespace RichTextInline
