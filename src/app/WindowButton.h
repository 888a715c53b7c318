#pragma once

#include <QAbstractButton>

// One of the frameless window's own title buttons: a filled circle that shows its glyph while the
// pointer is over it. Clicking closes, minimises or zooms the window.
class WindowButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum Kind { Close, Minimize, Zoom };

    WindowButton(Kind kind, QWidget *parent);

    Kind kind() const { return m_kind; }

    // Zoom: maximised windows return to normal size, others are maximised.
    static void toggleZoom(QWidget *window);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void perform();

    Kind m_kind;
    bool m_hovered = false;
};
