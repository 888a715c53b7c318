/*
 * Loads an SVG once, in the constructor, and draws it from the kept renderer on each paint, so a
 * resize only changes the target rectangle.
 */
#include "chat/workspace/ChatPicture.h"

#include "ui/ResourceBundle.h"
#include "ui/SafeSvg.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

ChatPicture::ChatPicture(const QString &name, const QString &extension, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    const QString path = ResourceBundle::file(name, extension);
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly))
        m_renderer = SafeSvg::load(file.readAll());
}

ChatPicture::~ChatPicture() = default;

void ChatPicture::paintEvent(QPaintEvent *)
{
    if (!m_renderer)
        return;
    QSizeF picture = m_renderer->defaultSize();
    // Without a usable default size the view box supplies the proportions.
    if (picture.isEmpty())
        picture = m_renderer->viewBoxF().size();
    if (picture.isEmpty() || width() <= 0 || height() <= 0)
        return;
    picture.scale(size(), Qt::KeepAspectRatio);
    // A 100 by 50 picture in a 60 by 60 widget is scaled to 60 by 30 and drawn at (0, 15).
    const QRectF target(QPointF((width() - picture.width()) / 2, (height() - picture.height()) / 2), picture);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_renderer->render(&painter, target);
}
