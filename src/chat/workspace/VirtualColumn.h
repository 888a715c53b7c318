#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>

class QScrollArea;

// A column of equally spaced rows in a scroll area's document that builds row widgets only in
// and near the visible range, so a list of thousands costs what a screenful costs. Every reset
// releases the rows built so far and builds the visible ones afresh; scrolling builds the rows
// that come into range and releases those far out of it.
class VirtualColumn : public QObject
{
    Q_OBJECT

public:
    // Makes the widget of row `index` (parented to the document by the column).
    using Factory = std::function<QWidget *(int index)>;
    // The frame of row `index` in the document.
    using Frame = std::function<QRect(int index)>;

    VirtualColumn(QScrollArea *scroll, QWidget *document, int pitch);

    // Replaces every row: `count` rows, built on demand by `make`.
    void reset(int count, Factory make);
    // The frames of the rows (they change with the document's width).
    void setFrame(Frame frame);
    // Places the built rows again and builds those now in range.
    void relayout();

    int count() const { return m_count; }
    int pitch() const { return m_pitch; }
    // The widget of row `index` when it is built.
    QWidget *row(int index) const;
    // The rows built, by index.
    QList<QWidget *> builtRows() const;
    // How many rows beyond each end of the visible range are kept built.
    static constexpr int margin = 4;

    // The rows [first, last) to have built for a visible band of the document.
    static std::pair<int, int> range(int count, int pitch, int visibleTop, int visibleHeight);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();
    void release(QWidget *row);

    QPointer<QScrollArea> m_scroll;
    QPointer<QWidget> m_document;
    const int m_pitch;
    int m_count = 0;
    Factory m_make;
    Frame m_frame;
    QHash<int, QPointer<QWidget>> m_rows;
};
