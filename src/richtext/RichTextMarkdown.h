#pragma once

#include "richtext/RichTextInline.h"
#include "richtext/RichTextStyles.h"

#include <QString>
#include <QTextBlockFormat>
#include <QTextCursor>

class QTextCharFormat;
class QTextDocument;

// The line-based Markdown dialect of answers: headings, quotes, numbered badges with their
// continuation lines, bullets and fenced code, each line's content set as inline spans; and its
// streaming continuation, which brings a rendering of a text to the rendering of a longer text
// by putting out again only what the added characters can change.
namespace RichTextMarkdown {

using LineKind = RichTextStyles::LineKind;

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

// How one line renders, decided from the line and the carried flags alone.
struct LineClass
{
    enum Type { Fence, Blank, Code, Normal };
    Type type = Normal;
    LineKind kind = LineKind::Body;
    bool quoted = false;
    bool numbered = false;
    bool bullet = false;
    // A continuation line: the content is the line without the spaces and tabs around it.
    bool trimmed = false;
    QString badge;
    QTextBlockFormat block;
    qsizetype contentFrom = 0;
    QString content;

    // Same output apart from the content.
    bool sameShape(const LineClass &o) const
    {
        return type == o.type && kind == o.kind && quoted == o.quoted && numbered == o.numbered && bullet == o.bullet
               && trimmed == o.trimmed && badge == o.badge && block == o.block && contentFrom == o.contentFrom;
    }
};

// The output of the text's final line, kept so that a longer version of it can be continued in
// place: the spans after `contentStart` are replaced from the first one that changed.
struct LineRecord
{
    LineClass shape;
    int contentStart = 0;
    RichTextInline::Inline parsed;
    bool continuable = false;
};

// What a rendering leaves for its continuation: where the final line started, what it put out and
// where the text ended (the final line holds no "\n").
struct Progress
{
    LineStart lastLine;
    LineRecord record;
    qsizetype end = 0;
    // The continuations' cursor, kept from one to the next.
    QTextCursor cursor;
};

QStringView trimmedSpacesTabs(QStringView s);
// A fence line: "```" after optional spaces and tabs (a language name may follow).
bool isFence(QStringView line);

// Inserts text at the cursor and counts its characters into `length`; `clean` is text cleaned
// already (RichTextInline::cleaned), `text` is cleaned on the way.
void insert(QTextCursor &cursor, const QString &clean, const QTextCharFormat &format, int &length);
void insert(QTextCursor &cursor, QStringView text, const QTextCharFormat &format, int &length);

// Renders the lines of `text` from `from` on at the cursor; `progress` receives where the final
// line started and what it put out.
void render(QTextCursor &cursor, QStringView text, LineStart from, const RichTextStyles &st, Progress &progress);

// Brings `doc`, the rendering of a prefix of `text` that left `progress`, to the rendering of
// `text`: the final line is continued in place when it only grew and keeps its shape, else it is
// cut and rendered again with the flags carried into it, followed by the new lines.
void extend(QTextDocument &doc, const QString &text, const RichTextStyles &st, Progress &progress);

} // namespace RichTextMarkdown
