/*
 * Does the store's disk work with POSIX calls and Qt's file classes: identifying a file, creating
 * private directories, replacing a file and reading it. A caller keeps an identity from
 * diskVersion() or writeAtomically() and compares it with a later one to notice a change. The
 * functions share no state; the write itself is left to AtomicFile.
 */
#include "store/StoreFiles.h"

#include "model/PlatformError.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace StoreFiles {

QString posixDescription(int error) { return AtomicFile::posixDescription(error); }

std::optional<DiskVersion> diskVersion(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        const int error = errno;
        // ENOENT alone counts as absence. Another failure, such as a denied parent directory,
        // throws, so it is not mistaken for a file yet to be written.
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
    // Climbs to the nearest existing directory. If only /a exists, /a/b/c gives the list /a/b,
    // /a/b/c, which is the order mkdir needs.
    while (!QFileInfo(current).isDir()) {
        if (QFileInfo::exists(current) || current == QDir::rootPath())
            throw PlatformError(posixDescription(ENOTDIR) + QStringLiteral(": ") + current);
        missing.prepend(current);
        current = QFileInfo(current).path();
    }
    for (const QString &dir : std::as_const(missing)) {
        const QByteArray native = QFile::encodeName(dir);
        // The umask can take bits away from mkdir's mode; the chmod afterwards sets exactly 0700.
        if (::mkdir(native.constData(), 0700) != 0) {
            const int error = errno;
            // Another process may have made the directory since the check above.
            if (error == EEXIST && QFileInfo(dir).isDir())
                continue;
            throw PlatformError(posixDescription(error) + QStringLiteral(": ") + dir);
        }
        ::chmod(native.constData(), 0700);
    }
}

DiskVersion writeAtomically(const QString &path, const QByteArray &bytes)
{
    return AtomicFile::write(path, QList<QByteArray>{bytes});
}

DiskVersion writeAtomically(const QString &path, const QList<QByteArray> &chunks)
{
    return AtomicFile::write(path, chunks);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(file.errorString());
    QByteArray bytes = file.readAll();
    // readAll() returns no status, so the error flag is what tells a failed read from an empty
    // file.
    if (file.error() != QFileDevice::NoError)
        throw PlatformError(file.errorString());
    return bytes;
}

} // namespace StoreFiles
