#pragma once

#include <QString>

class QTextDocument;
class RichTextStyles;

// Answers in HTML: detecting them (a telling block tag outside fenced blocks and code spans),
// sanitising them to the allow-listed tags without attributes, and importing them with the
// wrapper's style sheet, recoloured in ink.
namespace RichTextHtml {

// Scans whole lines for a telling tag outside code; the final line (no "\n" after it) is checked
// but not recorded, because later text can still turn it into code.
struct Detection
{
    qsizetype offset = 0;
    bool inFence = false;
    bool found = false;
    // How far the final line is known to hold no "<" (nor "\n").
    qsizetype plain = 0;

    // Scans on from `offset` a text that extends the one scanned before; whether a telling tag was
    // found (in the final line too).
    bool scan(QStringView text);
};

// Whether an answer takes the HTML path.
bool looksLikeHtml(QStringView text);

// The allow-listed markup of an HTML answer: tags re-emitted without attributes, other tags,
// comments and declarations removed, every other "<" escaped.
QString sanitized(QStringView html);

// Replaces the document's content by the sanitised answer; false when the import gives nothing.
bool render(QTextDocument &doc, const QString &text, const RichTextStyles &st);

} // namespace RichTextHtml
