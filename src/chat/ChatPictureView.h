#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

// A picture scaled proportionally, up or down, to fit the view and centred in it; nothing for a
// null picture. The picture may be a reduced decode of a larger one, whose own size it keeps.
// Takes no mouse events: presses reach the view beneath.
class ChatPictureView : public QWidget
{
    Q_OBJECT

public:
    explicit ChatPictureView(QWidget *parent = nullptr);

    const QImage &picture() const { return m_picture; }
    // `natural`: the size of the picture that `picture` shows (its own size when invalid).
    void setPicture(const QImage &picture, QSize natural = {});
    // The size of the picture shown (not of its decode); invalid without a picture.
    QSize pictureSize() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
    QSize m_natural;
    QPixmap m_scaled; // the picture at the size last painted, made once per size
};
