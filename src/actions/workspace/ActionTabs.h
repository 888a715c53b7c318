#pragma once

#include "model/ActionDefinition.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <functional>

class ActionClickable;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class VeltoButton;
class VeltoLabel;

// The detail pane of the actions screen: the tab bar of the open actions over a hairline and the
// editor host, which shows the selected tab's editor or "选择或新建一条指令". It holds no state of
// its own: the workspace hands it the tabs and the editor to show, and it reports clicks upward.
class ActionTabs : public QWidget
{
    Q_OBJECT

public:
    struct Tab
    {
        QUuid id;
        ActionDefinition action; // what the icon shows
        QString title;
        bool selected = false;
    };

    struct Commands
    {
        std::function<void(const QUuid &)> open;
        std::function<void(const QUuid &)> close;
        std::function<void()> expand;
    };

    static constexpr int barHeight = 48;
    static constexpr int tabHeight = 28;
    static constexpr int selectedTabWidth = 180;
    static constexpr int tabWidth = 150;

    explicit ActionTabs(Commands commands, QWidget *parent = nullptr);

    // Rebuilds the tab bar: the expand button first when asked for, then the tabs in order. The
    // selected tab is scrolled into view once laid out.
    void setTabs(const QList<Tab> &tabs, bool showExpand);
    // Shows `editor` (made a child of the host) filling the host, or the empty text without one.
    // Other editors in the host are hidden, never deleted.
    void showEditor(QWidget *editor);

    QWidget *tabBar() const { return m_tabBar; }
    QWidget *editorHost() const { return m_host; }
    QScrollArea *tabScroll() const { return m_scroll; }
    QList<ActionClickable *> tabViews() const;
    ActionClickable *tab(const QUuid &id) const;
    // The expand button while shown, else null.
    VeltoButton *expandButton() const { return m_expand; }
    // The selected tab's close button, else null.
    VeltoButton *closeButton() const { return m_close; }
    VeltoLabel *emptyText() const { return m_emptyText; }
    QWidget *shownEditor() const { return m_shown; }

private:
    void setupBar(QVBoxLayout *pane);
    void setupHost(QVBoxLayout *pane);
    ActionClickable *makeTab(const Tab &tab);

    Commands m_commands;
    QWidget *m_tabBar = nullptr;
    QWidget *m_host = nullptr;
    QVBoxLayout *m_hostLayout = nullptr;
    VeltoLabel *m_emptyText = nullptr;
    QPointer<QWidget> m_shown;
    QWidget *m_barRow = nullptr;
    QScrollArea *m_scroll = nullptr;
    QList<QPair<QUuid, ActionClickable *>> m_tabs;
    VeltoButton *m_expand = nullptr;
    VeltoButton *m_close = nullptr;
};
