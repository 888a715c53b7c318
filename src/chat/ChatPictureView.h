#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

// A picture scaled proportionally, up or down, to fit the view and centred in it; nothing for a
// null picture. Takes no mouse events: presses reach the view beneath.
class ChatPictureView : public QWidget
{
    Q_OBJECT

public:
    explicit ChatPictureView(QWidget *parent = nullptr);

    const QImage &picture() const { return m_picture; }
    void setPicture(const QImage &picture);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
    QPixmap m_scaled; // the picture at the size last painted, made once per size

};
