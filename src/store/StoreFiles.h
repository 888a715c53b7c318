#pragma once

#include "model/AtomicFile.h"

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
using DiskVersion = AtomicFile::Identity;

// stat() following symbolic links; absent when nothing exists at the path.
std::optional<DiskVersion> diskVersion(const QString &path);

// How a store looks at its file: diskVersion() unless a test passes in another.
using Stat = std::function<std::optional<DiskVersion>(const QString &path)>;

// Creates the directory and its missing parents; every directory made here gets mode 0700.
// An existing directory is accepted as it is.
void makeDirectory(const QString &path);

// Replaces the file at path in one step with a new inode holding bytes, mode 0600 (see
// AtomicFile::write); returns the identity of the new file.
DiskVersion writeAtomically(const QString &path, const QByteArray &bytes);
// The same for the concatenation of chunks, written without joining them in memory first.
DiskVersion writeAtomically(const QString &path, const QList<QByteArray> &chunks);

// Reads the whole file.
QByteArray readAll(const QString &path);

QString posixDescription(int error);

} // namespace StoreFiles
