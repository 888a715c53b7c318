#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class QPlainTextEdit;
class QTextDocument;
class QTextEdit;

// The text of a plain-text QTextDocument exactly as it was given and edited. The document turns
// every line break (LF, CR LF, a lone CR, U+2029 and Qt's frame marks U+FDD0 and U+FDD1) into a
// block break and toPlainText() also turns U+00A0 into a space and U+2028 into LF; this keeps,
// for every block break, the characters it stood for, so text() gives back the given text
// character for character, with the user's edits applied. A line break the user types or pastes
// is LF; one that comes back by undo or redo is what it was.
class ExactPlainText : public QObject
{
    Q_OBJECT

public:
    // Follows every later change of the edit's document; owned by the edit. Give it the edit
    // before its text is set.
    explicit ExactPlainText(QTextEdit *edit);
    explicit ExactPlainText(QPlainTextEdit *edit);

    // Replaces the edit's text (its setPlainText) and clears its undo history.
    void setText(const QString &text);
    QString text() const;

    // The line breaks of `text` in order, each as the characters the document reads as one.
    static QStringList lineBreaks(const QString &text);

private:
    ExactPlainText(QWidget *edit, QTextDocument *document);
    void changed(int position, int removed, int added);
    int remember(const QString &lineBreak);
    void mark(int blockNumber, int id);
    int markOf(int blockNumber) const;
    QHash<int, int> markCounts() const;
    int breakOf(int blockNumber, const QHash<int, int> &marks, const QSet<int> &kept);
    void rebuild();

    QTextEdit *m_edit = nullptr;
    QPlainTextEdit *m_plainEdit = nullptr;
    QTextDocument *m_document;
    // The document's text as last seen, with U+2029 at every block break.
    QString m_raw;
    // For every block after the first, the id of the line break before it.
    QList<int> m_breaks;
    // Every line break ever seen, by id. Block formats carry the id of the break before their
    // block, so a block that undo brings back tells which break it had.
    QHash<int, QString> m_known;
    int m_nextId = 1;
    bool m_setting = false;
};
