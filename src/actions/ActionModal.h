#pragma once

#include <QWidget>
#include <functional>

// The dimmed backdrop of a modal card laid over a window's content. It takes the keyboard focus:
// Return and keypad Enter call onConfirm, Escape calls onCancel, and every other key is swallowed.
// Clicks on the backdrop do nothing and reach nothing beneath it.
class ActionModal : public QWidget
{
    Q_OBJECT

public:
    explicit ActionModal(QWidget *parent = nullptr);

    std::function<void()> onCancel;  // may be empty
    std::function<void()> onConfirm; // may be empty

    // Becomes a child of `host` covering all of it, above its other children, and follows its size.
    void cover(QWidget *host);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};
