#pragma once

#include <QObject>
#include <QString>
#include <QTextBlockFormat>
#include <QTextFrameFormat>

#include <optional>
#include <utility>

class ChatBodyText;
class VeltoButton;
class QWidget;

// The selection side of a message card: the "引用" control that floats above the body's
// selection, and the lift that moves a wholly selected paragraph down to make room for it. The
// control is made when first needed and lies above everything in the card.
//
// Changes the card makes to the body's document itself (a new rendering, streamed text) are not
// selections by the user: the card makes them inside quietly().
class ChatQuoteSelection : public QObject
{
    Q_OBJECT

public:
    explicit ChatQuoteSelection(QWidget *card);

    // Follows the selection of `body` from now on.
    void attach(ChatBodyText *body);

    // The selected body text ("\n" between paragraphs); none without a selection.
    std::optional<QString> selectedText() const;
    // The character range [start, end) of the paragraph the selection lifted; none when nothing is lifted.
    const std::optional<std::pair<int, int>> &paragraph() const { return m_paragraph; }

    // The control; null until made.
    VeltoButton *control() const { return m_control; }
    // The control, made hidden when it is not there yet.
    VeltoButton *ensureControl();
    bool controlShown() const;
    void hideControl();
    void raiseControl();
    // Places the control above the current selection.
    void positionControl();

    // Puts the lifted paragraph back as it was and forgets the lift.
    void dropLift();
    // Runs `change`, which changes the body's document or selection, as no selection by the user.
    template<typename Change>
    void quietly(Change &&change)
    {
        const bool moving = m_moving;
        m_moving = true;
        change();
        m_moving = moving;
    }

Q_SIGNALS:
    // The control was just made (the card orders the focus chain anew).
    void controlMade();
    // The lifted paragraph changed, and with it the body's height.
    void liftChanged();
    // The user changed the selection; `quotable`: the control shows.
    void selectionChanged(bool quotable);
    // The control was pressed while `text` was selected.
    void quoteRequested(const QString &text);

private:
    void followSelection();
    void quote();

    QWidget *m_card;
    ChatBodyText *m_body = nullptr;
    VeltoButton *m_control = nullptr;
    std::optional<std::pair<int, int>> m_paragraph;
    // The lifted paragraph's own style before the lift, and where that paragraph starts.
    std::optional<QTextBlockFormat> m_style;
    int m_liftedBlockStart = -1;
    // The document's frame style before a lift of its first paragraph.
    std::optional<QTextFrameFormat> m_liftedFrameStyle;
    bool m_moving = false;
};
