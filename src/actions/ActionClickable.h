#pragma once

#include "ui/PressableView.h"

#include <functional>

// A view that runs a click callback on mouse-down (not on release), on the accessibility press and
// on Space while it has the keyboard focus, with the accessible role of a button. Presses on
// buttons and switches inside it go to those controls; presses on any other content (labels,
// icons) reach the clickable. Children that take presses themselves must be buttons or switches.
class ActionClickable : public PressableView
{
    Q_OBJECT

public:
    explicit ActionClickable(std::function<void()> click, QWidget *parent = nullptr);

protected:
    // Paints only the keyboard focus ring; fills come from the kit's style.
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    bool m_keyboardFocus = false;
    // Space went down on the view; its release clicks.
    bool m_keyDown = false;
};
