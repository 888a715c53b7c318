#pragma once

#include "chat/ChatFlippedView.h"
#include "model/MessageAttachment.h"
#include "ui/VeltoUI.h"

#include <QList>
#include <functional>

class ChatFade;
class ChatImageTile;
class QScrollArea;

// A row of square attachment tiles, `side` apart by 8, scrolling sideways (by wheel too) with an
// overlay scroll bar. Fades in the background colour cover an end while tiles are hidden beyond it.
class ChatPhotoStrip : public ChatFlippedView
{
    Q_OBJECT

public:
    ChatPhotoStrip(const QList<MessageAttachment> &items, qreal side, const VeltoUI::Color &background,
                   std::function<void(int)> open, std::function<void(int)> remove = {}, QWidget *parent = nullptr);

    QScrollArea *scroll() const { return m_scroll; }
    ChatFlippedView *content() const { return m_content; }
    ChatFade *leftFade() const { return m_left; }
    ChatFade *rightFade() const { return m_right; }
    qreal side() const { return m_side; }
    QList<ChatImageTile *> tiles() const { return m_tiles; }
    // Width of all tiles with their gaps.
    int contentWidth() const;

protected:
    void layoutChildren() override;

private:
    void updateFades();

    QScrollArea *m_scroll;
    ChatFlippedView *m_content;
    ChatFade *m_left;
    ChatFade *m_right;
    qreal m_side;
    QList<ChatImageTile *> m_tiles;
    std::function<void(int)> m_open;
    std::function<void(int)> m_remove;
};
