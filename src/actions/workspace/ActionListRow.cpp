#include "actions/workspace/ActionListRow.h"

#include "actions/ActionPalette.h"
#include "actions/ActionSwitch.h"
#include "ui/ActionIconView.h"
#include "actions/workspace/ActionWorkspaceKit.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"
#include "ui/VeltoUI.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The container has no parent yet; the column layout adopts it at the end of the constructor. The
// new layout is handed back through the reference so the caller can fill it.
QWidget *line(int height, QBoxLayout *&layout, int spacing)
{
    auto *container = new QWidget;
    container->setFixedHeight(height);
    layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return container;
}

// Mouse events pass through the text to the row beneath, so a press on the name or summary still
// counts as a press on the row.
VeltoLabel *label(const QString &text, const QFont &font, const VeltoUI::Color &color)
{
    auto *view = new VeltoLabel(text);
    view->setFont(font);
    view->setColor(color);
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    return view;
}

} // namespace

ActionListRow::ActionListRow(const ActionDefinition &action, bool selected, std::function<void()> open,
                             std::function<void(bool)> toggle, std::function<void()> exportAction,
                             std::function<void()> duplicate, std::function<void()> remove, QWidget *parent)
    : ActionClickable(std::move(open), parent), m_action(action), m_selected(selected)
{
    m_hoverActions.append({u"arrow.down.to.line"_s, u"导出指令"_s, std::move(exportAction)});
    m_hoverActions.append({u"square.on.square"_s, u"复制指令"_s, std::move(duplicate)});
    if (!action.isBuiltIn)
        m_hoverActions.append({u"trash"_s, u"删除指令"_s, std::move(remove)});

    setAccessibleName(action.name);
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    QBoxLayout *first = nullptr;
    QWidget *firstLine = line(21, first, 7);
    auto *icon = new ActionIconView(action, 15, selected ? VeltoUI::accent() : VeltoUI::muted());
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    first->addWidget(icon, 0, Qt::AlignVCenter);
    first->addWidget(label(action.name, VeltoUI::font(13, QFont::Medium), VeltoUI::ink()), 0, Qt::AlignVCenter);
    first->addStretch(1);
    m_switch = new ActionSwitch(action.enabled, u"启用"_s + action.name, std::move(toggle));
    first->addWidget(m_switch, 0, Qt::AlignVCenter);

    QBoxLayout *second = nullptr;
    QWidget *secondLine = line(20, second, 2);
    second->addWidget(label(action.summary, VeltoUI::font(12), VeltoUI::muted()), 0, Qt::AlignVCenter);
    second->addStretch(1);
    m_controls = new QWidget;
    auto *buttons = new QHBoxLayout(m_controls);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(3);
    for (const HoverAction &hover : std::as_const(m_hoverActions)) {
        VeltoButton *button = VeltoUI::button(QString(), hover.glyph, hover.run);
        button->setFixedSize(21, 20);
        button->setToolTip(hover.title);
        button->setAccessibleName(hover.title);
        buttons->addWidget(button);
    }
    m_controls->hide();
    second->addWidget(m_controls, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(11, 8, 11, 8);
    column->setSpacing(3);
    column->addWidget(firstLine);
    column->addWidget(secondLine);

    updateHover(false);
    trackHover();
}

void ActionListRow::showEnabled(bool on)
{
    // The switch emits no signals inside this scope, so nothing connected to them sees the change;
    // the repaint is therefore requested by hand.
    const QSignalBlocker blocker(m_switch);
    m_switch->setChecked(on);
    m_switch->update();
}

QMenu *ActionListRow::makeContextMenu()
{
    auto *menu = new QMenu;
    ActionPalette::follow(menu, ActionPalette::menuRoles());
    for (int i = 0; i < m_hoverActions.size(); ++i) {
        QAction *item = menu->addAction(m_hoverActions.at(i).title);
        item->setData(i);
        connect(item, &QAction::triggered, this, [this, i] { menuAction(i); });
    }
    return menu;
}

void ActionListRow::menuAction(int index)
{
    if (index < 0 || index >= m_hoverActions.size())
        return;
    // The callback may rebuild the list and so delete this row: run a copy.
    const std::function<void()> run = m_hoverActions.at(index).run;
    if (run)
        run();
}

void ActionListRow::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = makeContextMenu();
    // popup() returns at once and the menu has no parent, so it has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

void ActionListRow::updateHover(bool hovered)
{
    m_controls->setVisible(hovered);
    const VeltoUI::Color fill = m_selected ? VeltoUI::tint()
                                : hovered  ? VeltoUI::paper()
                                           : ActionWorkspaceKit::clear();
    VeltoUI::style(this, fill, 16);
}
