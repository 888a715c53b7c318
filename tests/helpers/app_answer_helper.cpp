// Starts the application as main() does, sends one message through an action of the local
// provider and, once the first piece of the answer has arrived, prints "streaming" and then closes
// the main window ("close") or waits for a quit signal ("signal"). Exits as the application does.
#include "app/ApplicationDelegate.h"
#include "app/MainWindow.h"
#include "chat/workspace/ChatWorkspace.h"
#include "model/ActionDefinition.h"
#include "model/MessageDraft.h"
#include "store/VeltoStore.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ApplicationDelegate::configure();
    ApplicationDelegate delegate;
    const bool closeWindow = argc > 1 && std::strcmp(argv[1], "close") == 0;

    QTimer::singleShot(0, &delegate, [&delegate, closeWindow] {
        delegate.applicationDidFinishLaunching();
        MainWindow *window = delegate.controller();
        VeltoStore *store = window->chat()->store().get();
        try {
            ActionDefinition action;
            action.name = u"本机回答"_s;
            action.provider = u"本地兼容服务"_s;
            action.model = u"local-model"_s;
            store->upsertAction(action);
            const QUuid id = store->createConversation(action.id);
            MessageDraft draft;
            draft.text = u"你好"_s;
            store->setDraft(draft, id);
            auto announced = std::make_shared<bool>(false);
            QObject::connect(store, &VeltoStore::generationChanged, window, [=](const QUuid &changed) {
                const std::optional<Conversation> chat = store->conversation(id);
                if (*announced || changed != id || !chat || chat->messages.constLast().text.isEmpty())
                    return;
                *announced = true;
                std::puts("streaming");
                std::fflush(stdout);
                if (closeWindow)
                    window->close();
            });
            store->send(id);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "%s\n", error.what());
            QCoreApplication::exit(2);
        }
    });
    // Never outlive a test that went away.
    QTimer::singleShot(30000, [] { QCoreApplication::exit(3); });
    return QApplication::exec();
}
