#pragma once

#include <QWidget>
#include <memory>

class VeltoStore;

// The actions screen. For now an empty panel that holds the store: the action list, tabs and
// editors are not built yet.
class ActionWorkspace : public QWidget
{
    Q_OBJECT

public:
    explicit ActionWorkspace(std::shared_ptr<VeltoStore> store, QWidget *parent = nullptr);

    const std::shared_ptr<VeltoStore> &store() const { return m_store; }

    // Opens a new, unsaved action; the empty screen only announces the request.
    void showNewAction();
    // The screen is no longer shown in the window: closes its popups and overlays (none yet).
    void leftWindow();

Q_SIGNALS:
    void newActionRequested();

private:
    std::shared_ptr<VeltoStore> m_store;
};
