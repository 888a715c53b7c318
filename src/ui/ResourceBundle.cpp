#include "ui/ResourceBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace ResourceBundle {

namespace {
const QString bundleName = u"Velto_Velto.bundle"_s;
}

QStringList candidates()
{
    const QString exeDir = QCoreApplication::applicationDirPath();
    QStringList dirs;
    if (!exeDir.isEmpty())
        dirs << exeDir + u"/../share/velto"_s;
#ifdef VELTO_BUILD_BUNDLE_DIR
    // Only an executable of the build tree (they are all written beside its bundle) looks there: an
    // installed copy must never open the directory it was built in.
    const QString buildDir = QFileInfo(QString::fromUtf8(VELTO_BUILD_BUNDLE_DIR)).path();
    const QString canonicalExeDir = QFileInfo(exeDir).canonicalFilePath();
    if (!canonicalExeDir.isEmpty() && canonicalExeDir == QFileInfo(buildDir).canonicalFilePath())
        dirs << buildDir;
#endif
    if (!exeDir.isEmpty())
        dirs << exeDir;
    return dirs;
}

QString find(const QStringList &candidateDirs)
{
    for (const QString &candidate : candidateDirs) {
        const QFileInfo info(candidate + u'/' + bundleName);
        if (info.isDir())
            return info.absoluteFilePath();
    }
    return {};
}

const QString &dir()
{
    static const QString found = [] {
        QString path = find(candidates());
        if (path.isEmpty())
            qFatal("unable to find bundle named Velto_Velto");
        return path;
    }();
    return found;
}

QString file(const QString &name, const QString &extension)
{
    const QString path = dir() + u'/' + name + u'.' + extension;
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace ResourceBundle
