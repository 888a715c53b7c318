/*
 * Feeds byte streams to SseLineReader in chunks of differing size and compares the lines that come
 * out. The split helper acts as the receiving loop: it appends a chunk, drains the lines that are
 * complete, and after the last chunk drains once more with the end flag set. One data-driven test
 * cuts each stream at two points in every possible way, and another checks the byte limit per
 * line.
 */
#include "generation/SseLineReader.h"

#include <QTest>

// Line splitting of the event stream, independent of how the bytes are cut into reads.
class TestModelLines : public QObject
{
    Q_OBJECT

    static QList<QByteArray> split(const QList<QByteArray> &reads, qsizetype maxLine = SseLineReader::defaultMaxLineBytes,
                                   bool *overflowed = nullptr)
    {
        SseLineReader reader(maxLine);
        QList<QByteArray> lines;
        QByteArrayView line;
        for (const QByteArray &read : reads) {
            reader.append(read);
            // Each line is copied out of the view before the next call, so the result does not
            // depend on what the reader does with its buffer.
            while (reader.nextLine(line))
                lines.append(line.toByteArray());
        }
        // Passing true marks the end of input, which releases a tail without a terminator, such as
        // the "c" of the mixed row.
        while (reader.nextLine(line, true))
            lines.append(line.toByteArray());
        if (overflowed)
            *overflowed = reader.overflowed();
        return lines;
    }

private Q_SLOTS:
    void everyCutGivesTheSameLines_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<QByteArray>>("lines");
        // Empty lines are not reported: the double line feed gives three lines, not four.
        QTest::newRow("LF") << QByteArray("a\nbb\n\nccc\n") << QList<QByteArray>{"a", "bb", "ccc"};
        QTest::newRow("CR") << QByteArray("a\rbb\r\rccc\r") << QList<QByteArray>{"a", "bb", "ccc"};
        QTest::newRow("CRLF") << QByteArray("a\r\nbb\r\n\r\nccc\r\n") << QList<QByteArray>{"a", "bb", "ccc"};
        QTest::newRow("mixed") << QByteArray("\r\n\na\n\rb\r\r\nc") << QList<QByteArray>{"a", "b", "c"};
        QTest::newRow("UTF-8 kept whole") << QByteArray("data: 中文\r\ndata: é") << QList<QByteArray>{"data: 中文", "data: é"};
        QTest::newRow("no terminator") << QByteArray("only") << QList<QByteArray>{"only"};
        QTest::newRow("only terminators") << QByteArray("\r\n\r\n\n\r") << QList<QByteArray>{};
    }

    void everyCutGivesTheSameLines()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QList<QByteArray>, lines);
        QCOMPARE(split({stream}), lines);
        // Cuts may coincide or fall at the ends, which gives empty reads, and some fall between
        // the CR and LF of one terminator.
        for (qsizetype i = 0; i <= stream.size(); ++i)
            for (qsizetype j = i; j <= stream.size(); ++j)
                QCOMPARE(split({stream.left(i), stream.mid(i, j - i), stream.mid(j)}), lines);
        QList<QByteArray> bytes;
        for (char c : stream)
            bytes.append(QByteArray(1, c));
        QCOMPARE(split(bytes), lines);
    }

    void lineLimit()
    {
        bool overflowed = false;
        // The limit is inclusive and counts a line across reads: "123" plus "45" makes exactly 5
        // bytes.
        QCOMPARE(split({"12345\n123", "45\n"}, 5, &overflowed), (QList<QByteArray>{"12345", "12345"}));
        QVERIFY(!overflowed);
        // Overflow ends the output, so "later" is not returned although it would fit.
        QCOMPARE(split({"ok\n123456\nlater\n"}, 5, &overflowed), QList<QByteArray>{"ok"});
        QVERIFY(overflowed);
        // An unterminated line is refused as soon as it outgrows the limit.
        QCOMPARE(split({"ok\n1234", "56", "78"}, 5, &overflowed), QList<QByteArray>{"ok"});
        QVERIFY(overflowed);
    }
};

QTEST_GUILESS_MAIN(TestModelLines)
#include "test_model_lines.moc"
