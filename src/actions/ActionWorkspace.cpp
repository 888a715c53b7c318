#include "actions/ActionWorkspace.h"

#include "actions/ActionEditor.h"
#include "actions/ActionFileCommands.h"
#include "actions/workspace/ActionListModel.h"
#include "actions/workspace/ActionListPane.h"
#include "actions/workspace/ActionListRow.h"
#include "actions/workspace/ActionTabs.h"
#include "actions/workspace/ActionWorkspaceKit.h"
#include "store/VeltoStore.h"
#include "ui/DialogService.h"
#include "ui/VeltoUI.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace {

// Shared by close() and confirmDiscardingChanges(), so closing one tab and leaving the whole
// screen ask the same question.
const QString discardMessage = u"放弃尚未保存的修改？"_s;
const QString discardTitle = u"放弃修改"_s;

} // namespace

ActionWorkspace::ActionWorkspace(std::shared_ptr<VeltoStore> store, QWidget *parent)
    : QWidget(parent), m_store(std::move(store))
{
    VeltoUI::style(this, VeltoUI::surface(), 0);
    QPointer<ActionWorkspace> self(this);
    m_files = new ActionFileCommands(this, m_store, [self](const QUuid &id) {
        if (ActionWorkspace *workspace = self.data())
            workspace->openAction(id);
    });
    if (m_store)
        connect(m_store.get(), &VeltoStore::actionsChanged, this, &ActionWorkspace::actionsChanged);
    const QList<ActionDefinition> all = actions();
    if (!all.isEmpty())
        openAction(all.first().id);
    else
        refresh();
}

ActionWorkspace::~ActionWorkspace() = default;

void ActionWorkspace::setVisible(bool visible)
{
    // The panes are in place before the screen's first frame.
    if (visible)
        makePanes();
    QWidget::setVisible(visible);
}

ActionListPane *ActionWorkspace::listPane()
{
    makePanes();
    return m_list;
}

ActionTabs *ActionWorkspace::detailPane()
{
    makePanes();
    return m_detail;
}

void ActionWorkspace::makePanes()
{
    if (m_list)
        return;
    setupPanes();
    if (m_collapsed) {
        m_list->hide();
        m_separator->hide();
    }
    refresh();
}

void ActionWorkspace::setupPanes()
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    QPointer<ActionWorkspace> self(this);
    // Every command holds the workspace weakly and does nothing once it is gone.
    auto weak = [self](auto body) {
        // Takes any argument list, so the same wrapper serves toggle with its id and flag and
        // collapse with nothing.
        return [self, body](auto &&...args) {
            if (ActionWorkspace *workspace = self.data())
                body(workspace, std::forward<decltype(args)>(args)...);
        };
    };

    // The pane calls these on each rebuild of its rows, so it reads the current actions and
    // selection instead of being handed them.
    ActionListPane::Source source;
    source.actions = [self] {
        const ActionWorkspace *workspace = self.data();
        return workspace ? workspace->actions() : QList<ActionDefinition>();
    };
    source.selected = [self]() -> std::optional<QUuid> {
        const ActionWorkspace *workspace = self.data();
        return workspace ? workspace->m_tabs.selected : std::nullopt;
    };
    ActionListPane::Commands commands;
    commands.open = weak([](ActionWorkspace *w, const QUuid &id) { w->openAction(id); });
    commands.toggle = weak([](ActionWorkspace *w, const QUuid &id, bool on) { w->toggle(id, on); });
    commands.exportAction = weak([](ActionWorkspace *w, const ActionDefinition &a) { w->exportAction(a); });
    commands.duplicate = weak([](ActionWorkspace *w, const ActionDefinition &a) { w->duplicate(a); });
    commands.remove = weak([](ActionWorkspace *w, const ActionDefinition &a) { w->deleteAction(a); });
    commands.newAction = weak([](ActionWorkspace *w) { w->showNewAction(); });
    commands.importAction = weak([](ActionWorkspace *w) { w->pickImport(); });
    commands.collapse = weak([](ActionWorkspace *w) { w->setListCollapsed(true); });
    m_list = new ActionListPane(std::move(source), std::move(commands));
    m_list->setFixedWidth(ActionListPane::paneWidth);
    row->addWidget(m_list);

    m_separator = ActionWorkspaceKit::hairline(Qt::Vertical);
    row->addWidget(m_separator);

    ActionTabs::Commands tabCommands;
    tabCommands.open = weak([](ActionWorkspace *w, const QUuid &id) { w->openAction(id); });
    tabCommands.close = weak([](ActionWorkspace *w, const QUuid &id) { w->close(id); });
    tabCommands.expand = weak([](ActionWorkspace *w) { w->setListCollapsed(false); });
    m_detail = new ActionTabs(std::move(tabCommands));
    // The stretch gives the detail pane all the width left over, including the list's share while
    // that is hidden.
    row->addWidget(m_detail, 1);
}

QList<ActionDefinition> ActionWorkspace::actions() const
{
    return m_store ? m_store->actions() : QList<ActionDefinition>();
}

bool ActionWorkspace::onlyEnabled() const { return m_list && m_list->onlyEnabled(); }

void ActionWorkspace::setOnlyEnabled(bool onlyEnabled)
{
    if (onlyEnabled != this->onlyEnabled())
        listPane()->setOnlyEnabled(onlyEnabled);
}

void ActionWorkspace::refreshRows()
{
    if (m_list)
        m_list->refreshRows();
}

void ActionWorkspace::updateFilter()
{
    if (m_list)
        m_list->updateFilter();
}

void ActionWorkspace::setListCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    if (!m_list)
        return;
    m_list->setVisible(!collapsed);
    m_separator->setVisible(!collapsed);
    refreshTabs();
}

// Returns a copy: changing it, as toggle() does, leaves the store as it was until upsertAction()
// is called.
std::optional<ActionDefinition> ActionWorkspace::stored(const QUuid &id) const
{
    for (const ActionDefinition &action : actions()) {
        if (action.id == id)
            return action;
    }
    return std::nullopt;
}

void ActionWorkspace::refresh()
{
    // Unmade panes are filled from the state when they are made.
    if (!m_list)
        return;
    refreshRows();
    refreshTabs();
    const std::optional<QUuid> selected = m_tabs.selected;
    // Hidden, the selected tab's editor may wait for the screen to show.
    m_detail->showEditor(!selected ? nullptr : isVisible() ? editor(*selected) : builtEditor(*selected));
}

void ActionWorkspace::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (const std::optional<QUuid> selected = m_tabs.selected)
        m_detail->showEditor(editor(*selected));
}

ActionEditor *ActionWorkspace::editor(const QUuid &id)
{
    if (ActionEditor *made = m_editors.value(id))
        return made;
    const auto unbuilt = m_unbuilt.constFind(id);
    if (unbuilt == m_unbuilt.constEnd())
        return nullptr;
    ActionEditor *made = makeEditor(unbuilt->action, false, unbuilt->tables);
    m_unbuilt.erase(unbuilt);
    m_editors.insert(id, made);
    return made;
}

void ActionWorkspace::addEditor(const QUuid &id, const ActionDefinition &action)
{
    if (isVisible())
        m_editors.insert(id, makeEditor(action, false));
    else
        m_unbuilt.insert(id, {action, editorTables()});
}

std::optional<ActionDefinition> ActionWorkspace::editorDraft(const QUuid &id) const
{
    if (ActionEditor *open = builtEditor(id))
        return open->draft();
    if (const auto unbuilt = m_unbuilt.constFind(id); unbuilt != m_unbuilt.constEnd())
        return unbuilt->action;
    return std::nullopt;
}

void ActionWorkspace::refreshTabs()
{
    if (!m_detail)
        return;
    QList<ActionTabs::Tab> tabs;
    const QList<ActionDefinition> all = actions();
    for (const QUuid &id : std::as_const(m_tabs.opened)) {
        std::optional<ActionDefinition> action;
        for (const ActionDefinition &candidate : all) {
            if (candidate.id == id) {
                action = candidate;
                break;
            }
        }
        if (!action)
            action = editorDraft(id);
        if (!action)
            continue;
        tabs.append({id, *action, m_tabs.isNew(id) ? u"新建指令"_s : action->name, m_tabs.selected == id});
    }
    m_detail->setTabs(tabs, m_collapsed);
}

void ActionWorkspace::openAction(const QUuid &id)
{
    std::optional<ActionDefinition> action = stored(id);
    if (!action)
        action = editorDraft(id);
    if (!action)
        return;
    if (!hasEditor(id))
        addEditor(id, *action);
    m_tabs.open(id);
    refresh();
}

// The id of the default-constructed definition becomes the key of both the tab and the editor.
// Nothing is written to the store until saveEditor().
void ActionWorkspace::showNewAction()
{
    ActionDefinition action;
    // Prompt and icon start empty whatever defaults the definition brings.
    action.prompt.clear();
    action.iconName.clear();
    const QStringList tables = m_store ? m_store->collectionTables() : QStringList();
    action.collectionTable = tables.isEmpty() ? QString() : tables.first();
    m_editors.insert(action.id, makeEditor(action, true));
    m_tabs.openNew(action.id);
    refresh();
}

void ActionWorkspace::close(const QUuid &id)
{
    // An editor not made yet holds no changes.
    ActionEditor *open = builtEditor(id);
    if (!open || !open->dirty()) {
        forget(id);
        refresh();
        return;
    }
    QPointer<ActionWorkspace> self(this);
    DialogService::current().confirm(this, discardMessage, discardTitle, [self, id](bool proceed) {
        if (!proceed || !self)
            return;
        self->forget(id);
        self->refresh();
    });
}

void ActionWorkspace::forget(const QUuid &id)
{
    m_tabs.forget(id);
    m_unbuilt.remove(id);
    if (ActionEditor *open = m_editors.take(id)) {
        // The editor may be running the handler that got here.
        ActionWorkspaceKit::retire(open);
        open->deleteLater();
    }
}

void ActionWorkspace::setOpenActions(const QList<QUuid> &ids, const std::optional<QUuid> &selected)
{
    for (const QUuid &id : QList<QUuid>(m_tabs.opened)) {
        if (ids.contains(id))
            continue;
        ActionEditor *open = builtEditor(id);
        if (m_unbuilt.contains(id) || (open && !open->dirty()))
            forget(id);
    }
    for (const QUuid &id : ids) {
        if (m_tabs.isOpen(id))
            continue;
        if (const std::optional<ActionDefinition> action = stored(id)) {
            addEditor(id, *action);
            m_tabs.opened.append(id);
        }
    }
    QList<QUuid> order;
    for (const QUuid &id : ids) {
        if (hasEditor(id))
            order.append(id);
    }
    m_tabs.reorder(order);
    m_tabs.selectOrFirst(selected);
    refresh();
}

void ActionWorkspace::deleteAction(const ActionDefinition &action)
{
    if (action.isBuiltIn)
        return;
    // Only the id outlives the call, so the answer acts on whatever the store holds under it by
    // then.
    const QUuid id = action.id;
    QPointer<ActionWorkspace> self(this);
    DialogService::current().confirm(this, u"删除“"_s + action.name + u"”？"_s, u"删除"_s, [self, id](bool proceed) {
        ActionWorkspace *workspace = self.data();
        if (!proceed || !workspace)
            return;
        workspace->removeStored(id);
    });
}

// Leaves the tab alone: actionsChanged() forgets ids that the store no longer has.
void ActionWorkspace::removeStored(const QUuid &id)
{
    if (!m_store)
        return;
    // Store failures are turned into an alert here, since an exception must not travel up through
    // Qt's event handling.
    try {
        m_store->deleteAction(id);
    } catch (...) {
        showError(std::current_exception());
    }
}

void ActionWorkspace::exportAction(const ActionDefinition &action)
{
    m_files->exportAction(action);
}

void ActionWorkspace::pickImport()
{
    m_files->pickImport();
}

void ActionWorkspace::previewImport(const ActionDefinition &action)
{
    m_files->previewImport(action);
}

ActionModal *ActionWorkspace::importOverlay() const
{
    return m_files->importOverlay();
}

void ActionWorkspace::scrollToTop()
{
    ActionEditor *open = m_tabs.selected ? editor(*m_tabs.selected) : nullptr;
    if (!open || !open->scrollView())
        return;
    QScrollArea *area = open->scrollView();
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->minimum());
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->minimum());
}

void ActionWorkspace::scrollToBottom()
{
    if (ActionEditor *open = m_tabs.selected ? editor(*m_tabs.selected) : nullptr)
        open->scrollToBottom();
}

bool ActionWorkspace::hasUnsavedChanges() const
{
    for (const QUuid &id : m_tabs.opened) {
        if (ActionEditor *open = builtEditor(id); open && open->dirty())
            return true;
    }
    return false;
}

// An empty `proceed` is allowed on both paths. It is not tied to the workspace's lifetime, so
// whatever it captures must stay valid until the user answers.
void ActionWorkspace::confirmDiscardingChanges(std::function<void()> proceed)
{
    if (!hasUnsavedChanges()) {
        if (proceed)
            proceed();
        return;
    }
    DialogService::current().confirm(this, discardMessage, discardTitle,
                                     [proceed = std::move(proceed)](bool yes) {
                                         if (yes && proceed)
                                             proceed();
                                     });
}

// Touches only the import preview; open editors and their unsaved changes stay.
void ActionWorkspace::leftWindow()
{
    m_files->dismissPreview();
}

void ActionWorkspace::actionsChanged()
{
    for (const QUuid &id : QList<QUuid>(m_tabs.opened)) {
        if (m_tabs.isNew(id))
            continue;
        const std::optional<ActionDefinition> action = stored(id);
        if (!action)
            forget(id);
        else if (ActionEditor *open = builtEditor(id))
            open->setActionEnabled(action->enabled);
        else if (const auto unbuilt = m_unbuilt.find(id); unbuilt != m_unbuilt.end())
            unbuilt->action.enabled = action->enabled;
    }
    refresh();
}

QStringList ActionWorkspace::editorTables() const
{
    const QStringList tables = m_store ? m_store->collectionTables() : QStringList();
    return tables.isEmpty() ? QStringList{u"默认收藏"_s} : tables;
}

ActionEditor *ActionWorkspace::makeEditor(const ActionDefinition &action, bool isNew)
{
    return makeEditor(action, isNew, editorTables());
}

ActionEditor *ActionWorkspace::makeEditor(const ActionDefinition &action, bool isNew, const QStringList &tables)
{
    const QUuid id = action.id;
    QPointer<ActionWorkspace> self(this);
    auto *made = new ActionEditor(
        action, isNew, tables,
        [self, id](const ActionDefinition &saved) {
            if (self)
                self->saveEditor(id, saved);
        },
        [self, id, isNew] {
            if (self)
                self->cancelEditor(id, isNew);
        },
        detailPane()->editorHost());
    made->hide();
    return made;
}

void ActionWorkspace::replaceEditor(const QUuid &id, ActionEditor *editor)
{
    if (ActionEditor *old = m_editors.value(id); old && old != editor) {
        ActionWorkspaceKit::retire(old);
        old->deleteLater();
    }
    m_unbuilt.remove(id);
    m_editors.insert(id, editor);
}

void ActionWorkspace::saveEditor(const QUuid &id, const ActionDefinition &action)
{
    if (!m_store)
        return;
    try {
        // Announces the change before it returns: the id stays new until then.
        m_store->upsertAction(action);
    } catch (...) {
        showError(std::current_exception());
        return;
    }
    // Reached only after a successful write; on failure the editor, its draft and its mark as new
    // are all still there.
    m_tabs.newActions.remove(id);
    replaceEditor(id, makeEditor(action, false));
    openAction(id);
}

// Cancelling a stored action rebuilds its editor from the stored values and keeps the tab. A new
// action, or one that has left the store meanwhile, has nothing to go back to, so its tab goes.
void ActionWorkspace::cancelEditor(const QUuid &id, bool isNew)
{
    const std::optional<ActionDefinition> action = stored(id);
    if (action && !isNew) {
        replaceEditor(id, makeEditor(*action, false));
    } else {
        forget(id);
    }
    refresh();
}

void ActionWorkspace::toggle(const QUuid &id, bool enabled)
{
    std::optional<ActionDefinition> action = stored(id);
    if (!action || !m_store)
        return;
    action->enabled = enabled;
    try {
        m_store->upsertAction(*action);
    } catch (...) {
        // The switch shows what the store holds again.
        if (ActionListRow *row = m_list ? m_list->row(id) : nullptr) {
            if (const std::optional<ActionDefinition> kept = stored(id))
                row->showEnabled(kept->enabled);
        }
        showError(std::current_exception());
    }
}

void ActionWorkspace::duplicate(const ActionDefinition &action)
{
    if (!m_store)
        return;
    const ActionDefinition copy = ActionListModel::duplicate(action);
    try {
        m_store->upsertAction(copy);
    } catch (...) {
        showError(std::current_exception());
        return;
    }
    // Works only after the write: openAction() ignores an id that is not stored and has no editor.
    openAction(copy.id);
}

// Callers take std::current_exception() inside their catch block, where it is set; the pointer
// keeps the exception alive for as long as the alert needs it.
void ActionWorkspace::showError(std::exception_ptr error)
{
    DialogService::current().alertError(this, std::move(error));
}
