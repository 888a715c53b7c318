#include "chat/ChatPhotoStrip.h"

#include "chat/ChatFade.h"
#include "chat/ChatImageTile.h"
#include "chat/ChatSideScroll.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace {
constexpr qreal gap = 8;
constexpr qreal fadeWidth = 18;
} // namespace

ChatPhotoStrip::ChatPhotoStrip(const QList<MessageAttachment> &items, qreal side, const VeltoUI::Color &background,
                               std::function<void(int)> open, std::function<void(int)> remove, QWidget *parent)
    : ChatFlippedView(parent), m_scroll(new QScrollArea(this)), m_content(new ChatFlippedView),
      m_left(new ChatFade(this)), m_right(new ChatFade(this)), m_side(side), m_open(std::move(open)),
      m_remove(std::move(remove))
{
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Not a Tab stop: it draws no focus ring, and the controls inside it take the focus.
    m_scroll->setFocusPolicy(Qt::ClickFocus);
    m_scroll->setWidgetResizable(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    ChatSideScroll::install(m_scroll);

    m_left->setColor(background);
    m_left->setReversed(true);
    m_right->setColor(background);

    const QPointer<ChatPhotoStrip> self(this);
    for (int i = 0; i < items.size(); ++i) {
        // Callbacks run a copy of the strip's callback, so the owner may release the strip in them.
        auto openTile = [self, i] {
            ChatPhotoStrip *strip = self.data();
            if (strip == nullptr || !strip->m_open)
                return;
            const std::function<void(int)> callback = strip->m_open;
            callback(i);
        };
        std::function<void()> removeTile;
        if (m_remove)
            removeTile = [self, i] {
                ChatPhotoStrip *strip = self.data();
                if (strip == nullptr || !strip->m_remove)
                    return;
                const std::function<void(int)> callback = strip->m_remove;
                callback(i);
            };
        auto *tile = new ChatImageTile(items.at(i), std::move(openTile), std::move(removeTile), m_content);
        tile->setGeometry(integral(i * (side + gap), 0, side, side));
        m_tiles.append(tile);
    }
    m_content->resize(integral(0, 0, contentWidth(), side).size());
    m_scroll->setWidget(m_content);
    m_content->setAutoFillBackground(false); // setWidget() turned it on

    QScrollBar *bar = m_scroll->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &ChatPhotoStrip::updateFades);
    connect(bar, &QScrollBar::rangeChanged, this, &ChatPhotoStrip::updateFades);
    updateFades();
}

int ChatPhotoStrip::contentWidth() const
{
    // The last tile has no gap after it: three tiles of side 60 take 3 * 68 - 8 = 196. An empty
    // strip gives -8, which is clamped to 0.
    const qreal w = m_tiles.size() * (m_side + gap) - gap;
    return int(std::ceil(std::max<qreal>(w, 0)));
}

void ChatPhotoStrip::layoutChildren()
{
    m_scroll->setGeometry(integral(0, 0, width(), height()));
    m_left->setGeometry(integral(0, 0, fadeWidth, std::max<qreal>(m_side, 0)));
    m_right->setGeometry(integral(width() - fadeWidth, 0, fadeWidth, m_side));
    // Runs after the scroll area has its new geometry, because the right fade depends on that
    // width.
    updateFades();
}

void ChatPhotoStrip::updateFades()
{
    const int visibleLeft = m_scroll->horizontalScrollBar()->value();
    // The scroll area's own width: its viewport follows only when its resize event arrives.
    const int visibleRight = visibleLeft + m_scroll->width();
    m_left->setHidden(visibleLeft < 1);
    // One pixel of slack absorbs rounding. With content 196 wide and a strip of 100, the right
    // fade shows at scroll value 0 and hides from 95 on.
    m_right->setHidden(visibleRight >= contentWidth() - 1);
}
