#pragma once

#include <QAbstractButton>
#include <functional>

// A view that runs a click callback on mouse-down (not on release) and on the accessibility press,
// with the accessible role of a button. Presses on buttons and switches inside it go to those
// controls; presses on any other content (labels, icons) reach the clickable. Children that take
// presses themselves must be buttons or switches.
class ActionClickable : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ActionClickable(std::function<void()> click, QWidget *parent = nullptr);

    std::function<void()> click;

    // Runs click.
    void perform();

protected:
    // Paints only the keyboard focus ring; fills come from the kit's style.
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    bool m_keyboardFocus = false;
};
