#pragma once

#include <QString>
#include <QStringList>

// The application's resource directory "Velto_Velto.bundle" (fonts, glyphs, brand images).
namespace ResourceBundle {

// The bundle directory, found once; stops the process when there is none.
const QString &dir();
// The path of "<name>.<extension>" in the bundle, or empty when no such file exists.
QString file(const QString &name, const QString &extension);

// The places searched, in order: the installed share directory, the build tree (for an executable of
// the build tree only), beside the executable.
QStringList candidates();
// The first candidate directory that holds a "Velto_Velto.bundle" directory, or empty.
QString find(const QStringList &candidateDirs);

} // namespace ResourceBundle
