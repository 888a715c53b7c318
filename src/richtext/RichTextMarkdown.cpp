#include "richtext/RichTextMarkdown.h"

#include "richtext/ChatRichText.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace RichTextMarkdown {

using RichTextInline::cleaned;
using RichTextInline::Continuation;
using RichTextInline::Inline;
using RichTextInline::needsCleaning;
using RichTextInline::Span;
using ChatRichText::quoteBar;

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

namespace {

const QRegularExpression &numberedPattern()
{
    static const QRegularExpression re(u"^(\\d{1,5})[.)] +"_s, QRegularExpression::UseUnicodePropertiesOption);
    return re;
}


LineClass classify(QStringView line, const Flags &f, const RichTextStyles &st)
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
        c.trimmed = true;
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

// Whether every line that starts with `line` has its class, the content aside: the characters that
// decide it are all there (numbered lines, which a lone surrogate anywhere keeps from matching, are
// always classified again).
bool settled(QStringView line)
{
    if (line.size() < 2 || line[0].isDigit() || line[0].isSurrogate())
        return false;
    qsizetype lead = 0;
    while (lead < line.size() && (line[lead] == u' ' || line[lead] == u'\t'))
        ++lead;
    // A fence needs three characters after the spaces and tabs, a heading a space after the hashes.
    if (line.size() - lead < 3)
        return false;
    qsizetype hashes = 0;
    while (hashes < line.size() && line[hashes] == u'#')
        ++hashes;
    return hashes < line.size();
}

// Whether a numbered line keeps its class when `added` follows `before`: a character that is no
// space follows its marker, and no surrogate comes that could make the line's UTF-16 valid or not.
bool numberedSettled(const LineClass &c, QStringView before, QStringView added)
{
    if (!c.numbered || c.contentFrom >= before.size())
        return false;
    for (const QChar ch : added)
        if (ch.isSurrogate())
            return false;
    return true;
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

// Characters to insert without a copy of their own: the document copies them into its buffer.
QString unowned(QStringView text) { return QString::fromRawData(text.data(), text.size()); }

void insertSpans(QTextCursor &cursor, const LineClass &c, const QList<Span> &spans, qsizetype from, qsizetype skip,
                 const RichTextStyles &st, int &length)
{
    for (qsizetype i = from; i < spans.size(); ++i) {
        const Span &span = spans[i];
        // Span texts are clean already; the document copies what it takes.
        const QString text = i == from && skip > 0 ? unowned(QStringView(span.text).sliced(skip)) : span.text;
        insert(cursor, text, c.type == LineClass::Code ? st.code : st.spanFormat(c.kind, span), length);
    }
}

// The text added to a line's content, `before` characters long before, when the final span takes
// it without a parse: on a code line any text, on a normal line text without syntax after a final
// plain run, or a lone run of syntax after a part since the last cut without any.
std::optional<QStringView> appendedText(const LineRecord &record, qsizetype before)
{
    const LineClass &c = record.shape;
    const QList<Span> &spans = record.parsed.spans;
    if (spans.isEmpty() || c.content.size() <= before)
        return std::nullopt;
    const QStringView content(c.content);
    const QStringView added = content.sliced(before);
    // A code line is its content, cleaned character by character.
    if (c.type == LineClass::Code)
        return added;
    if (c.type != LineClass::Normal || !spans.last().sameStyle(Span{}))
        return std::nullopt;
    if (RichTextInline::extendsPlainRun(content.first(before), added))
        return added;
    const qsizetype cut = std::clamp<qsizetype>(record.parsed.cutContent, 0, before);
    if (RichTextInline::addsLoneRun(content.sliced(cut, before - cut), added))
        return added;
    return std::nullopt;
}

std::optional<Inline> spansOf(const LineClass &c)
{
    if (c.type == LineClass::Code)
        return c.content.isEmpty() ? Inline{} : Inline{{Span{cleaned(c.content), true, false, false, false, QString()}}};
    if (c.content.isEmpty())
        return Inline{};
    return RichTextInline::parse(c.content);
}

// The spans of a final line whose content grew, reusing what the record knows of its earlier content.
std::optional<Continuation> grownSpans(const LineRecord &record)
{
    if (record.shape.type == LineClass::Normal)
        return RichTextInline::parseContinued(record.parsed, record.shape.content);
    std::optional<Inline> parsed = spansOf(record.shape);
    if (!parsed)
        return std::nullopt;
    Continuation out;
    out.rest = std::move(parsed->spans);
    return out;
}

void renderLine(QTextCursor &cursor, QStringView line, Flags &f, int &length, const RichTextStyles &st, LineRecord &record)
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

// The final line grew and keeps its shape: only its spans from the first one that changed are
// put out again, then any lines after it are rendered. The document is left as it was when it
// returns false.
bool continueLastLine(QTextDocument &doc, QTextCursor &cursor, const QString &text, const RichTextStyles &st,
                      Progress &progress)
{
    LineRecord &record = progress.record;
    if (!record.continuable)
        return false;
    const LineStart from = progress.lastLine;
    // The final line held no line break.
    const qsizetype nl = text.indexOf(u'\n', std::max<qsizetype>(from.offset, progress.end));
    const QStringView line = QStringView(text).sliced(from.offset, (nl < 0 ? text.size() : nl) - from.offset);
    const QStringView before = QStringView(text).sliced(from.offset, progress.end - from.offset);
    // The record's content becomes the line's, which extends it.
    LineClass &c = record.shape;
    const qsizetype contentBefore = c.content.size();
    if (numberedSettled(c, before, line.sliced(before.size()))) {
        c.content += line.sliced(before.size());
    } else if (!settled(before)) {
        LineClass now = classify(line, from.flags, st);
        if (!now.sameShape(c))
            return false;
        c.content = std::move(now.content);
    } else if (c.trimmed) {
        c.content = trimmedSpacesTabs(line.sliced(c.contentFrom)).toString();
    } else {
        c.content += line.sliced(before.size());
    }
    int length = 0;
    if (const std::optional<QStringView> added = appendedText(record, contentBefore)) {
        // The final span only grew: the added text goes at the end of the output.
        Span &last = record.parsed.spans.last();
        length = doc.characterCount() - 1;
        if (cursor.position() != length)
            cursor.setPosition(length);
        const QString clean = needsCleaning(*added) ? cleaned(*added) : unowned(*added);
        insert(cursor, clean, c.type == LineClass::Code ? st.code : st.spanFormat(c.kind, last), length);
        last.text += clean;
    } else {
        std::optional<Continuation> next = grownSpans(record);
        if (!next || next->isEmpty())
            return false;
        // The spans before the continuation's base are unchanged; those after it are compared with
        // its pieces.
        const QList<Span> &old = record.parsed.spans;
        const qsizetype base = next->base;
        const qsizetype count = next->count();
        int position = record.contentStart;
        for (qsizetype i = 0; i < base; ++i)
            position += int(old[i].text.size());
        qsizetype same = 0;
        for (; base + same < old.size() && same < count; ++same) {
            const Continuation::Piece piece = next->piece(old, same);
            const Span &was = old[base + same];
            // A piece's kept characters begin the earlier span.
            if (!was.sameStyle(*piece.style) || was.text.size() != piece.size()
                || QStringView(was.text).sliced(piece.kept.size()) != piece.parsed)
                break;
            position += int(was.text.size());
        }
        // The first changed span keeps the text it shares with its new version, whole characters.
        qsizetype kept = 0;
        if (base + same < old.size() && same < count) {
            const Continuation::Piece piece = next->piece(old, same);
            const QString &was = old[base + same].text;
            if (old[base + same].sameStyle(*piece.style)) {
                const qsizetype shared = std::min(was.size(), piece.size());
                kept = piece.kept.size();
                while (kept < shared && was[kept] == piece.parsed[kept - piece.kept.size()])
                    ++kept;
                if (kept > 0 && kept < shared && was[kept - 1].isHighSurrogate())
                    --kept;
            }
        }
        length = position + int(kept);
        const int end = doc.characterCount() - 1;
        if (length < end) {
            // The cursor stays at the end between continuations: the output after `length` is
            // selected back from there.
            if (cursor.position() != end)
                cursor.setPosition(end);
            cursor.setPosition(length, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        } else if (cursor.position() != length) {
            cursor.setPosition(length);
        }
        for (qsizetype i = same; i < count; ++i) {
            const Continuation::Piece piece = next->piece(old, i);
            const QTextCharFormat &format = c.type == LineClass::Code ? st.code : st.spanFormat(c.kind, *piece.style);
            const qsizetype skip = i == same ? kept : 0;
            // Span texts are clean already; the document copies what it takes.
            if (skip < piece.kept.size()) {
                insert(cursor, piece.kept.sliced(skip).toString() + piece.parsed, format, length);
            } else {
                insert(cursor, unowned(piece.parsed.sliced(skip - piece.kept.size())), format, length);
            }
        }
        RichTextInline::apply(record.parsed, std::move(*next));
    }
    progress.end = text.size();
    if (nl >= 0) {
        Flags flags = from.flags;
        advance(flags, c);
        render(cursor, text, LineStart{flags, int(nl + 1), from.index + 1, length}, st, progress);
    }
    return true;
}

} // namespace

void render(QTextCursor &cursor, QStringView text, LineStart from, const RichTextStyles &st, Progress &progress)
{
    qsizetype pos = from.offset;
    int index = from.index;
    Flags flags = from.flags;
    int length = from.length;
    for (;;) {
        const qsizetype nl = text.indexOf(u'\n', pos);
        progress.lastLine = LineStart{flags, int(pos), index, length};
        renderLine(cursor, nl < 0 ? text.sliced(pos) : text.sliced(pos, nl - pos), flags, length, st,
                   progress.record);
        if (nl < 0)
            break;
        pos = nl + 1;
        ++index;
    }
    progress.end = text.size();
}

void extend(QTextDocument &doc, const QString &text, const RichTextStyles &st, Progress &progress)
{
    if (progress.cursor.isNull() || progress.cursor.document() != &doc)
        progress.cursor = QTextCursor(&doc);
    QTextCursor &cursor = progress.cursor;
    // One edit block: no cursor geometry per insertion and a single change notification.
    cursor.beginEditBlock();
    if (!continueLastLine(doc, cursor, text, st, progress)) {
        const LineStart from = progress.lastLine;
        cursor.setPosition(from.length);
        if (from.length < doc.characterCount() - 1) {
            // Cut the output of the last line. The block it was appended to keeps its formats, which
            // removal would otherwise take from the cut block when that block was empty.
            const QTextBlock kept = cursor.block();
            const QTextBlockFormat keptFormat = from.length > 0 ? kept.blockFormat() : QTextBlockFormat();
            const QTextCharFormat keptCharFormat = from.length > 0 ? kept.charFormat() : QTextCharFormat();
            cursor.setPosition(doc.characterCount() - 1, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            cursor.setBlockFormat(keptFormat);
            cursor.setBlockCharFormat(keptCharFormat);
        }
        render(cursor, text, from, st, progress);
    }
    cursor.endEditBlock();
}

} // namespace RichTextMarkdown
