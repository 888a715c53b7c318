#pragma once

#include <QRect>
#include <QWidget>

#include <functional>

class QAccessibleInterface;
class QMouseEvent;

// The base of the chat views: a widget without a QLayout whose children are placed by hand, in
// top-left coordinates, in one place (layoutChildren()). That runs on every resize, once per event
// loop turn after scheduleLayout(), and at once from layoutNow().
//
// A view that reacts to a press answers isPressable() and pressed(); it then gets an accessibility
// interface with the role of a button, its accessible name (or title) as name and a press action
// that calls pressed().
//
// A view that shows hover calls trackHover() and answers hoverChanged(): it is hovered exactly
// while its window is the active one and the pointer is over it, also when it was shown, moved,
// rebuilt or scrolled under a pointer that stays still (see ChatHoverTracker).
class ChatFlippedView : public QWidget
{
    Q_OBJECT

public:
    explicit ChatFlippedView(QWidget *parent = nullptr);
    ~ChatFlippedView() override;

    // Asks for a layout on the next event loop turn; several requests make one layout.
    void scheduleLayout();
    bool layoutPending() const { return m_layoutPending; }
    // Lays the children out now (and drops a pending request).
    void layoutNow();

    // A frame rounded outward to whole pixels; negative sizes become 0.
    static QRect integral(qreal x, qreal y, qreal width, qreal height);
    static QRect integral(const QRectF &frame) { return integral(frame.x(), frame.y(), frame.width(), frame.height()); }

    // Lets a child that fixed its own size (the kit's glyph views) take any frame the layout gives.
    static void releaseFixedSize(QWidget *child);

    // Whether the view acts on a press (mouse down or the accessibility press action).
    virtual bool isPressable() const { return false; }
    // Runs the view's press callback; called for the accessibility press too.
    virtual void pressed() {}

    // Whether a view that tracks hover shows the pointer over it.
    bool isUnderPointer() const { return m_underPointer; }
    // ChatHoverTracker's check: `under` is the widget under the pointer (none outside the app's
    // windows).
    void pointerCheck(const QWidget *under);

protected:
    // Places the children for the current size. The default places nothing.
    virtual void layoutChildren() {}
    // Whether hover changes are taken now: only while the view's window is the active one.
    bool hoverAllowed() const;
    // Makes the view track hover (from its construction on).
    void trackHover();
    // The pointer came onto the view (true) or left it.
    virtual void hoverChanged(bool hovered) { Q_UNUSED(hovered); }
    // For a pressable view's mousePressEvent(): a left-button press runs pressed(), others pass on.
    void pressOnLeftButton(QMouseEvent *event);
    // Runs a press callback from a copy, for pressed(): the callback may release the view, so
    // nothing of it is touched afterwards.
    static void runPressCallback(std::function<void()> callback)
    {
        if (callback)
            callback();
    }

    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setUnderPointer(bool under);

    static QAccessibleInterface *accessibleFactory(const QString &className, QObject *object);

    bool m_layoutPending = false;
    bool m_tracksHover = false;
    bool m_underPointer = false;
};
