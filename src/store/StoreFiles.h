#pragma once

#include <QByteArray>
#include <QList>
#include <QFile>
#include <QString>
#include <functional>
#include <optional>

// File-system steps of the local store. Failures are thrown as PlatformError carrying the
// system's description.
namespace StoreFiles {

// Identity of a file generation: a rewrite through a new inode, a touch or a change of size
// all change it.
struct DiskVersion
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 seconds = 0;
    qint64 nanoseconds = 0;
    qint64 size = 0;

    friend bool operator==(const DiskVersion &, const DiskVersion &) = default;
};

// stat() following symbolic links; absent when nothing exists at the path.
std::optional<DiskVersion> diskVersion(const QString &path);

// Fault injection for tests: when set, diskVersion() first asks it and fails with the errno it
// returns (0 lets the stat run).
void setStatFaultForTesting(std::function<int(const QString &path)> fault);

// Creates the directory and its missing parents; every directory made here gets mode 0700.
// An existing directory is accepted as it is.
void makeDirectory(const QString &path);

// Replaces the file at path in one step with a new inode holding bytes, mode 0600.
void writeAtomically(const QString &path, const QByteArray &bytes);
// The same for the concatenation of chunks, written without joining them in memory first.
void writeAtomically(const QString &path, const QList<QByteArray> &chunks);

// Reads the whole file.
QByteArray readAll(const QString &path);

QString posixDescription(int error);

} // namespace StoreFiles
