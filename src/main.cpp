/*
 * Starts the application: the offscreen screen is prepared before QApplication is constructed and
 * its file removed afterwards, while the zero timer delays the launch step until exec() runs
 * events.
 */
#include "app/ApplicationDelegate.h"
#include "gallery/GalleryCapture.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

int main(int argc, char *argv[])
{
    const QString screenConfiguration = GalleryCapture::prepareOffscreenScreen(argc, argv);
    QApplication app(argc, argv);
    if (!screenConfiguration.isEmpty())
        QFile::remove(screenConfiguration);
    ApplicationDelegate::configure();
    ApplicationDelegate delegate;
    QTimer::singleShot(0, &delegate, &ApplicationDelegate::applicationDidFinishLaunching);
    return QApplication::exec();
}
