#pragma once

#include "ui/PressableView.h"
#include "ui/Rounding.h"

#include <QRect>

// The base of the chat views: a widget without a QLayout whose children are placed by hand, in
// top-left coordinates, in one place (layoutChildren()). That runs on every resize, once per event
// loop turn after scheduleLayout(), and at once from layoutNow(). Press and hover come from the
// kit's PressableView.
class ChatFlippedView : public PressableView
{
    Q_OBJECT

public:
    explicit ChatFlippedView(QWidget *parent = nullptr);

    // Asks for a layout on the next event loop turn; several requests make one layout.
    void scheduleLayout();
    bool layoutPending() const { return m_layoutPending; }
    // Lays the children out now (and drops a pending request).
    void layoutNow();

    // A frame rounded outward to whole pixels; negative sizes become 0.
    static QRect integral(qreal x, qreal y, qreal width, qreal height) { return Rounding::outward(x, y, width, height); }
    static QRect integral(const QRectF &frame) { return Rounding::outward(frame); }

    // Lets a child that fixed its own size (the kit's glyph views) take any frame the layout gives.
    static void releaseFixedSize(QWidget *child);

protected:
    // Places the children for the current size. The default places nothing.
    virtual void layoutChildren() {}

    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_layoutPending = false;
};
