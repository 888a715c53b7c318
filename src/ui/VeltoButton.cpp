/*
 * Paints a flat button from an optional icon and a title, and measures it by the same constants. A
 * symbol name becomes an icon in the current tint through updateIcon(), while the title takes the
 * tint at paint time. The key of the last generated icon tells it apart from one set through
 * setIcon(), so a tint change never overwrites a foreign image.
 */
#include "ui/VeltoButton.h"

#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int glyphSize = 14;
constexpr int gap = 4;
constexpr int padH = 4;
constexpr int padV = 3;
} // namespace

VeltoButton::VeltoButton(const QString &title, std::function<void()> action)
    : handler(std::move(action)), m_tint(VeltoUI::muted())
{
    setText(title);
    setFont(VeltoUI::font(13, QFont::Normal));
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    // Gives way first in tight layouts: it may shrink below its size hint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &VeltoButton::invoke);
    // The title's colour is resolved during painting, so a repaint is enough to follow a light or
    // dark switch.
    connect(Appearance::instance(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}


void VeltoButton::invoke()
{
    // The handler is public and may be empty; calling an empty std::function would throw.
    if (handler)
        handler();
}

void VeltoButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    updateIcon();
}

void VeltoButton::setContentTint(const VeltoUI::Color &tint)
{
    m_tint = tint;
    // An equal key means the icon shown is still the one made from m_symbol. After an outside
    // setIcon() the keys differ and only the title is recoloured.
    if (!m_symbol.isEmpty() && icon().cacheKey() == m_symbolIconKey)
        updateIcon();
    update();
}

void VeltoButton::updateIcon()
{
    setIcon(m_symbol.isEmpty() ? QIcon() : VeltoUI::icon(m_symbol, glyphSize, m_tint));
    // Read back after setIcon(), as this is the key later comparisons see.
    m_symbolIconKey = icon().cacheKey();
    setIconSize(QSize(glyphSize, glyphSize));
    updateGeometry();
    update();
}

// Example: a 14 pixel icon and a title 40 wide give 14 + 4 + 40 + 2 * 4 = 66 pixels. The gap
// counts only when both parts exist.
QSize VeltoButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const bool hasIcon = !icon().isNull();
    const bool hasText = !text().isEmpty();
    int width = 0;
    if (hasIcon)
        width += iconSize().width();
    if (hasIcon && hasText)
        width += gap;
    if (hasText)
        width += metrics.horizontalAdvance(text());
    const int height = qMax(hasIcon ? iconSize().height() : 0, metrics.height());
    return {width + 2 * padH, height + 2 * padV};
}

void VeltoButton::setContentAlignment(Qt::Alignment alignment)
{
    if (m_alignment == alignment)
        return;
    m_alignment = alignment;
    update();
}

QSize VeltoButton::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    // Room for the icon and padding alone, 22 pixels with a 14 pixel icon; the title may be elided
    // away completely.
    const int least = (icon().isNull() ? 0 : iconSize().width()) + 2 * padH;
    return {qMin(hint.width(), least), hint.height()};
}

void VeltoButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    else if (isDown())
        painter.setOpacity(0.6);

    const QFontMetrics metrics(font());
    const bool hasIcon = !icon().isNull();
    const QRect area = rect().adjusted(padH, 0, -padH, 0);
    const int iconWidth = hasIcon ? iconSize().width() : 0;
    const int spacing = hasIcon && !text().isEmpty() ? gap : 0;
    const int textRoom = qMax(0, area.width() - iconWidth - spacing);
    // The title gets what the icon and gap leave over, and is measured again after eliding so that
    // centring uses the drawn width.
    const QString title = metrics.elidedText(text(), Qt::ElideRight, textRoom);
    const int contentWidth = iconWidth + spacing + (title.isEmpty() ? 0 : metrics.horizontalAdvance(title));
    // Centred content 40 wide in a 60 wide area starts 10 pixels in. The clamp keeps content that
    // is too wide from starting left of the padding.
    int x = area.left() + (m_alignment & Qt::AlignLeft ? 0 : qMax(0, (area.width() - contentWidth) / 2));

    if (hasIcon) {
        const QRect iconRect(x, (height() - iconSize().height()) / 2, iconSize().width(), iconSize().height());
        icon().paint(&painter, iconRect);
        x += iconWidth + spacing;
    }
    if (!title.isEmpty()) {
        painter.setPen(m_tint.resolve(this));
        painter.setFont(font());
        // QRect::right() is the last pixel inside, hence the + 1 to get the full remaining width.
        painter.drawText(QRect(x, 0, area.right() + 1 - x, height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    }
    VeltoUI::paintFocusRing(painter, this);
}
