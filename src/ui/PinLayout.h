#pragma once

#include <QLayout>
#include <QList>
#include <QMargins>

// Gives every item the whole container rectangle minus the item's own insets, so several
// children can be pinned to the same edges.
class PinLayout : public QLayout
{
    Q_OBJECT

public:
    explicit PinLayout(QWidget *container);
    ~PinLayout() override;

    // Adds the widget, or updates its insets when it is already an item.
    void pinWidget(QWidget *widget, const QMargins &insets);
    QMargins insetsOf(const QWidget *widget) const;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;

private:
    struct Entry
    {
        QLayoutItem *item;
        QMargins insets;
    };
    // The largest of the items' sizes grown by their insets.
    QSize combined(QSize (QLayoutItem::*measure)() const) const;

    QList<Entry> m_entries;
};
