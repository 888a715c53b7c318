#pragma once

#include "chat/ChatFlippedView.h"
#include "chat/workspace/ChatLayout.h"
#include "chat/workspace/ConversationFilter.h"
#include "model/Conversation.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <optional>

class ChatListRow;
class ChatSearchInput;
class QMenu;
class QScrollArea;
class VeltoButton;
class VeltoLabel;
class VeltoStore;
class VirtualColumn;

// The conversation list pane: title, new-conversation and collapse buttons, the search field,
// the action filter and only-saved buttons, and one row per conversation that passes them. Rows
// are built only in and near the visible range of the row list.
class ConversationListPane : public ChatFlippedView
{
    Q_OBJECT

public:
    explicit ConversationListPane(VeltoStore *store, QWidget *parent = nullptr);
    ~ConversationListPane() override;

    // Rebuilds the rows from the store; `active` is the conversation shown.
    void reload(const std::optional<QUuid> &active);
    // Pops the action filter menu up under the filter button.
    void showFilters();
    // The only-saved button's action.
    void toggleOnlySaved();
    // Places the children; frames come from the screen's layout. The pane lays itself out again
    // when its rows change (search, filters): the screen hears only what reaches outside the pane.
    void place(const ChatLayout::ListFrames &frames);

    bool onlySaved() const { return m_onlySaved; }
    const QSet<QUuid> &filterIDs() const { return m_filterIDs; }

    ChatSearchInput *search() const { return m_search; }
    VeltoLabel *heading() const { return m_heading; }
    VeltoLabel *emptyRows() const { return m_emptyRows; }
    VeltoButton *createButton() const { return m_create; }
    VeltoButton *collapseButton() const { return m_collapse; }
    VeltoButton *filtersButton() const { return m_filters; }
    VeltoButton *savedButton() const { return m_saved; }
    QScrollArea *rowScroll() const { return m_rowScroll; }
    ChatFlippedView *rowDocument() const { return m_rowDocument; }
    QMenu *filterMenu() const { return m_menu; }
    // The conversations the rows show, in display order.
    const QList<Conversation> &shown() const { return m_shown; }
    int rowCount() const { return int(m_shown.size()); }
    // The rows built now (those near the visible range), in display order.
    QList<ChatListRow *> builtRows() const;

Q_SIGNALS:
    // What the rows and buttons ask for.
    void openRequested(const QUuid &id);
    void deletionRequested(const Conversation &conversation); // the delete confirmation
    void createRequested();
    void collapseRequested();
    void failed(const QString &text);
    // Emitted before a row's store operation (the screen writes held typing first).
    void aboutToChange();

protected:
    void layoutChildren() override;

private:
    void setupLabels();
    void setupButtons();
    void setupRows();
    void styleToggles();
    ChatListRow *makeRow(int index);

    QPointer<VeltoStore> m_store;
    VeltoLabel *m_heading = nullptr;
    ChatSearchInput *m_search = nullptr;
    VeltoLabel *m_emptyRows = nullptr;
    VeltoButton *m_create = nullptr;
    VeltoButton *m_collapse = nullptr;
    VeltoButton *m_filters = nullptr;
    VeltoButton *m_saved = nullptr;
    QScrollArea *m_rowScroll = nullptr;
    ChatFlippedView *m_rowDocument = nullptr;
    VirtualColumn *m_column = nullptr;
    QPointer<QMenu> m_menu;

    ConversationFilter m_filter;
    QList<Conversation> m_shown;
    std::optional<QUuid> m_active;
    VeltoDate m_now;
    bool m_onlySaved = false;
    QSet<QUuid> m_filterIDs;
    ChatLayout::ListFrames m_frames;
};
