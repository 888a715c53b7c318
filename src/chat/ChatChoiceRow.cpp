#include "chat/ChatChoiceRow.h"

#include "ui/ActionIconView.h"
#include "ui/VeltoLabel.h"

using namespace Qt::StringLiterals;

ChatChoiceRow::ChatChoiceRow(const ActionDefinition &definition, bool selected, std::function<void()> action,
                             QWidget *parent)
    : ChatFlippedView(parent), m_selected(selected)
{
    setPressAction(std::move(action));
    m_badge = new QWidget(this);
    m_enter = ActionIconView::glyph(u"return"_s, 13, VeltoUI::accent(), this);

    m_name = new VeltoLabel(definition.name, this);
    m_name->setFont(VeltoUI::font(14, QFont::Medium));
    m_name->setColor(VeltoUI::ink());
    m_detail = new VeltoLabel(definition.summary, this);
    m_detail->setFont(VeltoUI::font(12));
    m_detail->setColor(VeltoUI::muted());

    m_icon = new ActionIconView(definition, 16, VeltoUI::muted(), m_badge);
    m_enter->setVisible(selected);
    releaseFixedSize(m_enter);

    // Every point of the row is the row's own.
    passPressesOn({m_badge, m_icon, m_name, m_detail, m_enter});

    VeltoUI::style(m_badge, selected ? VeltoUI::tint() : VeltoUI::paper(), 10);
    VeltoUI::style(this, selected ? VeltoUI::tint() : VeltoUI::Color(Qt::transparent), 11);
    setAccessibleName(definition.name);
    trackHover();
}

void ChatChoiceRow::hoverChanged(bool hovered)
{
    VeltoUI::style(this, hovered || m_selected ? VeltoUI::tint() : VeltoUI::Color(Qt::transparent), 11);
    update();
}

void ChatChoiceRow::layoutChildren()
{
    const qreal w = width();
    const qreal h = height();
    m_badge->setGeometry(integral(8, (h - 34) / 2, 34, 34));
    // 8 + 18 + 8 = 34 centres the icon in the badge.
    m_icon->setGeometry(integral(8, 8, 18, 18));
    m_enter->setGeometry(integral(w - 25, (h - 14) / 2, 14, 14));
    // For a height of 50 the name starts at 8, level with the badge, and the detail at 27. The
    // name ends at w - 26, one pixel before the return glyph at w - 25.
    m_name->setGeometry(integral(54, (h - 34) / 2, w - 80, 18));
    m_detail->setGeometry(integral(54, (h - 34) / 2 + 19, w - 66, 16));
}
