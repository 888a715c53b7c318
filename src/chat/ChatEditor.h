#pragma once

#include "model/MessageAttachment.h"

#include <QBasicTimer>
#include <QList>
#include <QPlainTextEdit>
#include <functional>

class QMimeData;

// The composer's plain-text editor: Return submits, modified Return and keypad Enter insert a
// line feed, and a clipboard paste that holds no text turns its images into PNG attachments.
// Plain text only, with undo, in the kit's 14-pixel font and ink colour on a transparent
// background, with an accent-coloured caret.
class ChatEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    // Return was pressed (without Shift, Meta or Alt, and with no input-method composition).
    std::function<void()> submit;
    // A text paste from the clipboard is about to happen.
    std::function<void()> pasted;
    // Images were pasted from the clipboard, in clipboard order.
    std::function<void(QList<MessageAttachment>)> pasteImages;

    // Image files named by a pasted URL list are read only up to this size.
    static constexpr qint64 imageFileLimit = 64LL * 1024 * 1024;

    explicit ChatEditor(QWidget *parent = nullptr);

    // An input method is composing: a pre-edit string is shown at the cursor.
    bool composing() const;

    // The attachments a clipboard paste of `source` makes: its own image when it holds one,
    // else the local image files its URL list names, in order; images that do not decode or claim
    // more than ChatImageCache::maxPixels are skipped.
    // Each is "剪贴板图片.png" of type "image/png" with a new id.
    static QList<MessageAttachment> imagesIn(const QMimeData *source);
    // PNG bytes of the image with no text or colour-space chunks; empty on failure.
    static QByteArray pngWithoutProperties(const QImage &image);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;

private:
    bool fromClipboard(const QMimeData *source) const;
    void applyColors();
    void showCaret();
    QRect caretRect() const;

    bool m_caretOn = false;
    QBasicTimer m_blink;
    QRect m_caretRect; // where the caret was last drawn
};
