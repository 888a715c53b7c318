#pragma once

#include <QObject>

class QAbstractScrollArea;
class QScrollArea;
class QWidget;

// Lets a horizontally scrolling area follow the mouse wheel too: a vertical wheel turn moves it
// sideways. A turn that cannot move it any further (at an end, or nothing to scroll) is left to the
// views beneath, so a transcript around a strip keeps scrolling.
class SideScroll : public QObject
{
    Q_OBJECT

public:
    // Watches the area's viewport; owned by the area.
    static SideScroll *install(QAbstractScrollArea *area);
    // The same for a strip of tabs, which shows no scroll bar: one would lie over the tabs, hide
    // their lower part and take their clicks. The wheel, a sideways swipe and reveal() move it.
    static SideScroll *installWithoutBars(QAbstractScrollArea *area);
    // Scrolls so that the whole of `item`, a widget in the area's document, shows; nothing while
    // it is hidden or not laid out yet.
    static void reveal(QScrollArea *area, QWidget *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SideScroll(QAbstractScrollArea *area);
    QAbstractScrollArea *m_area;
};
