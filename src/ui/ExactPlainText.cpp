#include "ui/ExactPlainText.h"

#include <QPlainTextEdit>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace {

// The block format property holding the id of the line break before the block.
constexpr int breakProperty = QTextFormat::UserProperty + 0x2029;

constexpr QChar blockBreak = QChar::ParagraphSeparator;

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

} // namespace

ExactPlainText::ExactPlainText(QTextEdit *edit) : ExactPlainText(static_cast<QWidget *>(edit), edit->document())
{
    m_edit = edit;
}

ExactPlainText::ExactPlainText(QPlainTextEdit *edit) : ExactPlainText(static_cast<QWidget *>(edit), edit->document())
{
    m_plainEdit = edit;
}

ExactPlainText::ExactPlainText(QWidget *edit, QTextDocument *document) : QObject(edit), m_document(document)
{
    m_raw = m_document->toRawText();
    for (int block = 1; block < m_document->blockCount(); ++block)
        m_breaks.append(remember(u"\n"_s));
    connect(m_document, &QTextDocument::contentsChange, this, &ExactPlainText::changed);
}

QStringList ExactPlainText::lineBreaks(const QString &text)
{
    // As QTextCursor::insertText splits text into blocks.
    QStringList breaks;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            breaks.append(u"\r\n"_s);
            ++i;
        } else if (isLineBreak(c)) {
            breaks.append(QString(c));
        }
    }
    return breaks;
}

void ExactPlainText::setText(const QString &text)
{
    m_setting = true;
    if (m_edit)
        m_edit->setPlainText(text);
    else
        m_plainEdit->setPlainText(text);
    const QStringList breaks = lineBreaks(text);
    const int blocks = m_document->blockCount();
    const bool undo = m_document->isUndoRedoEnabled();
    m_document->setUndoRedoEnabled(false);
    m_breaks.clear();
    for (int block = 1; block < blocks; ++block) {
        const int id = remember(breaks.size() == blocks - 1 ? breaks.at(block - 1) : u"\n"_s);
        m_breaks.append(id);
        mark(block, id);
    }
    m_document->setUndoRedoEnabled(undo);
    m_raw = m_document->toRawText();
    m_setting = false;
}

QString ExactPlainText::text() const
{
    QString exact;
    exact.reserve(m_raw.size());
    qsizetype next = 0;
    for (const QChar c : m_raw) {
        if (c == blockBreak && next < m_breaks.size())
            exact.append(m_known.value(m_breaks.at(next++), u"\n"_s));
        else
            exact.append(c);
    }
    return exact;
}

int ExactPlainText::remember(const QString &lineBreak)
{
    const int id = m_nextId++;
    m_known.insert(id, lineBreak);
    return id;
}

void ExactPlainText::mark(int blockNumber, int id)
{
    QTextCursor cursor(m_document->findBlockByNumber(blockNumber));
    QTextBlockFormat format;
    format.setProperty(breakProperty, id);
    cursor.mergeBlockFormat(format);
}

int ExactPlainText::markOf(int blockNumber) const
{
    return m_document->findBlockByNumber(blockNumber).blockFormat().intProperty(breakProperty);
}

void ExactPlainText::changed(int position, int removed, int added)
{
    if (m_setting)
        return;
    const QString raw = m_document->toRawText();
    if (raw == m_raw)
        return; // formats only
    // The changed range, within both texts and without what the two share at its ends (Qt may
    // report more than changed).
    qsizetype start = qBound(qsizetype(0), qsizetype(position), std::min(m_raw.size(), raw.size()));
    qsizetype oldEnd = std::clamp(qsizetype(position) + removed, start, m_raw.size());
    qsizetype newEnd = std::clamp(qsizetype(position) + added, start, raw.size());
    while (start < oldEnd && start < newEnd && m_raw.at(start) == raw.at(start))
        ++start;
    while (oldEnd > start && newEnd > start && m_raw.at(oldEnd - 1) == raw.at(newEnd - 1)) {
        --oldEnd;
        --newEnd;
    }
    const QStringView before(m_raw);
    const QStringView after(raw);
    const qsizetype first = before.first(start).count(blockBreak); // breaks before the change
    const qsizetype gone = before.sliced(start, oldEnd - start).count(blockBreak);
    const qsizetype come = after.sliced(start, newEnd - start).count(blockBreak);
    m_raw = raw;

    if (first + gone > m_breaks.size()) {
        rebuild();
        return;
    }
    m_breaks.remove(first, gone);
    if (m_breaks.size() + come != m_document->blockCount() - 1) {
        rebuild();
        return;
    }
    if (come == 0)
        return;
    const QHash<int, int> marks = markCounts();
    const QSet<int> kept(m_breaks.cbegin(), m_breaks.cend());
    for (qsizetype i = 0; i < come; ++i)
        m_breaks.insert(first + i, breakOf(int(first + i + 1), marks, kept));
}

QHash<int, int> ExactPlainText::markCounts() const
{
    QHash<int, int> counts;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next())
        ++counts[block.blockFormat().intProperty(breakProperty)];
    return counts;
}

int ExactPlainText::breakOf(int blockNumber, const QHash<int, int> &marks, const QSet<int> &kept)
{
    // A break that undo or redo brought back has its block's mark, known and on no other block;
    // a block made by Return or a paste copies the mark of the block it was split from, or has none.
    const int id = markOf(blockNumber);
    if (id != 0 && m_known.contains(id) && marks.value(id) == 1 && !kept.contains(id))
        return id;
    return remember(u"\n"_s);
}

void ExactPlainText::rebuild()
{
    // Out of step with the document: every break is read from the blocks.
    const QHash<int, int> marks = markCounts();
    m_breaks.clear();
    for (int block = 1; block < m_document->blockCount(); ++block)
        m_breaks.append(breakOf(block, marks, {}));
}
