/*
 * Draws one icon in a centred square and repaints it whenever the application's appearance
 * changes.
 */
#include "app/GlyphView.h"

#include "ui/Appearance.h"

#include <QPainter>

GlyphView::GlyphView(const QIcon &icon, int size, QWidget *parent) : QWidget(parent), m_icon(icon), m_size(size)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // update() is overloaded, so qOverload<>() picks the version without arguments.
    connect(Appearance::instance(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

void GlyphView::paintEvent(QPaintEvent *)
{
    if (m_icon.isNull())
        return;
    QPainter painter(this);
    QRect square(0, 0, m_size, m_size);
    square.moveCenter(rect().center());
    m_icon.paint(&painter, square);
}
