#include "model/TextRules.h"

#include <algorithm>

#include <QTextBoundaryFinder>

namespace TextRules {

qsizetype characterCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

namespace {

// Units of the first `count` clusters.
qsizetype prefixLength(QStringView text, qsizetype count)
{
    if (text.size() <= count)
        return text.size(); // every cluster holds at least one unit
    if (count <= 0)
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return end;
}

} // namespace

QString characterPrefix(const QString &text, qsizetype count)
{
    const qsizetype length = prefixLength(text, count);
    return length == text.size() ? text : text.left(length);
}

QString characterPrefix(QStringView text, qsizetype count)
{
    return text.left(prefixLength(text, count)).toString();
}

bool canonicallyEqual(const QString &a, const QString &b)
{
    if (a.constData() == b.constData() && a.size() == b.size())
        return true;
    if (a == b)
        return true;
    // Normalise only from the last ASCII character of the common prefix on: an ASCII character
    // is a starter that nothing before it composes with or reorders across, so the texts are
    // equivalent exactly when what follows it is. A text that grew at its end (a streamed
    // answer) is then compared without normalising all of it.
    const qsizetype shared = std::mismatch(a.cbegin(), a.cend(), b.cbegin(), b.cend()).first - a.cbegin();
    qsizetype start = shared - 1;
    while (start > 0 && a.at(start).unicode() >= 0x80)
        --start;
    start = std::max<qsizetype>(start, 0);
    const QStringView restA = QStringView(a).mid(start);
    const QStringView restB = QStringView(b).mid(start);
    return restA.toString().normalized(QString::NormalizationForm_C)
        == restB.toString().normalized(QString::NormalizationForm_C);
}

bool canonicallyEqual(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || canonicallyEqual(*a, *b);
}

int compareCodePoints(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        // Surrogates (U+D800..U+DFFF) encode code points above U+FFFF, so they sort after
        // U+E000..U+FFFF even though their units are smaller.
        if (x >= 0xD800 && y >= 0xD800) {
            const auto rank = [](char16_t c) { return c >= 0xE000 ? c - 0x800 : c + 0x2000; };
            return rank(x) < rank(y) ? -1 : 1;
        }
        return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

QStringList nonEmptyLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i <= size; ++i) {
        if (i == size || isNewline(text[i])) {
            if (i > start)
                lines.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

bool isLowerKebab(QStringView text)
{
    bool afterHyphen = true; // at the start, as after a hyphen: a run must follow
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
            afterHyphen = false;
        else if (u == u'-' && !afterHyphen)
            afterHyphen = true;
        else
            return false;
    }
    return !afterHyphen;
}

} // namespace TextRules
