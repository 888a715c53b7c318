/*
 * Converts UUIDs to and from the 36-character hyphenated form. Both directions go through 16 bytes
 * in text order, most significant byte first, and share the same hyphen positions. Output is upper
 * case, while parsing takes either case.
 */
#include "model/UuidText.h"

#include <array>

namespace {

bool isHyphenPosition(qsizetype i)
{
    return i == 8 || i == 13 || i == 18 || i == 23;
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

namespace UuidText {

QString format(const QUuid &uuid)
{
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    std::array<unsigned char, 16> bytes{};
    // Shifts of 24, 16, 8 and 0 put the high byte first whatever the machine's byte order:
    // 0x12345678 becomes 12 34 56 78.
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(uuid.data1 >> (24 - 8 * i));
    bytes[4] = static_cast<unsigned char>(uuid.data2 >> 8);
    bytes[5] = static_cast<unsigned char>(uuid.data2);
    bytes[6] = static_cast<unsigned char>(uuid.data3 >> 8);
    bytes[7] = static_cast<unsigned char>(uuid.data3);
    for (int i = 0; i < 8; ++i)
        bytes[static_cast<size_t>(8 + i)] = uuid.data4[i];

    QString text(36, Qt::Uninitialized);
    QChar *out = text.data();
    qsizetype pos = 0;
    for (unsigned char byte : bytes) {
        // One check per byte is enough, because the hyphen positions all fall between two bytes,
        // not inside a digit pair.
        if (isHyphenPosition(pos))
            out[pos++] = u'-';
        out[pos++] = QChar(digits[byte >> 4]);
        out[pos++] = QChar(digits[byte & 0xF]);
    }
    return text;
}

std::optional<QUuid> parse(QStringView text)
{
    // The exact length also rules out the braced form and keeps text[i] in range below.
    if (text.size() != 36)
        return std::nullopt;
    std::array<unsigned char, 16> bytes{};
    int nibble = 0;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text[i].unicode();
        if (isHyphenPosition(i)) {
            if (c != u'-')
                return std::nullopt;
            continue;
        }
        const int value = hexValue(c);
        if (value < 0)
            return std::nullopt;
        // nibble counts hex digits without hyphens, so the digit at index 9 is number 8 and starts
        // byte 4. An even digit sets the high half and the next fills the low one: "1F" gives
        // 0x10, then 0x1F.
        auto &byte = bytes[static_cast<size_t>(nibble / 2)];
        byte = static_cast<unsigned char>(nibble % 2 == 0 ? value << 4 : (byte | value));
        ++nibble;
    }
    const auto word = [&](size_t i) { return static_cast<ushort>(bytes[i] << 8 | bytes[i + 1]); };
    const uint first = static_cast<uint>(bytes[0]) << 24 | static_cast<uint>(bytes[1]) << 16
                       | static_cast<uint>(bytes[2]) << 8 | bytes[3];
    return QUuid(first, word(4), word(6), bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13],
                 bytes[14], bytes[15]);
}

} // namespace UuidText
