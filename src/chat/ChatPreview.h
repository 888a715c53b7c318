#pragma once

#include "chat/ChatFlippedView.h"
#include "model/MessageAttachment.h"

#include <QList>
#include <QPair>
#include <QPointer>

class ChatImageTile;
class ChatPictureView;
class GlyphView;
class QScrollArea;
class VeltoButton;
class VeltoLabel;

// The full-window image viewer, always dark: the current picture fitted in the middle (never
// enlarged), its name and position, previous, next and close buttons, a filmstrip of all pictures
// with a ring around the current one, and a line of key help. The arrow keys step, Escape, the
// close button or a press on the background close it. While it is in a window with title buttons
// of its own (the main window), those are hidden; leaving gives them back their state.
class ChatPreview : public ChatFlippedView
{
    Q_OBJECT

public:
    // The picture size assumed for a picture that does not decode.
    static constexpr QSize placeholderSize{672, 448};

    // `items` must not be empty and 0 ≤ index < items.size() (the caller checks).
    ChatPreview(const QList<MessageAttachment> &items, int index, QWidget *parent = nullptr);
    // Opens a preview over the whole content of `view`'s window (a main window's central widget,
    // else the window itself), in place of one already open; nothing for an index out of range or
    // a view that is its own window.
    static ChatPreview *showOver(QWidget *view, const QList<MessageAttachment> &items, int index);
    ~ChatPreview() override;

    const QList<MessageAttachment> &items() const { return m_items; }
    int index() const { return m_index; }

    // Shows the picture at index, clamped to the list.
    void select(int index);
    // Closes the viewer: it leaves its parent (giving the window buttons back) and is deleted.
    void dismiss();

    ChatPictureView *photo() const { return m_photo; }
    GlyphView *icon() const { return m_icon; }
    VeltoLabel *name() const { return m_name; }
    VeltoLabel *count() const { return m_count; }
    VeltoLabel *help() const { return m_help; }
    QScrollArea *filmstrip() const { return m_filmstrip; }
    ChatFlippedView *tiles() const { return m_tiles; }
    QWidget *around() const { return m_around; }
    QList<ChatImageTile *> tileViews() const { return m_tileViews; }
    VeltoButton *previous() const { return m_previous; }
    VeltoButton *next() const { return m_next; }
    VeltoButton *closeButton() const { return m_close; }

protected:
    void layoutChildren() override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void showCurrent();
    // Follows the window the viewer is in: gives the old one its buttons back, hides the new one's.
    void windowChanged();
    void restoreChrome();

    QList<MessageAttachment> m_items;
    int m_index = 0;
    ChatPictureView *m_photo = nullptr;
    GlyphView *m_icon = nullptr;
    VeltoLabel *m_name = nullptr;
    VeltoLabel *m_count = nullptr;
    VeltoLabel *m_help = nullptr;
    QScrollArea *m_filmstrip = nullptr;
    ChatFlippedView *m_tiles = nullptr;
    QWidget *m_around = nullptr;
    QList<ChatImageTile *> m_tileViews;
    VeltoButton *m_previous = nullptr;
    VeltoButton *m_next = nullptr;
    VeltoButton *m_close = nullptr;
    // The window whose buttons are recorded, and each button with whether it was hidden before.
    QPointer<QWidget> m_window;
    QList<QPair<QPointer<QWidget>, bool>> m_chrome;
    QPointer<QWidget> m_chromeWindow;
    bool m_chromeWasHidden = false;
};
