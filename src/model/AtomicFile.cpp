#include "model/AtomicFile.h"

#include "model/PlatformError.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace AtomicFile {

QString posixDescription(int error)
{
    // In Chinese whatever the locale (the C library speaks the locale's language); the texts Qt has
    // for its own file errors are used as Qt gives them.
    switch (error) {
    case ENOSPC: return QStringLiteral("设备中已没有剩余空间");
    case EDQUOT: return QStringLiteral("超出磁盘配额");
    case EFBIG: return QStringLiteral("文件过大");
    case EROFS: return QStringLiteral("只读文件系统");
    case EACCES: return QStringLiteral("权限被拒绝");
    case EPERM: return QStringLiteral("不允许的操作");
    case EIO: return QStringLiteral("输入/输出错误");
    case ENOENT: return QStringLiteral("此文件或目录不存在");
    case ENOTDIR: return QStringLiteral("不是目录");
    case EISDIR: return QStringLiteral("是一个目录");
    case EEXIST: return QStringLiteral("文件已存在");
    case ENOTEMPTY: return QStringLiteral("目录非空");
    case ENAMETOOLONG: return QStringLiteral("文件名过长");
    case ELOOP: return QStringLiteral("符号链接的层数过多");
    case EMFILE: return QStringLiteral("打开的文件太多");
    case ENFILE: return QStringLiteral("系统中打开的文件过多");
    case ENOMEM: return QStringLiteral("无法分配内存");
    case EBUSY: return QStringLiteral("设备或资源忙");
    case ETXTBSY: return QStringLiteral("文本文件忙");
    case EXDEV: return QStringLiteral("无效的跨设备链接");
    case EINVAL: return QStringLiteral("无效的参数");
    case EAGAIN: return QStringLiteral("资源暂时不可用");
    case EINTR: return QStringLiteral("被中断的系统调用");
    case EBADF: return QStringLiteral("错误的文件描述符");
    case ENOLCK: return QStringLiteral("没有可用的锁");
    case ESTALE: return QStringLiteral("过旧的文件句柄");
    case ENODEV: return QStringLiteral("没有那个设备");
    case ENXIO: return QStringLiteral("没有那个设备或地址");
    case EOPNOTSUPP: return QStringLiteral("不支持的操作");
    case ENOSYS: return QStringLiteral("函数未实现");
    default: return QStringLiteral("系统错误（代码 %1）").arg(error);
    }
}

namespace {

[[noreturn]] void fail(int error) { throw PlatformError(posixDescription(error)); }

// The whole of parts, in gathered writes; a short write leaves the rest of a part for the next call.
void writeAll(int fd, std::vector<iovec> &parts)
{
    size_t next = 0;
    while (next < parts.size()) {
        const int count = int(std::min<size_t>(parts.size() - next, IOV_MAX));
        const ssize_t written = ::writev(fd, parts.data() + next, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        if (written == 0)
            fail(EIO);
        size_t done = size_t(written);
        while (done > 0 && done >= parts[next].iov_len)
            done -= parts[next++].iov_len;
        if (done > 0) {
            parts[next].iov_base = static_cast<char *>(parts[next].iov_base) + done;
            parts[next].iov_len -= done;
        }
    }
}

// A name beside the target for the new file: hidden, never a bare UUID (so the image clean-up
// leaves it alone), unique by a random suffix.
QByteArray temporaryName(const QByteArray &target)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray directory = target.left(slash + 1);
    const QByteArray base = target.mid(slash + 1);
    return directory + '.' + base + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
}

// The descriptor of the file being written, and what must go if it is not committed.
struct Pending
{
    int fd = -1;
    QByteArray name; // named temporary file to remove on failure; empty while unnamed

    ~Pending()
    {
        if (fd >= 0)
            ::close(fd);
        if (!name.isEmpty())
            ::unlink(name.constData());
    }
};

} // namespace

Identity write(const QString &path, const QList<QByteArray> &chunks, int mode)
{
    // A symbolic link stays in place: the file it leads to is replaced.
    QString targetPath = path;
    const QFileInfo info(path);
    if (info.isSymLink() && info.exists())
        targetPath = info.canonicalFilePath();
    const QByteArray target = QFile::encodeName(targetPath);
    const QByteArray directory = QFile::encodeName(QFileInfo(targetPath).absolutePath());

    Pending pending;
    // An unnamed file first, so that a crash leaves nothing behind; named where that is not offered.
    pending.fd = ::open(directory.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_t(mode));
    const bool unnamed = pending.fd >= 0;
    if (!unnamed) {
        for (int attempt = 0; attempt < 100 && pending.fd < 0; ++attempt) {
            const QByteArray name = temporaryName(target);
            pending.fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode));
            if (pending.fd >= 0)
                pending.name = name;
            else if (errno != EEXIST)
                fail(errno);
        }
        if (pending.fd < 0)
            fail(EEXIST);
    }
    if (::fchmod(pending.fd, mode_t(mode)) != 0)
        fail(errno);

    std::vector<iovec> parts;
    parts.reserve(size_t(chunks.size()));
    qint64 total = 0;
    for (const QByteArray &chunk : chunks) {
        if (!chunk.isEmpty()) {
            parts.push_back(iovec{const_cast<char *>(chunk.constData()), size_t(chunk.size())});
            total += chunk.size();
        }
    }
    writeAll(pending.fd, parts);
    // A file system may find out only at the sync that it is full: that counts as a failed write.
    if (::fdatasync(pending.fd) != 0 && errno != EINVAL)
        fail(errno);
    struct stat written {};
    if (::fstat(pending.fd, &written) != 0)
        fail(errno);
    if (qint64(written.st_size) != total)
        fail(EIO);

    if (unnamed) {
        const QByteArray handle = "/proc/self/fd/" + QByteArray::number(pending.fd);
        for (int attempt = 0; attempt < 100 && pending.name.isEmpty(); ++attempt) {
            const QByteArray name = temporaryName(target);
            if (::linkat(AT_FDCWD, handle.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
                pending.name = name;
            else if (errno != EEXIST)
                fail(errno);
        }
        if (pending.name.isEmpty())
            fail(EEXIST);
    }
    const int closed = ::close(std::exchange(pending.fd, -1));
    if (closed != 0 && errno != EINTR)
        fail(errno);
    if (::rename(pending.name.constData(), target.constData()) != 0)
        fail(errno);
    pending.name.clear();
    return Identity{quint64(written.st_dev), quint64(written.st_ino), qint64(written.st_mtim.tv_sec),
                    qint64(written.st_mtim.tv_nsec), qint64(written.st_size)};
}

} // namespace AtomicFile
