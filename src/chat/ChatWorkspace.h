#pragma once

#include <QWidget>
#include <memory>

class VeltoStore;

// The conversations screen. For now an empty panel that holds the store: the list, tabs,
// transcript and composer are not built yet.
class ChatWorkspace : public QWidget
{
    Q_OBJECT

public:
    explicit ChatWorkspace(std::shared_ptr<VeltoStore> store, QWidget *parent = nullptr);

    const std::shared_ptr<VeltoStore> &store() const { return m_store; }

    // Starts a new conversation; the empty screen only announces the request.
    void showNewConversation();
    // The screen is no longer shown in the window: closes its popups and overlays (none yet).
    void leftWindow();

Q_SIGNALS:
    void newConversationRequested();

private:
    std::shared_ptr<VeltoStore> m_store;
};
