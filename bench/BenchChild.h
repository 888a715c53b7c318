#pragma once

// What the benchmarks that start child processes share: fresh directories for each child, the
// offscreen platform with one 1600 x 1000 screen (its default screen is smaller than the app's
// window, which would shrink the app's window but not a floor's) and reading resident memory.

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

namespace BenchChild {

// The QT_QPA_PLATFORM value for children, its screen file written into `directory`.
inline QString offscreenPlatform(const QString &directory)
{
    const QString path = directory + QStringLiteral("/offscreen-screen.json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(R"({"screens":[{"name":"Bench","x":0,"y":0,"width":1600,"height":1000,)"
                      R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})")
               < 0)
        qFatal("cannot write %s", qPrintable(path));
    return QStringLiteral("offscreen:configfile=") + path;
}

// This process's environment with HOME and the XDG directories made fresh below `root` (so the
// store is empty) and the offscreen platform, unless QT_QPA_PLATFORM names one and `keepPlatform`.
inline QProcessEnvironment freshEnvironment(const QString &root, bool keepPlatform)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = root + u'/' + QString::fromLatin1(name);
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QString::fromLatin1(name), dir);
    }
    if (!keepPlatform || !env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), offscreenPlatform(root));
    return env;
}

// VmRSS in MB from a /proc/<pid>/status file; 0 when it cannot be read.
inline double residentMB(const QString &statusFile)
{
    QFile status(statusFile);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

} // namespace BenchChild
