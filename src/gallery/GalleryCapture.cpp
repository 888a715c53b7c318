#include "gallery/GalleryCapture.h"

#include "gallery/GalleryError.h"
#include "model/AtomicFile.h"
#include "model/PlatformError.h"

#include <QBuffer>
#include <QDir>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace GalleryCapture {

// A side of 333 points at ratio 1.5 gives 499.5 and so 500 pixels.
QSize pixelSize(QSize points, qreal devicePixelRatio)
{
    // std::lround rounds halves away from zero.
    return QSize(int(std::lround(points.width() * devicePixelRatio)),
                 int(std::lround(points.height() * devicePixelRatio)));
}

QImage capture(QWidget *content)
{
    const QWidget *window = content ? content->window() : nullptr;
    // The tests run left to right: a null `content` makes `window` null and stops here, so the
    // last test can use `content` directly.
    if (!window || !window->isVisible() || !window->windowHandle() || window->isMinimized() || !content->isVisible())
        throw GalleryError(u"当前窗口不可见。"_s);
    const qreal ratio = content->devicePixelRatioF();
    const QSize pixels = pixelSize(content->size(), ratio);
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, render() paints in points: at ratio 2, 400 points fill 800 pixels
    // instead of half the width.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    content->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

QByteArray encodePng(const QImage &image, const QString &failure)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty())
        throw GalleryError(failure);
    return bytes;
}

QByteArray encodePng(const QImage &image)
{
    return encodePng(image, u"无法编码截图。"_s);
}

void createDirectory(const QString &directory)
{
    std::error_code error;
    // A directory that already exists is no error, so a second run into it works.
    std::filesystem::create_directories(std::filesystem::path(directory.toStdString()), error);
    if (error)
        throw PlatformError(QString::fromLocal8Bit(error.message().c_str()));
}

void writePicture(const QString &directory, const QString &name, const QByteArray &png)
{
    // The user's own output: readable by others as an ordinary file would be.
    AtomicFile::write(QDir(directory).filePath(name + u".png"_s), {png}, 0644);
}

void announce(const QString &name)
{
    const QByteArray line = (name + u'\n').toUtf8();
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    // Standard output to a pipe is block-buffered; without the flush a reader would get the names
    // late.
    std::fflush(stdout);
}

namespace {

// The scale factor Qt applies to a screen from the environment (QT_SCALE_FACTOR times the largest
// of QT_SCREEN_SCALE_FACTORS, given as "2;1.5" or "name=2;..."), kept within 1…64.
double environmentScaleFactor()
{
    auto number = [](const QByteArray &text) {
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok);
        return ok && std::isfinite(value) && value > 0 ? value : 1.0;
    };
    const double global = number(qgetenv("QT_SCALE_FACTOR"));
    double screen = 1;
    for (const QByteArray &entry : qgetenv("QT_SCREEN_SCALE_FACTORS").split(';')) {
        const qsizetype equals = entry.lastIndexOf('=');
        screen = std::max(screen, number(equals < 0 ? entry : entry.mid(equals + 1)));
    }
    return std::clamp(global * screen, 1.0, 64.0);
}

} // namespace

QString prepareOffscreenScreen(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0)
            return {}; // the caller chose the platform itself
    }
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::strcmp(platform, "offscreen") != 0)
        return {};

    std::string path = QString(QDir::tempPath() + u"/velto-gallery-screen-XXXXXX"_s).toStdString();
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return {};
    // 1600 × 1000 points at whatever factor Qt will divide the screen's pixels by.
    const double factor = environmentScaleFactor();
    const std::string json = R"({"screens":[{"name":"Velto","x":0,"y":0,"width":)"
                             + std::to_string(long(std::ceil(1600 * factor))) + R"(,"height":)"
                             + std::to_string(long(std::ceil(1000 * factor)))
                             + R"(,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
    const std::size_t length = json.size();
    const bool written = ::write(fd, json.data(), length) == ssize_t(length);
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
        return {};
    }
    const std::string value = "offscreen:configfile=" + path;
    ::setenv("QT_QPA_PLATFORM", value.c_str(), 1);
    return QString::fromStdString(path);
}

} // namespace GalleryCapture
