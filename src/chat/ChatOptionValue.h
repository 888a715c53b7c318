#pragma once

#include <QAbstractButton>
#include <QPointer>

#include <QMenu>

// A borderless value button: the value in 12-pixel medium type with a small chevron after it,
// right-aligned. A click pops its menu up with the item titled like the value under the point
// 20 pixels left of the button's right edge, on its top edge.
class ChatOptionValue : public QAbstractButton
{
    Q_OBJECT

public:
    // Takes ownership of a menu that has no parent.
    ChatOptionValue(const QString &display, QMenu *menu, QWidget *parent = nullptr);

    QMenu *valuesMenu() const { return m_valuesMenu; }
    void openMenu();
    // The item whose title equals the shown value; nullptr when there is none.
    QAction *currentItem() const;
    // Where the menu opens, in the button's coordinates.
    QPoint menuAnchor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QMenu> m_valuesMenu;
};
