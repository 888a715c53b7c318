#pragma once

#include "actions/ActionClickable.h"
#include "model/ActionDefinition.h"

#include <QList>
#include <QString>
#include <functional>

class ActionSwitch;
class QMenu;

// One row of the action list: icon, name and enable switch over the summary and the hover buttons
// (export, duplicate and, for actions that are not built in, delete), which show while the pointer
// is over the row. A press on the row opens the action; the switch and the hover buttons take
// their own presses. The context menu offers the hover actions too.
class ActionListRow : public ActionClickable
{
    Q_OBJECT

public:
    struct HoverAction
    {
        QString glyph;
        QString title;
        std::function<void()> run;
    };

    static constexpr int rowHeight = 60;

    ActionListRow(const ActionDefinition &action, bool selected, std::function<void()> open,
                  std::function<void(bool)> toggle, std::function<void()> exportAction,
                  std::function<void()> duplicate, std::function<void()> remove, QWidget *parent = nullptr);

    // The action as it was when the row was made.
    const ActionDefinition &action() const { return m_action; }
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return isUnderPointer(); }
    const QList<HoverAction> &hoverActions() const { return m_hoverActions; }
    QWidget *controls() const { return m_controls; }
    ActionSwitch *enableSwitch() const { return m_switch; }

    // Sets the switch without reporting a change.
    void showEnabled(bool on);

    // A new context menu of the hover actions, in their order; the caller owns it.
    QMenu *makeContextMenu();
    // Runs the hover action at that position of the menu.
    void menuAction(int index);

protected:
    void hoverChanged(bool hovered) override { updateHover(hovered); }
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void updateHover(bool hovered);

    ActionDefinition m_action;
    bool m_selected;
    QList<HoverAction> m_hoverActions;
    QWidget *m_controls = nullptr;
    ActionSwitch *m_switch = nullptr;
};
