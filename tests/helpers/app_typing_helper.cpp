// Starts the application as main() does on the store it finds, focuses the composer and takes
// commands from its standard input, one per line:
//   type <text>        types the text into the composer key by key, then prints "typed"
//   then <way> <text>  types the text and at once, before the event loop runs again, leaves:
//                      "quit" (the menu's 退出 Velto), "close" (closes the window), "sigterm"
//                      (raises SIGTERM), or "actions" (the menu's AI 指令 section; prints "shown")
// Prints "ready" once the window is up. Exits as the application does.
#include "app/ApplicationDelegate.h"
#include "app/MainWindow.h"
#include "chat/ChatComposer.h"
#include "chat/ChatEditor.h"
#include "chat/workspace/ChatWorkspace.h"
#include "support/TypeKeys.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

void say(const char *line)
{
    std::puts(line);
    std::fflush(stdout);
}

QAction *menuItem(QMenuBar *bar, const QString &title)
{
    for (QAction *menu : bar->actions()) {
        if (!menu->menu())
            continue;
        for (QAction *item : menu->menu()->actions()) {
            if (item->text() == title)
                return item;
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ApplicationDelegate::configure();
    ApplicationDelegate delegate;
    QByteArray input;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    commands.setEnabled(false);

    const auto run = [&delegate](const QString &line) {
        MainWindow *window = delegate.controller();
        ChatEditor *editor = window->chat()->composer()->editor();
        const QString command = line.section(u' ', 0, 0);
        if (command == u"type"_s) {
            typeKeys(editor, line.section(u' ', 1));
            say("typed");
            return;
        }
        const QString way = line.section(u' ', 1, 1);
        typeKeys(editor, line.section(u' ', 2));
        if (way == u"quit"_s) {
            menuItem(delegate.menuBar(), u"退出 Velto"_s)->trigger();
        } else if (way == u"close"_s) {
            window->close();
        } else if (way == u"sigterm"_s) {
            ::raise(SIGTERM);
        } else if (way == u"actions"_s) {
            menuItem(delegate.menuBar(), u"AI 指令"_s)->trigger();
            say("shown");
        }
    };
    QObject::connect(&commands, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            commands.setEnabled(false);
            return;
        }
        input.append(buffer, got);
        for (qsizetype end = input.indexOf('\n'); end >= 0; end = input.indexOf('\n')) {
            const QString line = QString::fromUtf8(input.left(end));
            input.remove(0, end + 1);
            run(line);
        }
    });
    QTimer::singleShot(0, &delegate, [&] {
        delegate.applicationDidFinishLaunching();
        MainWindow *window = delegate.controller();
        window->activateWindow();
        window->chat()->composer()->editor()->setFocus();
        commands.setEnabled(true);
        say("ready");
    });
    // Never outlive a test that went away.
    QTimer::singleShot(60000, [] { QCoreApplication::exit(3); });
    return QApplication::exec();
}
