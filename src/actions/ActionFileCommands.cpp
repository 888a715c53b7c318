/*
 * Carries an action out to a file, or from a file through a preview into the store. An import runs
 * pickImport(), previewImport() and confirmImport() in that order, and nothing is stored before
 * the last step. The dialogs and the preview report back through callbacks that can outlast this
 * object, so they reach it through a QPointer. The overlay, its card and the earlier focus are
 * held the same way, because other code may delete those widgets first.
 */
#include "actions/ActionFileCommands.h"

#include "actions/ActionImportCard.h"
#include "actions/ActionModal.h"
#include "model/ActionFile.h"
#include "store/VeltoStore.h"
#include "ui/DialogService.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoUI.h"

#include <QApplication>
#include <QGridLayout>
#include <QMainWindow>

using namespace Qt::StringLiterals;

const FileDialogs::FileType ActionFileCommands::jsonType{u"JSON"_s, u"json"_s};

ActionFileCommands::ActionFileCommands(QWidget *workspace, std::shared_ptr<VeltoStore> store,
                                       std::function<void(const QUuid &)> openAction)
    : QObject(workspace), m_workspace(workspace), m_store(std::move(store)), m_openAction(std::move(openAction))
{
}

ActionFileCommands::~ActionFileCommands()
{
    // The overlay may live in the window's content rather than in the workspace.
    delete m_overlay.data();
}

ActionModal *ActionFileCommands::importOverlay() const
{
    return m_overlay.data();
}

ActionImportCard *ActionFileCommands::importCard() const
{
    return m_card.data();
}

// A workspace that is its own window counts only while it is visible. Inside another window it
// counts even when hidden, since window() then returns the outer widget.
bool ActionFileCommands::inWindow() const
{
    const QWidget *workspace = m_workspace.data();
    return workspace && (workspace->window() != workspace || workspace->isVisible());
}

void ActionFileCommands::focusPreview()
{
    if (ActionModal *overlay = m_overlay.data())
        overlay->setFocus();
}

// Picks the widget the overlay covers: the central widget of a main window, otherwise the window
// itself. The workspace must still exist, which previewImport() checks before calling.
QWidget *ActionFileCommands::previewHost() const
{
    QWidget *workspace = m_workspace.data();
    QWidget *window = workspace->window();
    if (window == workspace)
        return workspace;
    if (auto *main = qobject_cast<QMainWindow *>(window))
        return main->centralWidget() ? main->centralWidget() : workspace;
    return window;
}

void ActionFileCommands::exportAction(const ActionDefinition &action)
{
    if (!inWindow())
        return;
    QPointer<ActionFileCommands> self(this);
    // The callback holds its own copy of the action, so it writes what was passed in, whatever the
    // caller does with its object while the dialog is open.
    FileDialogs::current().save(m_workspace, u"导出 AI 指令"_s, ActionFile::proposedFileName(action.name), jsonType,
                                [self, action](const std::optional<QString> &path) {
                                    if (!path)
                                        return;
                                    try {
                                        ActionFile::write(*path, action);
                                    } catch (const std::exception &error) {
                                        ActionFileCommands *commands = self.data();
                                        if (QWidget *workspace = commands ? commands->m_workspace.data() : nullptr)
                                            DialogService::current().alertError(workspace, error);
                                    }
                                });
}

void ActionFileCommands::pickImport()
{
    if (!inWindow())
        return;
    QPointer<ActionFileCommands> self(this);
    FileDialogs::current().open(m_workspace, u"导入 AI 指令"_s, jsonType, [self](const std::optional<QString> &path) {
        ActionFileCommands *commands = self.data();
        QWidget *workspace = commands ? commands->m_workspace.data() : nullptr;
        if (!workspace)
            return;
        // Cancelling leaves any preview already shown in place, so the keyboard goes back to it;
        // without one, focusPreview() does nothing.
        if (!path) {
            commands->focusPreview();
            return;
        }
        std::optional<ActionDefinition> action;
        try {
            action = ActionFile::importAction(*path);
        } catch (const std::exception &error) {
            // The alert takes self along as a QPointer because it may be closed after this object
            // is gone. An unreadable file also leaves an earlier preview standing.
            DialogService::current().alertError(workspace, error, [self] {
                if (ActionFileCommands *later = self.data())
                    later->focusPreview();
            });
            return;
        }
        commands->previewImport(*action);
    });
}

void ActionFileCommands::previewImport(const ActionDefinition &action)
{
    if (!m_workspace.data())
        return;
    // A replaced preview hands on the focus that the first one took.
    const QPointer<QWidget> previous = m_overlay.data() ? m_previousFocus.data() : QApplication::focusWidget();
    // Must follow the reading of the focus above, since dismissPreview() moves the focus and
    // clears m_previousFocus.
    dismissPreview();
    m_previousFocus = previous;

    auto *overlay = new ActionModal;
    m_overlay = overlay;
    VeltoUI::style(overlay, VeltoUI::overlay(), 0);
    overlay->cover(previewHost());

    QPointer<ActionFileCommands> self(this);
    ActionImportCard::Handlers handlers;
    handlers.dismiss = [self] {
        if (ActionFileCommands *commands = self.data())
            commands->dismissPreview();
    };
    handlers.repick = [self] {
        if (ActionFileCommands *commands = self.data())
            commands->pickImport();
    };
    // Captures the action by value: pickImport() passes a local object that is gone by the time
    // the user confirms.
    handlers.confirm = [self, action] {
        if (ActionFileCommands *commands = self.data())
            commands->confirmImport(action);
    };
    auto *card = new ActionImportCard(action, handlers, overlay);
    m_card = card;
    auto *centre = new QGridLayout(overlay);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(card, 0, 0, Qt::AlignCenter);

    overlay->onCancel = handlers.dismiss;
    QPointer<VeltoButton> confirm(card->confirmButton());
    // Confirming from the overlay goes through the card's button, so both ways run the same
    // handler.
    overlay->onConfirm = [confirm] {
        if (VeltoButton *button = confirm.data())
            button->click();
    };
    overlay->setFocus();
}

void ActionFileCommands::dismissPreview()
{
    ActionModal *overlay = m_overlay.data();
    // Cleared before the focus moves, so a nested call finds no overlay and returns at once.
    m_overlay = nullptr;
    m_card = nullptr;
    if (!overlay)
        return;
    // The keyboard focus goes back to where it was before the preview, or nowhere.
    if (overlay->hasFocus()) {
        QWidget *previous = m_previousFocus.data();
        if (previous && previous->isVisible() && previous->window() == overlay->window())
            previous->setFocus();
        else
            overlay->clearFocus();
    }
    m_previousFocus = nullptr;
    // Possibly called from the overlay's own key handling: released once that has returned.
    overlay->hide();
    overlay->deleteLater();
}

void ActionFileCommands::confirmImport(const ActionDefinition &action)
{
    QWidget *workspace = m_workspace.data();
    if (!workspace || !m_store)
        return;
    // Made once and kept, because the id that is stored must be the id opened below.
    const ActionDefinition copy = ActionFile::importedCopy(action);
    try {
        // If storing throws, the preview stays up and the user can confirm again or dismiss it
        // once the alert is closed.
        m_store->upsertAction(copy);
    } catch (const std::exception &error) {
        QPointer<ActionFileCommands> self(this);
        DialogService::current().alertError(workspace, error, [self] {
            if (ActionFileCommands *commands = self.data())
                commands->focusPreview();
        });
        return;
    }
    // Comes before opening the action, so that handing back the old focus cannot take it away from
    // what m_openAction shows.
    dismissPreview();
    if (m_openAction)
        m_openAction(copy.id);
}
