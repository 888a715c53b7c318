#pragma once

#include <QString>

// Case-insensitive containment of every search of the app (conversations, the action chooser and
// the action list): both texts are compared after canonical composition and Unicode case folding,
// so "ÉCOLE" finds "école", "ΣΟΦΊΑ" finds "σοφία", "STRASSE" finds "straße" and a decomposed
// accent finds a composed one.
namespace SearchFolding {

// The comparison form of a text: NFC, every code point case-folded (with the full foldings of
// "ß" and the Latin ligatures), NFC again. An ASCII text is only lower-cased.
QString fold(const QString &text);

// Whether `text` contains `query`; both are folded here.
bool contains(const QString &text, const QString &query);
// The same with the query already folded.
bool containsFolded(const QString &text, const QString &foldedQuery);

} // namespace SearchFolding
