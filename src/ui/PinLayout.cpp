/*
 * Stacks children over one another, each filling the container less its own insets. m_entries
 * pairs items with insets in insertion order and owns the items until takeAt() hands one out.
 * Changes to it call invalidate() so that Qt lays out again.
 */
#include "ui/PinLayout.h"

#include <QWidget>

PinLayout::PinLayout(QWidget *container) : QLayout(container)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

PinLayout::~PinLayout()
{
    // takeAt() gives up ownership, so the item is deleted here; deleting a QWidgetItem leaves its
    // widget alive.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void PinLayout::pinWidget(QWidget *widget, const QMargins &insets)
{
    for (Entry &entry : m_entries) {
        if (entry.item->widget() == widget) {
            entry.insets = insets;
            invalidate();
            return;
        }
    }
    // Makes the widget a child of the container, which the layout needs before it can place it.
    addChildWidget(widget);
    m_entries.append(Entry{new QWidgetItem(widget), insets});
    invalidate();
}

QMargins PinLayout::insetsOf(const QWidget *widget) const
{
    for (const Entry &entry : m_entries) {
        if (entry.item->widget() == widget)
            return entry.insets;
    }
    return {};
}

void PinLayout::addItem(QLayoutItem *item)
{
    // Items that arrive this way start with zero insets; pinWidget() can change them later.
    m_entries.append(Entry{item, {}});
    invalidate();
}

QLayoutItem *PinLayout::itemAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries.at(index).item : nullptr;
}

QLayoutItem *PinLayout::takeAt(int index)
{
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    QLayoutItem *item = m_entries.takeAt(index).item;
    invalidate();
    return item;
}

int PinLayout::count() const
{
    return int(m_entries.size());
}

void PinLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    for (const Entry &entry : m_entries) {
        const QRect target = rect.marginsRemoved(entry.insets);
        // Insets wider than the container would give a negative size: 10 less 8 on both sides is
        // -6, raised to 0.
        entry.item->setGeometry(QRect(target.topLeft(), target.size().expandedTo(QSize(0, 0))));
    }
}

QSize PinLayout::combined(QSize (QLayoutItem::*measure)() const) const
{
    QSize size(0, 0);
    for (const Entry &entry : m_entries) {
        // Items of hidden widgets count as empty and add nothing. An 80 × 20 item with insets of
        // 10 all round asks for 100 × 40.
        if (!entry.item->isEmpty())
            size = size.expandedTo((entry.item->*measure)().grownBy(entry.insets));
    }
    return size;
}

QSize PinLayout::sizeHint() const
{
    return combined(&QLayoutItem::sizeHint);
}

QSize PinLayout::minimumSize() const
{
    return combined(&QLayoutItem::minimumSize);
}

Qt::Orientations PinLayout::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}
