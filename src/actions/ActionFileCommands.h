#pragma once

#include "ui/FileDialogs.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class ActionDefinition;
class ActionImportCard;
class ActionModal;
class QUuid;
class VeltoStore;

// Export and import of single actions for the actions screen: the save dialog that writes an
// action file, the open dialog that reads and checks one, and the import preview laid over the
// window, whose confirmation stores a fresh copy and opens it. Lives as long as its workspace;
// dialog completions do nothing once it is gone.
class ActionFileCommands : public QObject
{
    Q_OBJECT

public:
    // `openAction` opens the action with the given id in the workspace.
    ActionFileCommands(QWidget *workspace, std::shared_ptr<VeltoStore> store,
                       std::function<void(const QUuid &)> openAction);
    ~ActionFileCommands() override;

    static const FileDialogs::FileType jsonType;

    // Asks where to save the action's file and writes it; a failure is shown in an alert.
    void exportAction(const ActionDefinition &action);
    // Asks for an action file, checks it and shows its preview; a failure is shown in an alert.
    void pickImport();
    // Shows the preview of an action over the window's content, replacing any preview shown.
    void previewImport(const ActionDefinition &action);
    // Removes the preview, if one is shown; nothing is stored.
    void dismissPreview();

    // The preview's backdrop and card while a preview is shown, else null.
    ActionModal *importOverlay() const;
    ActionImportCard *importCard() const;

private:
    bool inWindow() const;
    QWidget *previewHost() const;
    void confirmImport(const ActionDefinition &action);
    void focusPreview();

    QPointer<QWidget> m_workspace;
    std::shared_ptr<VeltoStore> m_store;
    std::function<void(const QUuid &)> m_openAction;
    QPointer<ActionModal> m_overlay;
    QPointer<ActionImportCard> m_card;
    QPointer<QWidget> m_previousFocus; // focused before the preview came
};
