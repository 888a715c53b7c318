#pragma once

#include <QList>
#include <QUuid>
#include <functional>
#include <optional>

// The open tabs of the conversations screen and which one is shown: the rules of opening,
// closing and replacing tabs, free of any view. `exists` answers whether the store still has a
// conversation.
class TabState
{
public:
    using Exists = std::function<bool(const QUuid &)>;

    QList<QUuid> tabs;            // open conversations, in order (may hold ids the store lost)
    std::optional<QUuid> active;  // the conversation shown; absent for the "新会话" tab
    bool newTab = false;          // whether the "新会话" tab is open

    // Opens a conversation the store has in a tab (appended unless open) and shows it; false
    // when the store lacks it (nothing changes).
    bool open(const QUuid &id, const Exists &exists);
    // Replaces the tabs and the selection at once.
    void setOpen(const QList<QUuid> &ids, const std::optional<QUuid> &selected, const Exists &exists);
    // Shows the "新会话" tab's content (the tab's own action).
    void showNew();

    struct Closed
    {
        bool newTabClosed = false; // the pending draft and options are to be discarded
        bool switched = false;     // the shown tab changed: the detail pane is reset
    };
    // Closes a conversation's tab, or the "新会话" tab when no id is given.
    Closed close(const std::optional<QUuid> &id);

    // Drops tabs the store lost; when the shown conversation is gone the last remaining tab (or
    // the "新会话" tab) takes over and true is returned.
    bool prune(const Exists &exists);

    // The position of a conversation's tab, -1 when not open.
    qsizetype indexOf(const QUuid &id) const { return tabs.indexOf(id); }
};
