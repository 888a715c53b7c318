#include "app/ApplicationDelegate.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ApplicationDelegate::configure();
    ApplicationDelegate delegate;
    QTimer::singleShot(0, &delegate, &ApplicationDelegate::applicationDidFinishLaunching);
    return QApplication::exec();
}
