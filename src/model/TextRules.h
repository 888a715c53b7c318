#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Text semantics shared by the records and the screens: characters are grapheme clusters, two
// texts are equal when canonically equivalent, and ordering is by code point.
namespace TextRules {

// Number of grapheme clusters.
qsizetype characterCount(const QString &text);

// The first `count` grapheme clusters (all of the text when shorter).
QString characterPrefix(const QString &text, qsizetype count);
QString characterPrefix(QStringView text, qsizetype count);

// Canonical equivalence (compared in NFC); identical texts take a fast path.
bool canonicallyEqual(const QString &a, const QString &b);
bool canonicallyEqual(const std::optional<QString> &a, const std::optional<QString> &b);

// Three-way comparison by Unicode code point (not by UTF-16 unit): negative, zero or positive.
int compareCodePoints(QStringView a, QStringView b);

// Newline characters: LF, VT, FF, CR, U+0085, U+2028 and U+2029 (a CR LF pair counts as one).
bool isNewline(QChar c);

// Runs of ASCII a-z and 0-9 joined by single hyphens ("home-variant-2"), nothing else.
bool isLowerKebab(QStringView text);

// The text split at every newline, with empty pieces dropped.
QStringList nonEmptyLines(const QString &text);

} // namespace TextRules
