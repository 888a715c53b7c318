// A second instance that sends the draft of one conversation through the real model client and
// keeps running until it is killed or told to quit:
//   generation_process_helper <store file> <conversation UUID>
// Prints "sent" once the run has begun, "streaming" once the first text has arrived, and on a
// normal quit "answer <length>": the answer's length in memory after the store stopped the run.
#include "app/QuitSignals.h"
#include "generation/ModelService.h"
#include "store/VeltoStore.h"

#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QTimer>
#include <cstdio>

namespace {

void say(const char *line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3 || !QuitSignals::install())
        return 2;
    const QUuid id = QUuid::fromString(QString::fromLocal8Bit(argv[2]));

    VeltoEnvironment environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &key : system.keys())
        environment.insert(key, system.value(key));
    VeltoStore store(QString::fromLocal8Bit(argv[1]), std::make_shared<ModelService>(ModelServiceConfiguration{}),
                     environment);

    bool streaming = false;
    QObject::connect(&store, &VeltoStore::generationChanged, &app, [&](const QUuid &changed) {
        const auto chat = store.conversation(changed);
        if (!streaming && chat && !chat->messages.isEmpty() && !chat->messages.constLast().text.isEmpty()) {
            streaming = true;
            say("streaming");
        }
    });
    // Connected after the store's own handler, so it runs once the run has been stopped.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&] {
        const auto chat = store.conversation(id);
        const qsizetype length = chat && !chat->messages.isEmpty() ? chat->messages.constLast().text.size() : -1;
        say(QByteArray("answer " + QByteArray::number(length)).constData());
    });
    try {
        store.send(id);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    say("sent");
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(3); });
    return app.exec();
}
