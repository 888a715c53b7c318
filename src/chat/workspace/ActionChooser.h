#pragma once

#include "chat/ChatFlippedView.h"
#include "chat/workspace/ChatLayout.h"
#include "model/ActionDefinition.h"

#include <QList>
#include <QUuid>
#include <optional>

class ChatChoiceRow;
class ChatPicture;
class ChatSearchInput;
class QScrollArea;
class VeltoLabel;

// The action chooser shown for a new or empty conversation: the bird, "选择 AI 指令", the
// action search and one row per usable action (four visible, the rest scroll).
class ActionChooser : public ChatFlippedView
{
    Q_OBJECT

public:
    explicit ActionChooser(QWidget *parent = nullptr);


    // Rebuilds the rows from the store's actions (newest first); `selectedAction` is the
    // active conversation's action.
    void reload(const QList<ActionDefinition> &actions, const std::optional<QUuid> &selectedAction);
    // Places the children for the chooser's current size.
    void place(qreal detailWidth);
    // Runs the first row's pick; false when there is none.
    bool chooseFirst();

    ChatSearchInput *search() const { return m_search; }
    ChatPicture *bird() const { return m_bird; }
    VeltoLabel *title() const { return m_title; }
    VeltoLabel *emptyChoices() const { return m_empty; }
    QScrollArea *choiceScroll() const { return m_scroll; }
    ChatFlippedView *choices() const { return m_choices; }
    const QList<ChatChoiceRow *> &choiceRows() const { return m_rows; }
    const QList<ActionDefinition> &offered() const { return m_offered; }
    const ChatLayout::ChooserFrames &frames() const { return m_frames; }

Q_SIGNALS:
    // A row's pick (and Return in the search).
    void chosen(const ActionDefinition &action);

protected:
    void layoutChildren() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ChatPicture *m_bird = nullptr;
    VeltoLabel *m_title = nullptr;
    ChatSearchInput *m_search = nullptr;
    QScrollArea *m_scroll = nullptr;
    ChatFlippedView *m_choices = nullptr;
    VeltoLabel *m_empty = nullptr;
    QList<ChatChoiceRow *> m_rows;
    QList<ActionDefinition> m_offered;
    qreal m_detailWidth = 0;
    ChatLayout::ChooserFrames m_frames;
};
