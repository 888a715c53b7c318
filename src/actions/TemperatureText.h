#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The temperature field's text: strict C-locale decimal numbers, independent of the process locale.
namespace TemperatureText {

// A decimal number in C syntax: an optional sign, digits with an optional "." (at least one digit
// on either side), an optional exponent ("e" or "E", optional sign, digits). Nothing else, not even
// surrounding white space; no hexadecimal, "nan" or "inf". A value too large for a double does not
// parse; one too small reads as zero.
std::optional<double> parse(QStringView text);

// parse() after removing spaces and tabs (not line breaks) from both ends.
std::optional<double> parseTrimmed(QStringView text);

// The shortest text that reads back as `value`, with ".0" added to whole numbers (0.7 -> "0.7",
// 1 -> "1.0").
QString format(double value);

} // namespace TemperatureText
