#pragma once

#include "actions/workspace/ActionTabState.h"
#include "model/ActionDefinition.h"

#include <QHash>
#include <QList>
#include <QUuid>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ActionEditor;
class ActionFileCommands;
class ActionModal;
class ActionListPane;
class ActionTabs;
class VeltoStore;

// The actions screen: the list pane of all actions beside the detail pane with the tabs of the
// open actions and the selected tab's editor. It changes actions only through the store's
// operations and redraws when the store announces a change of its actions. Alerts and
// confirmations go through DialogService, window-modal on the screen's window.
class ActionWorkspace : public QWidget
{
    Q_OBJECT

public:
    // Opens the newest action. The panes are made when the screen first shows or one of them is
    // asked for, and are filled from the state then. Without a store the screen stays empty.
    explicit ActionWorkspace(std::shared_ptr<VeltoStore> store, QWidget *parent = nullptr);
    ~ActionWorkspace() override;

    const std::shared_ptr<VeltoStore> &store() const { return m_store; }

    // The list shows only enabled actions; setting it restyles the filter and rebuilds the rows.
    bool onlyEnabled() const;
    void setOnlyEnabled(bool onlyEnabled);
    // Hides (true) or restores (false) the list pane; nothing when it is so already.
    void setListCollapsed(bool collapsed);
    bool listCollapsed() const { return m_collapsed; }

    void refreshRows();
    void updateFilter();
    // Rebuilds the rows and the tabs and shows the selected editor.
    void refresh();
    void refreshTabs();

    // The stored action with this id.
    std::optional<ActionDefinition> stored(const QUuid &id) const;

    // Opens the action (stored, or the draft of an open editor) as a tab and selects it.
    void openAction(const QUuid &id);
    // Opens a new, unsaved action as the selected tab.
    void showNewAction();
    // Closes a tab, asking first when its editor holds unsaved changes.
    void close(const QUuid &id);
    // Removes a tab without asking and without redrawing.
    void forget(const QUuid &id);
    // Replaces the open tabs (tabs with unsaved changes stay) and the selection.
    void setOpenActions(const QList<QUuid> &ids, const std::optional<QUuid> &selected);
    // Asks for confirmation and deletes a stored action that is not built in.
    void deleteAction(const ActionDefinition &action);

    // Action files: writing one action to a file and reading one in for a preview.
    void exportAction(const ActionDefinition &action);
    void pickImport();
    // Shows the import preview of an action over the window, replacing any preview shown.
    void previewImport(const ActionDefinition &action);
    // The preview's backdrop while a preview is shown, else null.
    ActionModal *importOverlay() const;
    ActionFileCommands *fileCommands() const { return m_files; }

    // Scroll the selected editor's form to its top or its end.
    void scrollToTop();
    void scrollToBottom();

    // Whether any open editor holds unsaved changes.
    bool hasUnsavedChanges() const;
    // Runs `proceed` at once when no editor holds unsaved changes, else after the user chose
    // "放弃修改" in the confirmation "放弃尚未保存的修改？".
    void confirmDiscardingChanges(std::function<void()> proceed);

    // The screen is no longer shown in the window: closes its overlays.
    void leftWindow();

    // State, read by the window, the gallery and tests.
    const QList<QUuid> &opened() const { return m_tabs.opened; }
    std::optional<QUuid> selected() const { return m_tabs.selected; }
    const QSet<QUuid> &newActions() const { return m_tabs.newActions; }
    // The editor of an open tab. A tab opened while the screen was not shown gets its editor when
    // the screen shows, or here, when it is asked for first.
    ActionEditor *editor(const QUuid &id);
    // The panes, made now when they are not yet.
    ActionListPane *listPane();
    ActionTabs *detailPane();

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // An editor to be made when it is first needed: the values it is made from.
    struct UnbuiltEditor
    {
        ActionDefinition action;
        QStringList tables;
    };

    // Makes the panes and fills them, once.
    void makePanes();
    void setupPanes();
    void actionsChanged();
    ActionEditor *makeEditor(const ActionDefinition &action, bool isNew);
    ActionEditor *makeEditor(const ActionDefinition &action, bool isNew, const QStringList &tables);
    // Gives an opened tab its editor: at once while the screen is shown, else when it is needed.
    void addEditor(const QUuid &id, const ActionDefinition &action);
    bool hasEditor(const QUuid &id) const { return m_editors.contains(id) || m_unbuilt.contains(id); }
    // The tab's editor when it is made already; never makes one.
    ActionEditor *builtEditor(const QUuid &id) const { return m_editors.value(id); }
    // The draft of the tab's editor, made or not.
    std::optional<ActionDefinition> editorDraft(const QUuid &id) const;
    QStringList editorTables() const;
    // Puts `editor` in place of the tab's current editor, which is released later.
    void replaceEditor(const QUuid &id, ActionEditor *editor);
    void saveEditor(const QUuid &id, const ActionDefinition &action);
    void cancelEditor(const QUuid &id, bool isNew);
    void toggle(const QUuid &id, bool enabled);
    void duplicate(const ActionDefinition &action);
    void removeStored(const QUuid &id);
    void showError(std::exception_ptr error);
    QList<ActionDefinition> actions() const;

    std::shared_ptr<VeltoStore> m_store;
    ActionListPane *m_list = nullptr;
    QWidget *m_separator = nullptr;
    ActionTabs *m_detail = nullptr;
    ActionFileCommands *m_files = nullptr;
    bool m_collapsed = false;
    ActionTabState m_tabs;
    QHash<QUuid, ActionEditor *> m_editors;
    QHash<QUuid, UnbuiltEditor> m_unbuilt; // open tabs whose editor is not made yet
};
