#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QString>

// The item titled `itemTitle` in the menu bar's menu titled `menuTitle`, or null.
inline QAction *menuItem(QMenuBar *bar, const QString &menuTitle, const QString &itemTitle)
{
    for (QAction *top : bar->actions()) {
        if (top->text() != menuTitle || !top->menu())
            continue;
        for (QAction *item : top->menu()->actions()) {
            if (item->text() == itemTitle)
                return item;
        }
    }
    return nullptr;
}
