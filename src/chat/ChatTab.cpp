#include "chat/ChatTab.h"

#include "ui/ActionIconView.h"
#include "ui/PlainText.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"

using namespace Qt::StringLiterals;

ChatTab::ChatTab(const QString &title, const QString &symbol, const std::optional<ActionDefinition> &definition,
                 bool selected, std::function<void()> action, std::function<void()> close, QWidget *parent)
    : ChatFlippedView(parent), m_selected(selected)
{
    setPressAction(std::move(action));
    const VeltoUI::Color color = selected ? VeltoUI::ink() : VeltoUI::muted();
    if (definition)
        m_glyph = new ActionIconView(*definition, 14, color, this);
    else
        m_glyph = ActionIconView::glyph(symbol, 14, color, this);
    releaseFixedSize(m_glyph);

    m_titleLabel = new VeltoLabel(title, this);
    m_titleLabel->setFont(VeltoUI::font(12));
    m_titleLabel->setColor(color);
    passPressesOn({m_glyph, m_titleLabel});

    m_closeButton = VeltoUI::button(QString(), u"xmark"_s, std::move(close));
    m_closeButton->setParent(this);
    m_closeButton->setIcon(VeltoUI::icon(u"xmark"_s, 10, VeltoUI::muted()));
    m_closeButton->setIconSize(QSize(10, 10));
    m_closeButton->setToolTip(u"关闭标签页"_s);
    m_closeButton->setAccessibleName(u"关闭标签页"_s);

    const VeltoUI::Color line = VeltoUI::line();
    QColor lightFill = line.light;
    QColor darkFill = line.dark;
    lightFill.setAlphaF(0.32f);
    darkFill.setAlphaF(0.32f);
    VeltoUI::style(this, selected ? VeltoUI::Color(lightFill, darkFill) : VeltoUI::Color(Qt::transparent), 10);

    m_closeButton->setVisible(selected);
    trackHover();
    setToolTip(PlainText::toolTip(title));
    setAccessibleName(title);
}

void ChatTab::hoverChanged(bool hovered) { m_closeButton->setVisible(hovered || m_selected); }

void ChatTab::layoutChildren()
{
    const qreal w = width();
    const qreal h = height();
    m_glyph->setGeometry(integral(10, 0, 15, h));
    // The 57 is the left inset of 30 plus 27 for the button: at width 200 the title ends at 173
    // and the button starts at 174.
    m_titleLabel->setGeometry(integral(30, (h - 18) / 2, w - 57, 18));
    m_closeButton->setGeometry(integral(w - 26, (h - 22) / 2, 22, 22));
}
