#include "store/StoreFiles.h"

#include "model/PlatformError.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace StoreFiles {

QString posixDescription(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

namespace {
std::function<int(const QString &)> statFault;
}

void setStatFaultForTesting(std::function<int(const QString &path)> fault) { statFault = std::move(fault); }

std::optional<DiskVersion> diskVersion(const QString &path)
{
    if (statFault) {
        if (const int error = statFault(path))
            throw PlatformError(posixDescription(error));
    }
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return std::nullopt;
        throw PlatformError(posixDescription(error));
    }
    return DiskVersion{static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino),
                       static_cast<qint64>(info.st_mtim.tv_sec), static_cast<qint64>(info.st_mtim.tv_nsec),
                       static_cast<qint64>(info.st_size)};
}

void makeDirectory(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    QString current = absolute;
    while (!QFileInfo(current).isDir()) {
        if (QFileInfo::exists(current) || current == QDir::rootPath())
            throw PlatformError(posixDescription(ENOTDIR) + QStringLiteral(": ") + current);
        missing.prepend(current);
        current = QFileInfo(current).path();
    }
    for (const QString &dir : std::as_const(missing)) {
        const QByteArray native = QFile::encodeName(dir);
        if (::mkdir(native.constData(), 0700) != 0) {
            const int error = errno;
            if (error == EEXIST && QFileInfo(dir).isDir())
                continue;
            throw PlatformError(posixDescription(error) + QStringLiteral(": ") + dir);
        }
        ::chmod(native.constData(), 0700);
    }
}

void writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw PlatformError(file.errorString());
    const int fd = file.handle();
    if (::fchmod(fd, 0600) != 0)
        throw PlatformError(posixDescription(errno));
    // Written here rather than through QIODevice, which reports a failed write without its cause.
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw PlatformError(posixDescription(errno));
        }
        data += written;
        left -= written;
    }
    if (!file.commit())
        throw PlatformError(file.errorString());
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw PlatformError(file.errorString());
    return bytes;
}

} // namespace StoreFiles
