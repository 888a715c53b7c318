#pragma once

// The offscreen platform with one 1600 x 1000 screen, so that a child's window gets its own size
// (the platform's default screen is smaller than the app's window).

#include <QFile>
#include <QString>

namespace BenchScreen {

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

} // namespace BenchScreen
