// Starts the application as main() does, sends one message through an action of the local
// provider and brings the window into the state named by the first argument:
//   streaming  the first piece of the answer has arrived and the server sends nothing more
//   waiting    the request is out and the server has not answered yet
//   ended      the answer ended with an error (the server cut the stream or refused the request)
//   menu       streaming, with a popup menu open (the conversation filter)
//   alert      streaming, with the delete confirmation open over the window
//   speaking   streaming, with the answer being read aloud ("speaking again": its read-aloud
//              pressed a second time, as a user who hears nothing does)
// Then it prints "ready" and, on a line on standard input, quits the way named by the second
// argument: "ctrl-q" (Ctrl+Q sent to whatever has the keyboard), "close" (the window system's close
// request on the main window) or "button" (a click on the window's own close button). A quit
// signal needs no input: the test sends it. Prints "quitting" when the application starts to quit.
#include "app/ApplicationDelegate.h"
#include "app/MainWindow.h"
#include "app/WindowButton.h"
#include "chat/workspace/ChatWorkspace.h"
#include "chat/workspace/ConversationCommands.h"
#include "model/ActionDefinition.h"
#include "model/MessageDraft.h"
#include "store/VeltoStore.h"
#include "support/ChatEndToEnd.h"
#include "ui/Speaker.h"
#include "ui/VeltoButton.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

void say(const char *line)
{
    std::puts(line);
    std::fflush(stdout);
}

// Where a key the user presses goes: an open popup, an open dialog, else the focused widget.
QWidget *keyboardTarget(QWidget *window)
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return popup;
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget *focus = QApplication::focusWidget())
        return focus;
    return window;
}

// The shown button with that accessible name, if any.
VeltoButton *visibleButton(QWidget *window, const QString &name)
{
    for (VeltoButton *button : window->findChildren<VeltoButton *>()) {
        if (button->accessibleName() == name && button->isVisible())
            return button;
    }
    return nullptr;
}

void quitBy(const QByteArray &way, MainWindow *window)
{
    if (way == "ctrl-q") {
        // Keys go to the active window, or to the menu or dialog that is up.
        if (!QApplication::activePopupWidget() && !QApplication::activeModalWidget()) {
            window->activateWindow();
            (void)QTest::qWaitForWindowActive(window);
        }
        QTest::keyClick(keyboardTarget(window), Qt::Key_Q, Qt::ControlModifier);
    } else if (way == "close") {
        window->windowHandle()->close();
    } else if (way == "button") {
        for (WindowButton *button : window->findChildren<WindowButton *>()) {
            if (button->kind() == WindowButton::Close && button->isVisible())
                QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        }
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ApplicationDelegate::configure();
    ApplicationDelegate delegate;
    const QByteArray state = argc > 1 ? QByteArray(argv[1]) : QByteArray("streaming");
    const QByteArray way = argc > 2 ? QByteArray(argv[2]) : QByteArray("signal");
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { say("quitting"); });

    QTimer::singleShot(0, &delegate, [&delegate, state, way] {
        delegate.applicationDidFinishLaunching();
        MainWindow *window = delegate.controller();
        ChatWorkspace *chat = window->chat();
        VeltoStore *store = chat->store().get();
        QUuid id;
        try {
            const ActionDefinition action = ChatEndToEnd::localAction(u"本机回答"_s);
            store->upsertAction(action);
            id = store->createConversation(action.id);
            MessageDraft draft;
            draft.text = u"你好，请读出这句话。"_s;
            store->setDraft(draft, id);
            chat->openConversation(id);
            store->send(id);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s\n", error.what());
            QCoreApplication::exit(2);
            return;
        }

        auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, window);
        QObject::connect(input, &QSocketNotifier::activated, window, [input, window, way] {
            char buffer[64];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                input->setEnabled(false);
            quitBy(way, window);
        });

        auto reached = std::make_shared<bool>(false);
        auto ready = [reached] {
            if (*reached)
                return;
            *reached = true;
            say("ready");
        };
        auto streaming = [store, id] {
            const std::optional<Conversation> shown = store->conversation(id);
            return shown && store->isGenerating(id) && !shown->messages.constLast().text.isEmpty();
        };
        auto check = [=] {
            if (*reached)
                return;
            if (state == "waiting") {
                if (store->isGenerating(id))
                    ready();
                return;
            }
            if (state == "ended") {
                if (!store->isGenerating(id) && store->errorMessage(id))
                    ready();
                return;
            }
            if (!streaming())
                return;
            if (state == "menu") {
                if (VeltoButton *filters = visibleButton(window, u"筛选 AI 指令"_s))
                    QTest::mouseClick(filters, Qt::LeftButton, {}, filters->rect().center());
                if (QApplication::activePopupWidget())
                    ready();
            } else if (state == "alert") {
                if (const std::optional<Conversation> shown = store->conversation(id))
                    chat->confirmDeletion(*shown);
                if (QApplication::activeModalWidget())
                    ready();
            } else if (state == "speaking" || state == "speaking again") {
                // The answer's "朗读"; ready once the engine speaks (or after a while without).
                *reached = true;
                VeltoButton *speak = visibleButton(window, u"朗读"_s);
                if (!speak) {
                    std::fputs("no read-aloud button\n", stderr);
                    QCoreApplication::exit(2);
                    return;
                }
                QTest::mouseClick(speak, Qt::LeftButton, {}, speak->rect().center());
                auto *poll = new QTimer(window);
                auto polls = std::make_shared<int>(0);
                QObject::connect(poll, &QTimer::timeout, window, [=] {
                    if (!chat->commands()->speaker()->isSpeaking() && ++*polls < 150)
                        return;
                    poll->stop();
                    // Hearing nothing, the user presses it again.
                    if (state == "speaking again")
                        QTest::mouseClick(speak, Qt::LeftButton, {}, speak->rect().center());
                    QTimer::singleShot(500, window, [] { say("ready"); });
                });
                poll->start(100);
            } else {
                ready();
            }
        };
        QObject::connect(store, &VeltoStore::generationChanged, window, check);
        // The waiting state has nothing to announce once the request is out.
        QTimer::singleShot(0, window, check);
    });
    // Never outlive a test that went away.
    QTimer::singleShot(60000, [] { QCoreApplication::exit(3); });
    return QApplication::exec();
}
