#pragma once

#include <QString>
#include <QUuid>
#include <optional>

// UUIDs as text: 36 characters, hexadecimal digits in groups of 8-4-4-4-12 joined by "-".
namespace UuidText {

// Upper-case form, e.g. "598AD9C4-9783-4870-81AA-000000000004".
QString format(const QUuid &uuid);

// Strict parse: exactly 36 characters, hyphens at 8, 13, 18 and 23, hex digits of either case
// elsewhere; no braces. The nil UUID parses. Absent when the text is not a UUID.
std::optional<QUuid> parse(QStringView text);

} // namespace UuidText
