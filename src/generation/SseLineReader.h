#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Splits a byte stream into non-empty lines. A line ends at LF, CR or CRLF (also when the CR and
// the LF arrive in different reads); empty lines are dropped. Bytes are scanned once: a long line
// that arrives in many reads is never rescanned from its start.
class SseLineReader
{
public:
    static constexpr qsizetype defaultMaxLineBytes = 16 * 1024 * 1024;

    explicit SseLineReader(qsizetype maxLineBytes = defaultMaxLineBytes);

    void append(const QByteArray &bytes);

    // Views the next complete line (without its terminator); false when none is complete. The view
    // stays valid until the next append(). At the end of the stream (atEnd), an unterminated last
    // line counts as complete.
    bool nextLine(QByteArrayView &line, bool atEnd = false);

    // True once a line grew beyond the limit; the reader then yields nothing more.
    bool overflowed() const { return m_overflowed; }

private:
    void compact();

    QByteArray m_buffer;
    qsizetype m_start = 0; // start of the pending line
    qsizetype m_scan = 0;  // first byte not yet searched for a terminator
    qsizetype m_maxLineBytes;
    bool m_overflowed = false;
};
