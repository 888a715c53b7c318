#pragma once

#include "chat/ChatFlippedView.h"
#include "chat/ChatPhotoStrip.h"
#include "model/MessageDraft.h"

#include <QPointer>
#include <functional>

class ChatEditor;
class ChatShadow;
class VeltoButton;
class VeltoLabel;

// The message input box: a rounded surface panel with the plain-text editor and its placeholder,
// the draft's thumbnails, its quote line with a remove button, and the attach, settings and send
// buttons. It shows one draft with the conversation's "generating" and "resumable" flags and
// reports every edit the user makes as a whole new draft. The send button also stops a running
// answer and continues an interrupted one; what a submit means is the owner's decision.
// Lay it out with heightFor() before giving it its frame.
class ChatComposer : public ChatFlippedView
{
    Q_OBJECT

public:
    // After each user edit: the whole new draft.
    std::function<void(const MessageDraft &)> onChange;
    // The send button or Return in the editor.
    std::function<void()> onSubmit;
    // The attach button (settings false) or the settings button (true), with the button as anchor.
    std::function<void(bool settings, QWidget *anchor)> onMenu;
    // A thumbnail was clicked: the draft's attachments and the thumbnail's index.
    std::function<void(const QList<MessageAttachment> &attachments, int index)> onPreview;
    // After each user edit: the height may have changed.
    std::function<void()> onResize;

    // Layout constants.
    static constexpr int singleRowHeight = 54;
    static constexpr int minimumTextHeight = 20;
    static constexpr int maximumTextHeight = 87;
    static constexpr int thumbnailSide = 80;

    explicit ChatComposer(QWidget *parent = nullptr);
    ~ChatComposer() override;

    // Shows a draft and the conversation's flags; reports nothing back.
    void apply(const MessageDraft &draft, bool generating, bool resumable);
    // The height the composer needs at that width; chooses the one-row or stacked layout.
    int heightFor(qreal width);

    const MessageDraft &draft() const { return m_draft; }
    bool generating() const { return m_generating; }
    bool resumable() const { return m_resumable; }
    int textHeight() const { return m_textHeight; }
    bool stacked() const { return m_stacked; }

    ChatEditor *editor() const { return m_editor; }
    // The placeholder; its text may be replaced by the owner.
    VeltoLabel *hint() const { return m_hint; }
    // The draft's thumbnails; nullptr when the draft has no attachments.
    ChatPhotoStrip *photoStrip() const { return m_photoStrip; }
    VeltoLabel *quoteText() const { return m_quoteText; }
    VeltoButton *quoteRemove() const { return m_quoteRemove; }
    VeltoButton *plus() const { return m_plus; }
    VeltoButton *settings() const { return m_settings; }
    VeltoButton *send() const { return m_send; }

    // The text's width on one line and its height laid out at that width, in the editor's font.
    qreal singleLineWidth() const;
    qreal wrappedTextHeight(qreal width, qreal enough) const;

protected:
    void layoutChildren() override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    enum class SendState { stop, resume, send, idle };

    void textDidChange();
    void change(const MessageDraft &draft);
    void updateSend();
    void rebuildPhotoStrip();

    MessageDraft m_draft;
    ChatEditor *m_editor = nullptr;
    VeltoLabel *m_hint = nullptr;
    QPointer<ChatPhotoStrip> m_photoStrip;
    VeltoLabel *m_quoteText = nullptr;
    VeltoButton *m_quoteRemove = nullptr;
    VeltoButton *m_plus = nullptr;
    VeltoButton *m_settings = nullptr;
    VeltoButton *m_send = nullptr;
    QPointer<ChatShadow> m_shadow;
    bool m_generating = false;
    bool m_resumable = false;
    int m_textHeight = minimumTextHeight;
    bool m_stacked = false;
    bool m_replacingText = false;
    std::optional<SendState> m_sendState;
};
