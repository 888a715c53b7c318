#pragma once

#include <QAbstractButton>

// One of the frameless window's own title buttons: a filled circle that shows its glyph while the
// pointer is over it. Clicking closes, minimises or zooms the window. Tab reaches it (Space presses
// it); its focus ring lies outside the circle and is painted by the parent (ringRect()).
class WindowButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum Kind { Close, Minimize, Zoom };

    WindowButton(Kind kind, QWidget *parent);

    Kind kind() const { return m_kind; }

    // Zoom: maximised windows return to normal size, others are maximised.
    static void toggleZoom(QWidget *window);

    // The focus ring around the button, in the parent's coordinates.
    QRectF ringRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void perform();

    Kind m_kind;
    bool m_hovered = false;
};
