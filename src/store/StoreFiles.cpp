#include "store/StoreFiles.h"

#include "model/PlatformError.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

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
    writeAtomically(path, QList<QByteArray>{bytes});
}

void writeAtomically(const QString &path, const QList<QByteArray> &chunks)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw PlatformError(file.errorString());
    const int fd = file.handle();
    if (::fchmod(fd, 0600) != 0)
        throw PlatformError(posixDescription(errno));
    // Written here rather than through QIODevice, which reports a failed write without its cause.
    std::vector<iovec> parts;
    parts.reserve(size_t(chunks.size()));
    for (const QByteArray &chunk : chunks) {
        if (!chunk.isEmpty())
            parts.push_back(iovec{const_cast<char *>(chunk.constData()), size_t(chunk.size())});
    }
    size_t next = 0;
    while (next < parts.size()) {
        const int count = int(std::min<size_t>(parts.size() - next, IOV_MAX));
        const ssize_t written = ::writev(fd, parts.data() + next, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw PlatformError(posixDescription(errno));
        }
        // Skip what went out; a short write leaves the rest of a part for the next call.
        size_t done = size_t(written);
        while (done > 0 && done >= parts[next].iov_len)
            done -= parts[next++].iov_len;
        if (done > 0) {
            parts[next].iov_base = static_cast<char *>(parts[next].iov_base) + done;
            parts[next].iov_len -= done;
        }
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
