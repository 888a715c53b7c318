#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QWidget;

// Capturing the main window for the gallery and writing the pictures.
namespace GalleryCapture {

// The pixel size of a capture: the client size times the device pixel ratio, each side rounded to
// the nearest whole number with halves away from zero.
QSize pixelSize(QSize points, qreal devicePixelRatio);

// The window's content as Qt renders it (no frame, shadow or desktop), at pixelSize() of its size.
// `content` is the window itself or its content view (the in-window menu bar stays out then).
// Throws GalleryError "当前窗口不可见。" when the window is not shown.
QImage capture(QWidget *content);

// PNG bytes of the image; throws GalleryError "无法编码截图。" (or the given text) when encoding fails.
QByteArray encodePng(const QImage &image);
QByteArray encodePng(const QImage &image, const QString &failure);

// Creates the directory with its parents; throws PlatformError with the file system's reason.
void createDirectory(const QString &directory);

// Writes "<name>.png" into the directory atomically (an existing file is replaced); throws
// PlatformError with the file system's reason.
void writePicture(const QString &directory, const QString &name, const QByteArray &png);

// Prints the scene name and a line feed on standard output and flushes it at once.
void announce(const QString &name);

// For a gallery run on the offscreen platform without a screen configuration of its own: gives it
// one screen large enough for the window at the scale factor the environment asks Qt for (the
// platform's default is 800 × 800 pixels). Call in gallery mode before the application object is
// made, with the arguments it will get; returns the configuration file to remove once it exists
// (empty when nothing was changed).
QString prepareOffscreenScreen(int argc, char **argv);

} // namespace GalleryCapture
