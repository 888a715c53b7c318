// A later start of the application looking up one action icon through the real icon view, its
// memory cache empty:
//   icon_lookup_helper <icon name>
// Once the lookup has ended, prints the view's tooltip on one line ("tooltip " then the text) and
// whether it shows the fetched icon ("fetched" or "placeholder"), then exits.
#include "model/ActionDefinition.h"
#include "ui/ActionIconView.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    ActionDefinition action;
    action.iconName = QString::fromLocal8Bit(argv[1]);
    ActionIconView view(action, 16, VeltoUI::muted());
    const qint64 placeholder = view.icon().cacheKey();

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (view.hasPendingLookup())
            return;
        poll.stop();
        std::printf("tooltip %s\n", view.toolTip().toUtf8().constData());
        std::printf("%s\n", view.icon().cacheKey() == placeholder ? "placeholder" : "fetched");
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    poll.start(20);
    // Never outlive a test that went away.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(3); });
    return QApplication::exec();
}
