#pragma once

#include <QList>
#include <QString>
#include <optional>

// CommonMark inline spans of one line of an answer (code, emphasis, strong emphasis,
// strikethrough, links; block syntax stays text), parsed with md4c, and what a parse of a line
// knows about continuing it when the line grows while an answer streams.
namespace RichTextInline {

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


// The spans of a line's content and, when there is one, the last point where it can be cut: the
// spans of a longer content are then those before the cut (`cutOutput` characters of them) followed
// by the spans of the content from `cutContent` on.
struct Inline
{
    QList<Span> spans;
    qsizetype cutContent = -1;
    qsizetype cutOutput = 0;
};

// The spans of one line's content; an empty optional when it cannot be parsed.
std::optional<Inline> parse(QStringView content);

// The spans of a content that extends the content an earlier parse was from, as a change to the
// earlier spans: those before `base` stay, the one at `base` keeps its first `baseChars`
// characters (none when 0) and the spans parsed after the cut follow, the first of them joining it
// when `joins`. Pieces refer to the earlier spans, which must not change while they are used.
struct Continuation
{
    qsizetype base = 0;
    qsizetype baseChars = 0;
    bool joins = false;
    QList<Span> rest;
    qsizetype cutContent = -1;
    qsizetype cutOutput = 0;

    // One of the spans from `base` on: the characters kept of the earlier span, then parsed text.
    struct Piece
    {
        QStringView kept;
        QStringView parsed;
        const Span *style = nullptr;
        qsizetype size() const { return kept.size() + parsed.size(); }
    };
    qsizetype count() const { return rest.size() + (baseChars > 0 && !joins ? 1 : 0); }
    Piece piece(const QList<Span> &before, qsizetype index) const;
    bool isEmpty() const { return base == 0 && baseChars == 0 && rest.isEmpty(); }
};

// The continuation of `before` for `content`, which extends the content `before` was parsed
// from, parsing only the part after the last cut.
std::optional<Continuation> parseContinued(const Inline &before, QStringView content);

// `before` brought to the spans and cut of its continuation.
void apply(Inline &before, Continuation &&continuation);

// Text added without syntax to a final plain run can only extend it: no delimiter run, code span,
// link, entity, escape or autolink can open or close. A final syntax character keeps its flanking
// when the addition starts with a space, as the line's end is parsed followed by a guard space.
bool extendsPlainRun(QStringView before, QStringView added);

// Text added after a part since the last cut that holds no syntax, its own syntax characters one
// run of one character (not a backslash), only extends the final plain run: a lone run opens and
// closes nothing, and nothing before the cut is open.
bool addsLoneRun(QStringView sinceCut, QStringView added);

// ASCII characters that take part in inline syntax.
bool isSyntax(QChar c);

// Whether a link is kept: its scheme is http or https (in any case).
bool linkable(const QString &href);

// Text as it may enter a QTextCursor: "\r" is dropped, U+2029 becomes a line separator and NUL
// the replacement character.
QString cleaned(QStringView text);
bool needsCleaning(QStringView text);

} // namespace RichTextInline
