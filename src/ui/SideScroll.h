#pragma once

#include <QObject>

class QAbstractScrollArea;
class QScrollArea;
class QWidget;

// A strip that scrolls sideways: tabs, thumbnails. It shows no scroll bar, which would lie over the
// items' lower part, hide it and take its clicks; the wheel moves it instead (a vertical turn moves
// it sideways), as do a sideways swipe and reveal(). A turn that cannot move it any further (at an
// end, or nothing to scroll) is left to the views beneath, so a transcript around a strip keeps
// scrolling.
class SideScroll : public QObject
{
    Q_OBJECT

public:
    // Turns the area's scroll bars off and watches its viewport; owned by the area.
    static SideScroll *install(QAbstractScrollArea *area);
    // Scrolls so that the whole of `item`, a widget in the area's document, shows; nothing while
    // it is hidden or not laid out yet.
    static void reveal(QScrollArea *area, QWidget *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SideScroll(QAbstractScrollArea *area);
    QAbstractScrollArea *m_area;
};
