#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// Whole-file replacement for the files this program keeps (the store file, attachment files, the
// icon cache): a temporary file beside the target, written unbuffered with every write checked,
// synced and measured, then moved over the target in one step. A failure leaves the target as it
// was and throws PlatformError with the system's cause.
namespace AtomicFile {

// Identity of a file generation: a rewrite through a new inode, a touch or a change of size all
// change it.
struct Identity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 seconds = 0;
    qint64 nanoseconds = 0;
    qint64 size = 0;

    friend bool operator==(const Identity &, const Identity &) = default;
};

// Replaces the file at path with the concatenation of chunks (written without joining them in
// memory first), with the given permission bits. Returns the identity of the new file.
Identity write(const QString &path, const QList<QByteArray> &chunks, int mode = 0600);

// The cause of an errno as the user reads it, in Chinese.
QString posixDescription(int error);

} // namespace AtomicFile
