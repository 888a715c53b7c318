/*
 * Cuts buffered bytes into lines for a caller that alternates append() with nextLine() until it
 * returns false. Bytes before m_start are already handed out, and those up to m_scan are known to
 * hold no terminator. Going over the limit empties the buffer and makes both methods do nothing
 * from then on.
 */
#include "generation/SseLineReader.h"

#include <cstring>

SseLineReader::SseLineReader(qsizetype maxLineBytes) : m_maxLineBytes(maxLineBytes) {}

void SseLineReader::append(const QByteArray &bytes)
{
    if (m_overflowed)
        return;
    compact();
    const qsizetype needed = m_buffer.size() + bytes.size();
    if (m_buffer.capacity() < needed)
        m_buffer.reserve(qMax(needed, 2 * m_buffer.capacity()));
    m_buffer.append(bytes);
}

void SseLineReader::compact()
{
    // Drop consumed bytes once they make up most of the buffer: amortised linear.
    if (m_start > 0 && m_start >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_start);
        // m_scan never falls behind m_start, so it stays non-negative after the shift.
        m_scan -= m_start;
        m_start = 0;
    }
}

bool SseLineReader::nextLine(QByteArrayView &line, bool atEnd)
{
    if (m_overflowed)
        return false;
    const char *data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    while (m_scan < size) {
        const char *from = data + m_scan;
        const auto *lf = static_cast<const char *>(std::memchr(from, '\n', size_t(size - m_scan)));
        // The CR search stops at the LF, so the earlier terminator wins: "ab\r\ncd" ends at the
        // CR, and the LF then closes an empty line, which is skipped.
        const auto *cr = static_cast<const char *>(std::memchr(from, '\r', size_t((lf ? lf : data + size) - from)));
        const char *end = cr ? cr : lf;
        if (!end) {
            m_scan = size;
            break;
        }
        const qsizetype endIndex = end - data;
        const qsizetype begin = m_start;
        m_start = m_scan = endIndex + 1;
        if (endIndex - begin > m_maxLineBytes) {
            m_overflowed = true;
            m_buffer.clear();
            m_start = m_scan = 0;
            return false;
        }
        if (endIndex > begin) {
            line = QByteArrayView(data + begin, endIndex - begin);
            return true;
        }
    }
    // An unfinished line counts too, so input without terminators cannot grow the buffer forever.
    if (m_scan - m_start > m_maxLineBytes) {
        m_overflowed = true;
        m_buffer.clear();
        m_start = m_scan = 0;
        return false;
    }
    if (atEnd && m_start < size) {
        line = QByteArrayView(data + m_start, size - m_start);
        m_start = m_scan = size;
        return true;
    }
    return false;
}
