#pragma once

#include "ui/VeltoUI.h"

#include <QObject>
#include <QRect>
#include <optional>

class QWidget;

// Paints a widget's rounded fill and hairline border beneath its own content, with the colours
// resolved against the widget's appearance on every paint, and repaints on appearance changes.
// A fill without rounding that is opaque in both appearances covers every pixel of the widget:
// the widget is then marked opaque (Qt::WA_OpaquePaintEvent), so what lies under it is not painted.
// A child of the styled widget; a widget has at most one.
class StyleDecorator : public QObject
{
    Q_OBJECT

public:
    StyleDecorator(QWidget *view, const VeltoUI::Color &fill, qreal radius, const std::optional<VeltoUI::Color> &border);

    static StyleDecorator *of(const QWidget *view);

    const VeltoUI::Color &fill() const { return m_fill; }
    qreal radius() const { return m_radius; }
    const std::optional<VeltoUI::Color> &border() const { return m_border; }
    // Whether this style marked the widget opaque.
    bool madeOpaque() const { return m_madeOpaque; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paint(QWidget *view, const QRect &dirty) const;

    VeltoUI::Color m_fill;
    qreal m_radius;
    std::optional<VeltoUI::Color> m_border;
    bool m_madeOpaque = false;
};
