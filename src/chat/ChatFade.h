#pragma once

#include "ui/VeltoUI.h"

#include <QWidget>

// A gradient from a colour at alpha 0 to the colour, over the whole view: left to right (solid at
// the right), right to left when reversed (solid at the left), or top to bottom when vertical
// (solid at the bottom). Takes no mouse events, so clicks reach what lies beneath.
class ChatFade : public QWidget
{
    Q_OBJECT

public:
    explicit ChatFade(QWidget *parent = nullptr);

    const VeltoUI::Color &color() const { return m_color; }
    void setColor(const VeltoUI::Color &color);
    bool isVertical() const { return m_vertical; }
    void setVertical(bool vertical);
    bool isReversed() const { return m_reversed; }
    void setReversed(bool reversed);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VeltoUI::Color m_color;
    bool m_vertical = false;
    bool m_reversed = false;
};
