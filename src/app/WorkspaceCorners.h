#pragma once

#include <QWidget>

// Drawn over the workspace panel's content: the window fill outside the panel's rounded corners
// and the panel's hairline border, so the hosted screen is clipped to the rounded panel.
// Takes no mouse events. Stays above the panel's other children, also when one of them is raised.
class WorkspaceCorners : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal radius = 16;

    explicit WorkspaceCorners(QWidget *panel);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
