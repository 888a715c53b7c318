#include "actions/ActionWorkspace.h"

ActionWorkspace::ActionWorkspace(std::shared_ptr<VeltoStore> store, QWidget *parent)
    : QWidget(parent), m_store(std::move(store))
{
    // Nothing painted: the workspace panel's surface shows through.
    setAttribute(Qt::WA_NoSystemBackground);
}

void ActionWorkspace::showNewAction() { Q_EMIT newActionRequested(); }

void ActionWorkspace::leftWindow() {}
