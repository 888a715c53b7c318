#include "app/ApplicationDelegate.h"
#include "app/LaunchArguments.h"
#include "gallery/GalleryCapture.h"
#include "gallery/NativeGallery.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

int main(int argc, char *argv[])
{
    LaunchArguments::record(argc, argv);
    std::vector<char *> qtArguments = LaunchArguments::forApplication(argc, argv);
    int qtCount = int(qtArguments.size()) - 1;
    const QString screenConfiguration = ApplicationDelegate::galleryDirectory()
                                            ? GalleryCapture::prepareOffscreenScreen(qtCount, qtArguments.data())
                                            : QString();
    QApplication app(qtCount, qtArguments.data());
    if (!screenConfiguration.isEmpty())
        QFile::remove(screenConfiguration);
    ApplicationDelegate::configure();
    ApplicationDelegate delegate;
    // "--ui-gallery DIR" turns the start into the screenshot gallery.
    if (const std::optional<QString> gallery = ApplicationDelegate::galleryDirectory()) {
        delegate.setGallery([directory = *gallery](MainWindow &controller, VeltoStore &store) {
            return NativeGallery::render(directory, controller, store);
        });
    }
    QTimer::singleShot(0, &delegate, &ApplicationDelegate::applicationDidFinishLaunching);
    return QApplication::exec();
}
