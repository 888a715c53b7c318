#pragma once

#include "store/StateEncoder.h"
#include "store/StoreFiles.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

struct AssetContext;
struct VeltoState;

// The store file of one store and the attachment files beside it: reads the file once, writes
// every new state in one step under the file lock, refuses to write over another instance's
// file, and removes the attachment files nothing references any more. Without a path (preview
// mode) nothing is read or written.
class StoreFile
{
public:
    using DiskVersion = StoreFiles::DiskVersion;

    // The store file at storageURL, looked at through stat.
    StoreFile(std::optional<QString> storageURL, StoreFiles::Stat stat);

    StoreFile(const StoreFile &) = delete;
    StoreFile &operator=(const StoreFile &) = delete;

    const std::optional<QString> &storagePath() const { return storageURL; }
    // Set when the file could not be read: every write is refused with it.
    const std::optional<QString> &storageErrorMessage() const { return storageError; }
    // Set when the stat after a landed write failed; the next write's stat clears it.
    const std::optional<QString> &statErrorMessage() const { return statError; }

    // Reads the store file, when there is one, under the file lock. decode turns the file's root
    // object into the store's state and returns that state as the store now holds it. A failure
    // is kept as the storage error, with the file left as it is.
    void load(const std::function<const VeltoState &(const QJsonObject &root, const AssetContext &assets)> &decode);
    // Writes newState as the whole store file; throws and leaves the file as it was on failure.
    void persist(const VeltoState &newState);
    // Removes the attachment files that state does not reference, when the store file is still
    // the one this store last read or wrote. Never fails.
    void collectUnusedImages(const VeltoState &state);

private:
    static void withFileLock(const QString &url, const std::function<void()> &body);
    // The store file's identity through the store's stat; a failure says so in the store's words.
    std::optional<DiskVersion> diskVersion(const QString &url) const;
    static void removeOrphanedImages(const VeltoState &state, const QString &directory);
    QString imagesDirectory() const;

    std::optional<DiskVersion> lastDiskVersion;
    const std::optional<QString> storageURL;
    std::optional<QString> storageError;
    std::optional<QString> statError;
    const StoreFiles::Stat stat;

    StateEncoder encoder;
};
