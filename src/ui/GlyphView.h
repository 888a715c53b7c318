#pragma once

#include <QIcon>
#include <QWidget>

// A plain image view: paints its icon scaled proportionally into the largest centred square.
class GlyphView : public QWidget
{
    Q_OBJECT

public:
    explicit GlyphView(qreal side, QWidget *parent = nullptr);

    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon &icon);
    qreal side() const { return m_side; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_side;
    QIcon m_icon;
};
