// Installs the quit signal handlers, says "ready" and runs the event loop until it is told to quit;
// prints "quitting" from aboutToQuit so the test can tell a normal quit from a killed process.
#include "app/QuitSignals.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (!QuitSignals::install() || !QuitSignals::install())
        return 2;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
        std::fputs("quitting\n", stdout);
        std::fflush(stdout);
    });
    QTimer::singleShot(0, [] {
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
    });
    // Never wait forever if the test goes away.
    QTimer::singleShot(30000, [] { QCoreApplication::exit(3); });
    return app.exec();
}
