/*
 * Opens the lock file and waits in flock() for exclusive ownership, retrying either call when a
 * signal interrupts it.
 */
#include "store/FileLock.h"

#include "model/PlatformError.h"
#include "store/StoreFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString FileLock::lockPath(const QString &path) { return path + QStringLiteral(".lock"); }

FileLock::FileLock(const QString &path)
{
    const QByteArray native = QFile::encodeName(lockPath(path));
    do {
        m_fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0)
        throw PlatformError(StoreFiles::posixDescription(errno));
    while (::flock(m_fd, LOCK_EX) != 0) {
        // Saved before close() can overwrite errno. The descriptor is closed by hand because a
        // constructor that throws never runs the destructor.
        const int error = errno;
        if (error == EINTR)
            continue;
        ::close(m_fd);
        throw PlatformError(StoreFiles::posixDescription(error));
    }
}

FileLock::~FileLock() { ::close(m_fd); }
