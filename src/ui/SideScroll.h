#pragma once

#include <QObject>

class QAbstractScrollArea;

// Lets a horizontally scrolling area follow the mouse wheel too: a vertical wheel turn moves it
// sideways. A turn that cannot move it any further (at an end, or nothing to scroll) is left to the
// views beneath, so a transcript around a strip keeps scrolling.
class SideScroll : public QObject
{
    Q_OBJECT

public:
    // Watches the area's viewport; owned by the area.
    static SideScroll *install(QAbstractScrollArea *area);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SideScroll(QAbstractScrollArea *area);
    QAbstractScrollArea *m_area;
};
