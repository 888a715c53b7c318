#pragma once

#include "ui/VeltoUI.h"

#include <QIconEngine>
#include <QPixmap>
#include <memory>

class QSvgRenderer;

// Draws an SVG glyph as a one-colour shape: the glyph's alpha filled with a colour that is
// resolved at paint time (against the painted widget's appearance, else the application's).
// Rendering happens at the target's device pixel ratio, so the glyph stays sharp. The tinted
// pictures are kept with the glyph's document and shared by every icon of it: a glyph is rendered
// once for each size, scale and colour it is drawn in.
class GlyphIconEngine : public QIconEngine
{
public:
    GlyphIconEngine(std::shared_ptr<QSvgRenderer> renderer, QSize size, const VeltoUI::Color &color);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;
    bool isNull() override;

    // The glyph alone, tinted with `color`, at `size` device-independent pixels times `dpr`.
    static QImage render(QSvgRenderer &renderer, QSize size, qreal dpr, const QColor &color);

private:
    QImage tinted(QSize size, qreal dpr, const QColor &color, QIcon::Mode mode) const;

    std::shared_ptr<QSvgRenderer> m_renderer;
    QSize m_size;
    VeltoUI::Color m_color;
};
