#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

// Resizes a frameless window from its edges: within a few pixels of an edge the pointer shows the
// resize shape, and a left press there starts the system's interactive resize. Nothing happens
// while the window is maximised or in full screen. A child of the window it serves.
class WindowEdgeResizer : public QObject
{
    Q_OBJECT

public:
    // How far from the window's edge a press resizes the window.
    static constexpr int margin = 6;

    explicit WindowEdgeResizer(QWidget *window);

    // The edges a point (window coordinates) lies on.
    Qt::Edges edgesAt(QPoint windowPos) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchHandle();
    bool handleMouse(QEvent *event);

    QWidget *m_window;
    QPointer<QWindow> m_handle;
    bool m_cursorSet = false;
};
