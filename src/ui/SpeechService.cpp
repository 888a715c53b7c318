#include "ui/SpeechService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The directory the client library and the server put their files in: the user's runtime
// directory, else the cache directory, as GLib's user runtime directory falls back.
QString runtimeDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime;
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!cache.isEmpty())
        return cache;
    return QDir::homePath() + u"/.cache"_s;
}

QByteArray procFile(pid_t pid, const char *name)
{
    QFile file(u"/proc/%1/%2"_s.arg(pid).arg(QLatin1StringView(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Still running: a process that has ended but is not yet reaped (a zombie) counts as ended.
bool alive(pid_t pid)
{
    if (pid <= 0 || ::kill(pid, 0) != 0)
        return false;
    const QByteArray stat = procFile(pid, "stat");
    // "pid (name) state ...": the name may hold spaces and parentheses, the state follows the last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || close + 2 >= stat.size() || stat.at(close + 2) != 'Z';
}

bool waitForEnd(pid_t pid, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (alive(pid)) {
        if (timer.elapsed() >= ms)
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

namespace SpeechService {

QString defaultSocket()
{
    if (!qEnvironmentVariable("SPEECHD_ADDRESS").isEmpty())
        return {};
    return runtimeDirectory() + u"/speech-dispatcher/speechd.sock"_s;
}

bool isRunning(const QString &socket)
{
    const QByteArray path = QFile::encodeName(socket);
    sockaddr_un address{};
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

pid_t serverOf(const QString &socket)
{
    if (socket.isEmpty())
        return 0;
    QFile file(QFileInfo(socket).absolutePath() + u"/pid/speech-dispatcher.pid"_s);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const pid_t pid = pid_t(file.read(32).trimmed().toLong(&ok));
    if (!ok || pid <= 0 || pid == ::getpid() || !alive(pid))
        return 0;
    // The pid file may be stale and its number reused: the process must be the server of this socket.
    const QList<QByteArray> arguments = procFile(pid, "cmdline").split('\0');
    if (arguments.isEmpty() || QFileInfo(QFile::decodeName(arguments.first())).fileName() != u"speech-dispatcher"_s)
        return 0;
    if (!arguments.contains(QFile::encodeName(socket)))
        return 0;
    return pid;
}

bool end(const QString &socket, int graceMs)
{
    const pid_t pid = serverOf(socket);
    if (pid <= 0)
        return true;
    if (::kill(pid, SIGTERM) == 0 && waitForEnd(pid, graceMs))
        return true;
    ::kill(pid, SIGKILL);
    return waitForEnd(pid, graceMs);
}

} // namespace SpeechService
