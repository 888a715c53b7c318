#pragma once

#include "chat/ChatFlippedView.h"
#include "model/ConversationMessage.h"
#include "ui/Appearance.h"

#include <functional>
#include <optional>

class ChatBodyText;
class ChatCardToolbar;
class ChatFade;
class ChatFoldButton;
class ChatPhotoStrip;
class ChatQuoteSelection;
class GlyphView;
class VeltoButton;
class VeltoLabel;

namespace ChatRichText {
class Document;
}

// One message of the transcript: a bubble (the user's right-aligned and tinted, the assistant's
// the full width) holding the photos, the source and quote lines and the rich-text body, a fold
// for long user messages, and a toolbar row below that shows on the latest answer and under the
// pointer (ChatCardToolbar). Selecting text floats a quote control above the selection; selecting a
// whole paragraph lifts that paragraph to make room for it (ChatQuoteSelection).
//
// The owner sets the card's frame: position(width) lays everything out and returns the height.
class ChatMessageCard : public ChatFlippedView
{
    Q_OBJECT

public:
    ChatMessageCard(const ConversationMessage &message, bool latest, std::function<void(int)> preview,
                    std::function<void()> speak, std::function<void()> retry, std::function<void()> bookmark,
                    std::function<void()> copy, std::function<void(const QString &)> quote,
                    std::function<void()> resize, QWidget *parent = nullptr);
    ~ChatMessageCard() override;

    // Called with whether the quote control shows, after every selection change. Like the resize
    // request of a lift, it arrives on the next event loop turn (the text view is still handling its
    // event when the selection changes), so the owner may release the card from it.
    std::function<void(bool)> onSelectionChanged;

    using QWidget::update; // repainting stays available beside update(text, latest)

    // A changed text (a streaming answer) or latest flag. A text that extends the shown one only
    // renders what it adds.
    void update(const QString &text, bool latest);
    // Lays the card out for `width` and returns its height. Never renders the text.
    int position(qreal width);
    // The selected body text ("\n" between paragraphs); none without a selection.
    std::optional<QString> selectedText() const;
    // Places the quote control above the current selection.
    void positionQuoteControl();

    const ConversationMessage &message() const { return m_message; }
    // The body, the toolbar, the fold and the quote control are made when first needed: the body
    // when the card shows, the toolbar when it shows, the fold for a foldable message, the quote
    // control for a selection. Asking for one makes it, in the state the card's layout gives it.
    ChatBodyText *body() const;
    ChatFlippedView *bubble() const { return m_bubble; }
    ChatFlippedView *toolbar() const;
    ChatFlippedView *fold() const;
    ChatFade *fade() const;
    VeltoButton *quoteButton() const;
    ChatFoldButton *expandButton() const;
    GlyphView *sourceIcon() const { return m_sourceIcon; }
    VeltoLabel *sourceLabel() const { return m_sourceLabel; }
    VeltoLabel *referenceLabel() const { return m_referenceLabel; }
    ChatPhotoStrip *photos() const { return m_photos; }
    QList<VeltoButton *> toolbarButtons() const;
    bool isExpanded() const { return m_expanded; }
    bool isHovered() const { return isUnderPointer(); }
    bool isPersistent() const { return m_persistent; }
    bool isFoldable() const { return m_foldable; }
    const QString &bodyText() const { return m_bodyText; }
    // The character range [start, end) of the paragraph the selection lifted; none when nothing is lifted.
    std::optional<std::pair<int, int>> selectionParagraph() const;

protected:
    void hoverChanged(bool hovered) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isAnswer() const;
    // Connects the quote selection's reports to the card's callbacks.
    void setUpQuoteSelection();
    void setUpLines();
    // The parts made on first need (see body()); each returns at once when it exists.
    void ensureBody();
    void ensureFold();
    void ensureToolbar();
    void placeToolbar();
    void orderFocus();
    void applySelectionColors();
    void appearanceChanged();
    // Renders the body anew from bodyText.
    void renderBody();
    void setBodyWidth(int width);
    void updateToolbarVisibility();
    // Puts the lifted paragraph back as it was and forgets the lift.
    void dropLift();
    // Runs `change` to the body's document as no selection by the user.
    void quietly(const std::function<void()> &change);
    qreal naturalBodyWidth();

    ConversationMessage m_message;
    ChatBodyText *m_body = nullptr;
    ChatRichText::Document *m_document = nullptr;
    ChatFlippedView *m_bubble = nullptr;
    ChatCardToolbar *m_toolbar = nullptr;
    ChatFlippedView *m_fold = nullptr;
    ChatFade *m_fade = nullptr;
    std::function<void(int)> m_preview;
    std::function<void()> m_speak;
    std::function<void()> m_retry;
    std::function<void()> m_bookmark;
    std::function<void()> m_copy;
    std::function<void(const QString &)> m_quoteSelection;
    std::function<void()> m_resize;
    ChatQuoteSelection *m_quote = nullptr;
    ChatFoldButton *m_expandButton = nullptr;
    GlyphView *m_sourceIcon = nullptr;
    VeltoLabel *m_sourceLabel = nullptr;
    VeltoLabel *m_referenceLabel = nullptr;
    ChatPhotoStrip *m_photos = nullptr;
    bool m_expanded = false;
    bool m_persistent = false;
    bool m_movingDrag = false; // a drag's move is being passed on, moved onto its line
    QString m_bodyText;
    int m_messageLines = 1;

    // Frames from the last layout, for the parts made after it.
    QRect m_bodyFrame;
    QRect m_toolbarFrame;

    // Layout caches: the body's width, the one-line width of its text, the last result.
    int m_bodyWidth = -1;
    std::optional<qreal> m_naturalWidth;
    bool m_layoutDirty = true;
    qreal m_lastWidth = -1;
    int m_lastHeight = 0;
    bool m_foldable = false;
    Appearance::Mode m_renderedMode = Appearance::Light;
};
