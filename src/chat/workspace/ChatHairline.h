#pragma once

#include <QRectF>
#include <QWidget>

// A line thinner than a pixel or at a fractional position (the 0.5-point dividers): a child one
// pixel wider and higher than the line, painting the exact rectangle in the kit's line colour.
class ChatHairline : public QWidget
{
    Q_OBJECT

public:
    explicit ChatHairline(QWidget *parent = nullptr);

    // The line's rectangle in the parent's coordinates; a zero width or height hides it.
    void setLine(const QRectF &line);
    const QRectF &line() const { return m_line; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF m_line;
};
