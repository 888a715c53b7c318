// A second Velto instance for the store tests, operating on the store file given on the command line.
//   set-draft <store> <text>     opens the store, sets the first conversation's draft (creating one
//                                when there is none), prints "ok" or the error text
//   hold-lock <store> <ms>       takes the store's file lock, prints "locked", holds it for ms
//   write-loop <store> <bytes>   rewrites the store forever with drafts "draft <n>" padded to bytes
//                                characters, n counting up from the draft found; prints "ready"
//   show <store> <title>         prints the first conversation with that title as one line of
//                                JSON: {"draft": text, "messages": [texts]}, or "missing"
//   fsize-write <store> <limit>  limits the process's file size to limit bytes, then sets a draft
//                                larger than that; prints "error: <text>" when the write failed
//                                and left memory unchanged, "ok" when it succeeded

#include "model/ErrorText.h"
#include "store/FileLock.h"
#include "support/StoreTestSupport.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace {

void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QUuid firstConversation(VeltoStore &store)
{
    const QList<Conversation> conversations = store.conversations();
    if (!conversations.isEmpty())
        return conversations.first().id;
    return store.createConversation(ActionDefinition::builtIns().first().id);
}

int run(const QStringList &args)
{
    const QString command = args.value(1);
    const QString path = args.value(2);
    if (command == QStringLiteral("hold-lock")) {
        const FileLock lock(path);
        say(QStringLiteral("locked"));
        QThread::msleep(args.value(3).toULong());
        return 0;
    }

    auto store = openStore(path);
    if (store->storageErrorMessage()) {
        say(QStringLiteral("error: ") + *store->storageErrorMessage());
        return 1;
    }
    if (command == QStringLiteral("set-draft")) {
        const QUuid id = firstConversation(*store);
        MessageDraft draft;
        draft.text = args.value(3);
        store->setDraft(draft, id);
        say(QStringLiteral("ok"));
        return 0;
    }
    if (command == QStringLiteral("show")) {
        for (const Conversation &chat : store->conversations()) {
            if (chat.title != args.value(3))
                continue;
            QJsonArray messages;
            for (const ConversationMessage &message : chat.messages)
                messages.append(message.text);
            const QJsonObject shown{{QStringLiteral("draft"), chat.draft.text}, {QStringLiteral("messages"), messages}};
            say(QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact)));
            return 0;
        }
        say(QStringLiteral("missing"));
        return 0;
    }
    if (command == QStringLiteral("write-loop")) {
        const QUuid id = firstConversation(*store);
        const qsizetype padding = args.value(3).toLongLong();
        qlonglong n = store->conversation(id)->draft.text.section(u' ', 1, 1).toLongLong();
        for (bool first = true;; first = false) {
            MessageDraft draft;
            draft.text = QStringLiteral("draft %1 ").arg(++n).leftJustified(padding, u'x');
            store->setDraft(draft, id);
            if (first)
                say(QStringLiteral("ready"));
        }
    }
    if (command == QStringLiteral("fsize-write")) {
        const QUuid id = firstConversation(*store);
        const Conversation before = *store->conversation(id);
        const rlim_t limit = args.value(3).toULongLong();
        const rlimit fsize{limit, limit};
        std::signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &fsize) != 0)
            return 2;
        MessageDraft draft;
        draft.text = QString(qsizetype(limit) + 4096, u'y');
        try {
            store->setDraft(draft, id);
        } catch (const std::exception &error) {
            if (!(*store->conversation(id) == before) || store->storageErrorMessage())
                return 3;
            say(QStringLiteral("error: ") + ErrorText::describe(error));
            return 0;
        }
        say(QStringLiteral("ok"));
        return 0;
    }
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        return run(app.arguments());
    } catch (const std::exception &error) {
        say(QStringLiteral("error: ") + ErrorText::describe(error));
        return 1;
    }
}
