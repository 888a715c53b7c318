#include "chat/ChatMenuCommand.h"

#include "ui/PlainText.h"

ChatMenuCommand::ChatMenuCommand(const QString &title, std::function<void()> callback, QObject *parent)
    : QAction(PlainText::menuTitle(title), parent), invoke(std::move(callback))
{
    connect(this, &QAction::triggered, this, &ChatMenuCommand::performCommand);
}

void ChatMenuCommand::performCommand()
{
    // A copy: the callback may release the menu and this item with it.
    const std::function<void()> callback = invoke;
    if (callback)
        callback();
}
