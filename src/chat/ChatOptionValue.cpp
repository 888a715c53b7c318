#include "chat/ChatOptionValue.h"

#include "ui/PlainText.h"
#include "ui/VeltoUI.h"

#include <QFontMetrics>
#include <QMenu>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {
constexpr int chevronSize = 11;
constexpr int gap = 3;
} // namespace

ChatOptionValue::ChatOptionValue(const QString &display, QMenu *menu, QWidget *parent)
    : QAbstractButton(parent), m_valuesMenu(menu)
{
    // The flags are passed along because reparenting a widget without them drops its window type,
    // and the menu would become an embedded child instead of a popup.
    if (menu && !menu->parent())
        menu->setParent(this, menu->windowFlags());
    setText(display);
    setFont(VeltoUI::font(12, QFont::Medium));
    setIcon(VeltoUI::icon(u"chevron.down"_s, chevronSize, VeltoUI::muted()));
    setIconSize(QSize(chevronSize, chevronSize));
    setAccessibleName(display);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, &ChatOptionValue::openMenu);
    connect(Appearance::instance(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

QAction *ChatOptionValue::currentItem() const
{
    if (!m_valuesMenu)
        return nullptr;
    const QString escaped = PlainText::menuTitle(text());
    for (QAction *action : m_valuesMenu->actions())
        if (!action->isSeparator() && action->text() == escaped)
            return action;
    return nullptr;
}

QPoint ChatOptionValue::menuAnchor() const { return QPoint(width() - 20, 0); }

void ChatOptionValue::openMenu()
{
    if (!m_valuesMenu)
        return;
    QAction *current = currentItem();
    m_valuesMenu->popup(mapToGlobal(menuAnchor()), current);
    if (current)
        m_valuesMenu->setActiveAction(current);
}

QSize ChatOptionValue::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + gap + chevronSize, std::max(metrics.height(), chevronSize)};
}

void ChatOptionValue::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Disabled takes precedence over pressed, and the opacity also dims the chevron and focus ring
    // drawn later.
    if (!isEnabled())
        painter.setOpacity(0.4);
    else if (isDown())
        painter.setOpacity(0.6);
    const QFontMetrics metrics(font());
    // Below 14 pixels the room stays 0 instead of going negative. At width 60 the room is 46; a
    // 30-pixel title starts at 16 and ends at 46, and the chevron starts at 49.
    const int room = std::max(0, width() - gap - chevronSize);
    const QString title = metrics.elidedText(text(), Qt::ElideRight, room);
    const int titleWidth = metrics.horizontalAdvance(title);
    // Right-aligned: the chevron hugs the title's end and ends at the right edge.
    const int iconX = width() - chevronSize;
    const int titleX = iconX - gap - titleWidth;
    painter.setFont(font());
    painter.setPen(VeltoUI::ink().resolve(this));
    painter.drawText(QRect(titleX, 0, titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    icon().paint(&painter, QRect(iconX, (height() - chevronSize) / 2, chevronSize, chevronSize));
    if (hasFocus()) {
        QPen pen(VeltoUI::accent().resolve(this), 1);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the one-pixel outline inside the button.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}
