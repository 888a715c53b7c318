#pragma once

#include <QIconEngine>
#include <memory>

class QSvgRenderer;

// Draws an SVG picture in its own colours at any size: scaled to fit and centred, its proportions
// kept. The same in every mode and state. For the bundle's own pictures, which as file icons would
// need Qt's SVG icon plug-in loaded. (QIcon asks for pixmaps in device pixels.)
class ArtworkIconEngine : public QIconEngine
{
public:
    explicit ArtworkIconEngine(std::shared_ptr<QSvgRenderer> renderer);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;
    bool isNull() override;

private:
    std::shared_ptr<QSvgRenderer> m_renderer;
};
