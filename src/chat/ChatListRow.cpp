#include "chat/ChatListRow.h"

#include "chat/ChatFade.h"
#include "ui/ActionIconView.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"

using namespace Qt::StringLiterals;

namespace {

VeltoLabel *label(const QString &text, const QFont &font, const VeltoUI::Color &color, QWidget *parent)
{
    auto *out = new VeltoLabel(text, parent);
    out->setFont(font);
    out->setColor(color);
    return out;
}

} // namespace

ChatListRow::ChatListRow(const Conversation &conversation, bool selected, const QString &date,
                         std::function<void()> open, std::function<void()> save, std::function<void()> remove,
                         QWidget *parent)
    : ChatFlippedView(parent), m_selected(selected)
{
    setPressAction(std::move(open));
    m_glyph = new ActionIconView(conversation.actionSnapshot, 15, VeltoUI::muted(), this);
    m_titleLabel = label(conversation.title, VeltoUI::font(14, QFont::Medium), VeltoUI::ink(), this);
    const QString summary = conversation.messages.isEmpty() ? u"尚未发送消息"_s : conversation.summary();
    m_subtitle = label(summary, VeltoUI::font(13), VeltoUI::muted(), this);
    m_trailing = label(date, VeltoUI::monoFont(11), VeltoUI::muted(), this);
    m_trailing->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_savedIndicator = ActionIconView::glyph(u"opticaldiscdrive"_s, 15, VeltoUI::accent(), this);
    releaseFixedSize(m_savedIndicator);
    passPressesOn({m_glyph, m_titleLabel, m_subtitle, m_trailing, m_savedIndicator});
    m_showsSaved = selected && conversation.saved;
    m_savedIndicator->setVisible(m_showsSaved);

    m_fade = new ChatFade(this);

    m_trash = VeltoUI::button(QString(), u"trash"_s, std::move(remove));
    m_trash->setParent(this);
    m_trash->setToolTip(u"删除会话"_s);
    m_trash->setAccessibleName(u"删除会话"_s);

    m_save = VeltoUI::button(QString(), u"opticaldiscdrive"_s, std::move(save));
    m_save->setParent(this);
    m_save->setIcon(VeltoUI::icon(u"opticaldiscdrive"_s, 15,
                                  conversation.saved ? VeltoUI::accent() : VeltoUI::muted()));
    m_save->setIconSize(QSize(15, 15));
    const QString saveText = conversation.saved ? u"取消保存"_s : u"保存会话"_s;
    m_save->setToolTip(saveText);
    m_save->setAccessibleName(saveText);

    updateStyle();
    setAccessibleName(conversation.title);
    trackHover();
}

VeltoUI::Color ChatListRow::fill() const
{
    if (m_selected)
        return VeltoUI::tint();
    return isHovering() ? VeltoUI::paper() : VeltoUI::surface();
}

void ChatListRow::updateStyle()
{
    const VeltoUI::Color color = fill();
    VeltoUI::style(this, color, 13);
    m_fade->setColor(color);
    const bool hovering = isHovering();
    m_fade->setVisible(hovering);
    m_trash->setVisible(hovering);
    m_save->setVisible(hovering);
    VeltoUI::style(m_trash, color, 5);
    VeltoUI::style(m_save, color, 5);
    update();
}

void ChatListRow::layoutChildren()
{
    const qreal w = width();
    // The date gets its own width plus 4, but at most a third of the row. In a row of 300 with a
    // hint of 40 it gets 44: the title spans 36 to 239 and the date 244 to 288.
    const qreal date = std::min(w / 3, qreal(m_trailing->sizeHint().width()) + 4);
    m_glyph->setGeometry(integral(12, 10, 16, 18));
    m_titleLabel->setGeometry(integral(36, 8, w - date - 53, 21));
    m_trailing->setGeometry(integral(w - date - 12, 9, date, 20));
    // With the saved indicator showing, the summary ends at w - 46, clear of the indicator at w -
    // 33.
    m_subtitle->setGeometry(!m_showsSaved ? integral(12, 34, w - 24, 19) : integral(12, 34, w - 58, 19));
    m_savedIndicator->setGeometry(integral(w - 33, 35, 15, 15));
    m_fade->setGeometry(integral(w - 98, 30, 38, 27));
    m_trash->setGeometry(integral(w - 61, 30, 25, 26));
    // The save button starts at the same x as the saved indicator and covers it while hovered.
    m_save->setGeometry(integral(w - 33, 30, 25, 26));
}
