#pragma once

#include <QWidget>

#include <functional>
#include <initializer_list>

class QAccessibleInterface;

// The kit's base for views that take a press or show hover by hand.
//
// Press: a view given a press action (setPressAction(), or by answering isPressable() and
// pressed()) runs it on a left-button mouse-down, not on release, and on the accessibility press;
// assistive technology sees it as a button named by its accessible name (or its title). A press on
// an inner control that takes presses (a button, a switch) stays with that control; content that
// takes none (see passPressesOn()) hands it to the view.
//
// Hover: a view that calls trackHover() and answers hoverChanged() is hovered exactly while its
// window is the active one and the pointer is over it, also when it was shown, moved, rebuilt or
// scrolled under a pointer that stays still (see HoverTracker).
class PressableView : public QWidget
{
    Q_OBJECT

public:
    explicit PressableView(QWidget *parent = nullptr);
    ~PressableView() override;

    // Makes the view pressable: a press runs `action`.
    void setPressAction(std::function<void()> action);
    // Whether the view acts on a press (mouse down or the accessibility press action).
    virtual bool isPressable() const { return bool(m_pressAction); }
    // Runs the press action, from a copy: the action may release the view, so nothing of it is
    // touched afterwards.
    virtual void pressed();

    // Whether a view that tracks hover shows the pointer over it.
    bool isUnderPointer() const { return m_underPointer; }
    // HoverTracker's check: `under` is the widget under the pointer (none outside the app's windows).
    void pointerCheck(const QWidget *under);

protected:
    // Content of the view that takes no press of its own (labels, icons): a press on it is the view's.
    static void passPressesOn(std::initializer_list<QWidget *> content);

    // Whether hover changes are taken now: only while the view's window is the active one.
    bool hoverAllowed() const;
    // Makes the view track hover (from its construction on).
    void trackHover();
    // The pointer came onto the view (true) or left it.
    virtual void hoverChanged(bool hovered) { Q_UNUSED(hovered); }

    // A pressable view takes a left-button press and runs pressed(); other presses pass on.
    void mousePressEvent(QMouseEvent *event) override;
    // Keeps the hover: a view that is shown, hidden, moved, resized, entered or left, or whose
    // window's activation changes, has the pointer checked again.
    bool event(QEvent *event) override;

private:
    void setUnderPointer(bool under);

    static QAccessibleInterface *accessibleFactory(const QString &className, QObject *object);

    std::function<void()> m_pressAction;
    bool m_tracksHover = false;
    bool m_underPointer = false;
};
