/*
 * Keeps widgets only for the rows of a long list that lie near the visible range. Scrolling,
 * viewport resizes, reset() and setFrame() all lead to update(), which drops far rows and builds
 * missing ones. It does nothing until both the factory and the frame function are set, so these
 * may come in either order.
 */
#include "chat/workspace/VirtualColumn.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

// The document owns this object as its QObject parent. A pitch of at least 1 keeps the division in
// range() defined.
VirtualColumn::VirtualColumn(QScrollArea *scroll, QWidget *document, int pitch)
    : QObject(document), m_scroll(scroll), m_document(document), m_pitch(std::max(pitch, 1))
{
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &VirtualColumn::update);
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &VirtualColumn::update);
    scroll->viewport()->installEventFilter(this);
}

// With 100 rows, pitch 50, top 500 and height 300, first is 10 - 4 = 6 and last is 849 / 50 + 4 =
// 20, so rows 6 to 19. Rounding up includes a partly visible last row.
std::pair<int, int> VirtualColumn::range(int count, int pitch, int visibleTop, int visibleHeight)
{
    if (count <= 0)
        return {0, 0};
    const int top = std::max(visibleTop, 0);
    const int first = std::clamp(top / pitch - margin, 0, count);
    const int last = std::clamp((top + std::max(visibleHeight, 0) + pitch - 1) / pitch + margin, first, count);
    return {first, last};
}

void VirtualColumn::release(QWidget *row)
{
    if (!row)
        return;
    // The row may be running the callback that got here.
    row->hide();
    row->deleteLater();
}

void VirtualColumn::reset(int count, Factory make)
{
    for (const QPointer<QWidget> &row : std::as_const(m_rows))
        release(row);
    m_rows.clear();
    m_count = std::max(count, 0);
    m_make = std::move(make);
    update();
}

void VirtualColumn::setFrame(Frame frame)
{
    m_frame = std::move(frame);
    relayout();
}

void VirtualColumn::relayout()
{
    if (m_frame) {
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
            if (it.value())
                it.value()->setGeometry(m_frame(it.key()));
        }
    }
    update();
}

QWidget *VirtualColumn::row(int index) const { return m_rows.value(index); }

QList<QWidget *> VirtualColumn::builtRows() const
{
    QList<int> indexes = m_rows.keys();
    std::sort(indexes.begin(), indexes.end());
    QList<QWidget *> rows;
    for (int index : std::as_const(indexes)) {
        if (QWidget *row = m_rows.value(index))
            rows.append(row);
    }
    return rows;
}

void VirtualColumn::update()
{
    if (!m_scroll || !m_document || !m_make || !m_frame)
        return;
    const int top = m_scroll->verticalScrollBar()->value();
    const int height = m_scroll->viewport()->height();
    const auto [first, last] = range(m_count, m_pitch, top, height);
    // Rows well out of range go; a band twice the margin wide is kept to avoid churn.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        // For the range [6, 20), rows 2 to 23 stay. A null pointer means the widget was deleted
        // elsewhere; its entry goes, so the loop below can build it again.
        if (it.key() < first - margin || it.key() >= last + margin || it.key() >= m_count || !it.value()) {
            release(it.value());
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    for (int index = first; index < last; ++index) {
        if (m_rows.contains(index))
            continue;
        QWidget *row = m_make(index);
        // Nothing is stored for a null row, so the factory is asked again at the next update.
        if (!row)
            continue;
        // setParent() hides a widget, hence the show() after it.
        row->setParent(m_document);
        row->setGeometry(m_frame(index));
        row->show();
        m_rows.insert(index, row);
    }
}

bool VirtualColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        update();
    return QObject::eventFilter(watched, event);
}
