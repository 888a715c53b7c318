#pragma once

#include "chat/ChatFlippedView.h"
#include "model/MessageAttachment.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <functional>
#include <optional>

class VeltoButton;

// One attachment as a rounded tile: the picture whole on its uniform corner colour (a non-square
// picture whose four corner pixels agree), else its centred square. A press anywhere outside the
// remove button runs `open`; the remove button (only with a `remove` callback) sits at the top
// right. A picture that does not decode shows the tile's fill only. The corner colour is read from
// the decoded thumbnail.
class ChatImageTile : public ChatFlippedView
{
    Q_OBJECT

public:
    ChatImageTile(const MessageAttachment &attachment, std::function<void()> open,
                  std::function<void()> remove = {}, QWidget *parent = nullptr);

    // The picture as decoded for tiles: whole when small, else a thumbnail covering the largest tile.
    const QImage &image() const { return m_image; }
    const std::optional<QColor> &backdrop() const { return m_backdrop; }
    // The remove button; nullptr without a remove callback.
    VeltoButton *removeControl() const { return m_removeControl; }

    // The uniform corner colour of a non-square picture of at least 2 by 2 pixels, else none.
    static std::optional<QColor> backdropOf(const QImage &image);

protected:
    void layoutChildren() override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The picture as drawn at the current size and pixel ratio (made once per size).
    const QPixmap &rendered();

    QImage m_image;
    std::optional<QColor> m_backdrop;
    VeltoButton *m_removeControl = nullptr;
    QPixmap m_rendered;
};
