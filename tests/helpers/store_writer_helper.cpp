// A second instance that changes the store file given as its argument: it creates one
// conversation and exits 0, or prints the error and exits 1.
#include "support/ScriptedStream.h"

#include "model/VeltoError.h"
#include "model/ActionDefinition.h"
#include "store/VeltoStore.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    try {
        VeltoStore store(QString::fromLocal8Bit(argv[1]), std::make_shared<ScriptedStream>(), {});
        store.createConversation(ActionDefinition::builtIns().first().id);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
