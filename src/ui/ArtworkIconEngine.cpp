#include "ui/ArtworkIconEngine.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

ArtworkIconEngine::ArtworkIconEngine(std::shared_ptr<QSvgRenderer> renderer) : m_renderer(std::move(renderer)) {}

QSize ArtworkIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State)
{
    if (!m_renderer)
        return {};
    QSize fitted = m_renderer->defaultSize();
    if (fitted.isEmpty())
        return size;
    fitted.scale(size, Qt::KeepAspectRatio);
    return fitted;
}

void ArtworkIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    if (!m_renderer || rect.isEmpty())
        return;
    QRectF target(QPointF(), QSizeF(actualSize(rect.size(), mode, state)));
    target.moveCenter(QRectF(rect).center());
    m_renderer->render(painter, target);
}

QPixmap ArtworkIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    const QSize fitted = actualSize(size, mode, state);
    if (fitted.isEmpty())
        return {};
    QImage image(fitted, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        m_renderer->render(&painter);
    }
    return QPixmap::fromImage(std::move(image));
}

QIconEngine *ArtworkIconEngine::clone() const
{
    return new ArtworkIconEngine(m_renderer);
}

QString ArtworkIconEngine::key() const
{
    return u"VeltoArtwork"_s;
}

bool ArtworkIconEngine::isNull()
{
    return !m_renderer;
}
