#pragma once

#include <QAction>
#include <functional>

// A menu item that runs a callback when triggered. Its title shows as written ("&" is no mnemonic).
class ChatMenuCommand : public QAction
{
    Q_OBJECT

public:
    ChatMenuCommand(const QString &title, std::function<void()> invoke, QObject *parent = nullptr);

    std::function<void()> invoke;

    // Runs invoke.
    void performCommand();
};
