#include "chat/ChatCardToolbar.h"

#include "ui/VeltoButton.h"
#include "ui/VeltoUI.h"

using namespace Qt::StringLiterals;

ChatCardToolbar::ChatCardToolbar(bool answer, bool bookmarked, QWidget *parent) : ChatFlippedView(parent)
{
    struct Item
    {
        QString glyph;
        QString text;
        void (ChatCardToolbar::*requested)();
    };
    const Item items[] = {
        {u"speaker.wave.2"_s, u"朗读"_s, &ChatCardToolbar::speakRequested},
        {answer ? u"arrow.counterclockwise"_s : u"pencil"_s, answer ? u"重新生成"_s : u"编辑并重试"_s,
         &ChatCardToolbar::retryRequested},
        {bookmarked ? u"bookmark.fill"_s : u"bookmark"_s, bookmarked ? u"取消收藏"_s : u"收藏"_s,
         &ChatCardToolbar::bookmarkRequested},
        {u"square.on.square"_s, u"复制"_s, &ChatCardToolbar::copyRequested},
    };
    for (const Item &item : items) {
        VeltoButton *button = VeltoUI::button(QString(), item.glyph, {});
        button->setParent(this);
        button->setToolTip(item.text);
        button->setAccessibleName(item.text);
        connect(button, &VeltoButton::clicked, this, item.requested);
        m_buttons.append(button);
    }
}

void ChatCardToolbar::layoutChildren()
{
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setGeometry(integral(i * 34, 0, 30, height()));
}
