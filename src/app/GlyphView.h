#pragma once

#include <QIcon>
#include <QWidget>

// An image view for a kit glyph: paints the icon at its size, centred, so a dynamic tint is
// resolved at every paint. Takes no mouse events.
class GlyphView : public QWidget
{
    Q_OBJECT

public:
    GlyphView(const QIcon &icon, int size, QWidget *parent);

    const QIcon &icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon m_icon;
    int m_size;
};
