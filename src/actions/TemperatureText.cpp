#include "actions/TemperatureText.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace TemperatureText {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The power of ten of the first non-zero digit of a well-formed unsigned number (its exponent
// clamped): positive for huge values, negative for tiny ones. Used only when a value is out of range.
qint64 leadingMagnitude(QStringView number)
{
    qsizetype point = number.indexOf(u'.');
    qsizetype exponentAt = number.indexOf(u'e', 0, Qt::CaseInsensitive);
    const QStringView mantissa = exponentAt < 0 ? number : number.first(exponentAt);
    if (point < 0 || point > mantissa.size())
        point = mantissa.size();
    qint64 exponent = 0;
    if (exponentAt >= 0) {
        bool ok = false;
        exponent = number.sliced(exponentAt + 1).toLongLong(&ok);
        if (!ok) // more digits than fit: only the sign matters
            exponent = number.sliced(exponentAt + 1).startsWith(u'-') ? -1'000'000 : 1'000'000;
        exponent = std::clamp<qint64>(exponent, -1'000'000, 1'000'000);
    }
    for (qsizetype i = 0; i < mantissa.size(); ++i) {
        if (mantissa[i] == u'.' || mantissa[i] == u'0')
            continue;
        const qint64 place = i < point ? point - i - 1 : point - i;
        return place + exponent;
    }
    return -1; // all zeros
}

} // namespace

std::optional<double> parse(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const qsizetype numberStart = i;
    qsizetype digits = 0;
    while (i < n && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        qsizetype exponentDigits = 0;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;

    // Only ASCII remains, so Latin-1 is exact; from_chars does not read the process locale.
    const QByteArray ascii = text.mid(numberStart).toLatin1();
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), value);
    if (error == std::errc::result_out_of_range) {
        if (leadingMagnitude(text.mid(numberStart)) > 0)
            return std::nullopt; // beyond the largest double
        value = 0;               // below the smallest
    } else if (error != std::errc() || end != ascii.constData() + ascii.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<double> parseTrimmed(QStringView text)
{
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return parse(text.sliced(start, end - start));
}

QString format(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace TemperatureText
