/*
 * Paints a button by hand from what QAbstractButton already stores: setContent() puts the title
 * and glyph into its text, icon and icon size, and sizeHint() and paintEvent() read them back. The
 * tint goes into the icon when it is made, so setTint() has to make the icon again. A click runs
 * whatever handler is set at that moment.
 */
#include "chat/ChatFoldButton.h"

#include <QFontMetrics>
#include <QPainter>

ChatFoldButton::ChatFoldButton(const QString &title, const QString &symbol, std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent), handler(std::move(action)), m_tint(VeltoUI::accent())
{
    setFont(VeltoUI::font(12));
    setFocusPolicy(Qt::TabFocus);
    setContent(title, symbol, 11);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy: the handler may release the button.
        const std::function<void()> callback = handler;
        if (callback)
            callback();
    });
    // The title's colour is resolved while painting, so a repaint is enough to pick up a new
    // appearance.
    connect(Appearance::instance(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

void ChatFoldButton::setContent(const QString &title, const QString &symbol, qreal glyphSize)
{
    m_symbol = symbol;
    setText(title);
    // A title may end in a space that serves as the gap before the glyph; the accessible name
    // leaves it out.
    setAccessibleName(title.trimmed());
    setIcon(VeltoUI::icon(symbol, glyphSize, m_tint));
    setIconSize(QSize(qCeil(glyphSize), qCeil(glyphSize)));
    update();
}

void ChatFoldButton::setTint(const VeltoUI::Color &tint)
{
    m_tint = tint;
    setIcon(VeltoUI::icon(m_symbol, iconSize().width(), m_tint));
    update();
}

QSize ChatFoldButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + iconSize().width() + 8, std::max(metrics.height(), iconSize().height()) + 6};
}

void ChatFoldButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (isDown())
        painter.setOpacity(0.6);
    const QFontMetrics metrics(font());
    const int glyph = icon().isNull() ? 0 : iconSize().width();
    const QString title = metrics.elidedText(text(), Qt::ElideRight, std::max(0, width() - glyph));
    const int titleWidth = metrics.horizontalAdvance(title);
    // With a width of 92, a title of 60 and a glyph of 11 the title starts at 10 and the glyph at
    // 70.
    const int x = std::max(0, (width() - titleWidth - glyph) / 2);
    painter.setFont(font());
    painter.setPen(m_tint.resolve(this));
    painter.drawText(QRect(x, 0, titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (glyph > 0)
        icon().paint(&painter, QRect(x + titleWidth, (height() - iconSize().height()) / 2, glyph, iconSize().height()));
    if (hasFocus()) {
        painter.setPen(QPen(m_tint.resolve(this), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
}
