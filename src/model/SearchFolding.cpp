#include "model/SearchFolding.h"

#include <QStringView>

namespace SearchFolding {

namespace {

bool isAscii(QStringView text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// Whether every character is one that folding and composition leave as it is: ASCII other than
// capitals, and the common Chinese, Japanese and Korean blocks and their punctuation.
bool foldsToItself(QStringView text)
{
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80) {
            if (c >= u'A' && c <= u'Z')
                return false;
            continue;
        }
        const bool stable = (c >= 0x2010 && c <= 0x2027)    // dashes, quotation marks, ellipsis
                            || (c >= 0x3000 && c <= 0x303F) // CJK symbols and punctuation
                            || (c >= 0x3041 && c <= 0x3096) // hiragana (not the combining marks)
                            || (c >= 0x30A1 && c <= 0x30FA) // katakana
                            || (c >= 0x3400 && c <= 0x4DBF) // CJK extension A
                            || (c >= 0x4E00 && c <= 0x9FFF) // CJK unified ideographs
                            || (c >= 0xAC00 && c <= 0xD7A3) // Hangul syllables
                            || (c >= 0xFF01 && c <= 0xFF20) // fullwidth punctuation and digits
                            || (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65);
        if (!stable)
            return false;
    }
    return true;
}

QString asciiLower(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c >= u'A' && c <= u'Z') {
            QString lowered = text;
            char16_t *data = reinterpret_cast<char16_t *>(lowered.data());
            for (qsizetype j = i; j < lowered.size(); ++j) {
                if (data[j] >= u'A' && data[j] <= u'Z')
                    data[j] = char16_t(data[j] + (u'a' - u'A'));
            }
            return lowered;
        }
    }
    return text;
}

// Full case foldings that expand to more than one character (CaseFolding.txt status F) for the
// characters a user of Latin scripts meets; every other code point takes its simple folding.
const char16_t *fullFolding(char32_t c)
{
    switch (c) {
    case 0x00DF: // ß
    case 0x1E9E: // ẞ
        return u"ss";
    case 0xFB00:
        return u"ff";
    case 0xFB01:
        return u"fi";
    case 0xFB02:
        return u"fl";
    case 0xFB03:
        return u"ffi";
    case 0xFB04:
        return u"ffl";
    case 0xFB05:
    case 0xFB06:
        return u"st";
    case 0x0130: // İ
        return u"i\u0307";
    default:
        return nullptr;
    }
}

} // namespace

QString fold(const QString &text)
{
    // The common texts come back shared, neither copied nor normalised.
    if (foldsToItself(text))
        return text;
    if (isAscii(text))
        return asciiLower(text);
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QString folded;
    folded.reserve(composed.size());
    const qsizetype size = composed.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = composed.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < size && composed.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(composed.at(i).unicode(), composed.at(i + 1).unicode());
            ++i;
        }
        if (const char16_t *expansion = fullFolding(c)) {
            folded.append(QStringView(expansion));
            continue;
        }
        const char32_t f = QChar::toCaseFolded(c);
        if (QChar::requiresSurrogates(f)) {
            folded.append(QChar(QChar::highSurrogate(f)));
            folded.append(QChar(QChar::lowSurrogate(f)));
        } else {
            folded.append(QChar(char16_t(f)));
        }
    }
    return folded.normalized(QString::NormalizationForm_C);
}

bool containsFolded(const QString &text, const QString &foldedQuery)
{
    if (foldedQuery.isEmpty())
        return true;
    return fold(text).contains(foldedQuery);
}

bool contains(const QString &text, const QString &query) { return containsFolded(text, fold(query)); }

} // namespace SearchFolding
