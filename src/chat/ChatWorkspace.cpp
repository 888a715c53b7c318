#include "chat/ChatWorkspace.h"

ChatWorkspace::ChatWorkspace(std::shared_ptr<VeltoStore> store, QWidget *parent)
    : QWidget(parent), m_store(std::move(store))
{
    // Nothing painted: the workspace panel's surface shows through.
    setAttribute(Qt::WA_NoSystemBackground);
}

void ChatWorkspace::showNewConversation() { Q_EMIT newConversationRequested(); }

void ChatWorkspace::leftWindow() {}
