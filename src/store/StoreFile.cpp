#include "store/StoreFile.h"

#include "model/AssetContext.h"
#include "model/ErrorText.h"
#include "model/JsonRead.h"
#include "model/PlatformError.h"
#include "model/UuidText.h"
#include "model/VeltoError.h"
#include "store/FileLock.h"
#include "store/FreeMemory.h"
#include "store/VeltoState.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString otherInstanceText = u"其他 Velto 实例已更新本地数据，请重新启动以载入最新内容。"_s;
const QString unreadablePrefix = u"无法读取本地数据，已保留原文件。"_s;
const QString statFailedPrefix = u"无法读取本地数据文件的状态："_s;

} // namespace

StoreFile::StoreFile(std::optional<QString> storageURL_, StoreFiles::Stat stat_)
    : storageURL(std::move(storageURL_)), stat(std::move(stat_))
{
}

QString StoreFile::imagesDirectory() const
{
    return QFileInfo(*storageURL).path() + u"/images"_s;
}

void StoreFile::load(const std::function<const VeltoState &(const QJsonObject &, const AssetContext &)> &decode)
{
    if (!storageURL)
        return;
    const QString url = *storageURL;
    if (!QFileInfo::exists(url))
        return;
    try {
        withFileLock(url, [&] {
            const AssetContext assets{imagesDirectory()};
            const VeltoState *decoded = nullptr;
            {
                const QByteArray bytes = StoreFiles::readAll(url);
                decoded = &decode(JsonRead::rootObject(bytes), assets);
            }
            // The file's bytes and its parsed document are gone: their pages go back, before the
            // encoding workers start (trimming while they allocate costs several times as much).
            FreeMemory::release();
            encoder.primeInBackground(*decoded, assets);
            lastDiskVersion = diskVersion(url);
        });
    } catch (const std::exception &error) {
        storageError = unreadablePrefix + ErrorText::describe(error);
    }
}

void StoreFile::persist(const VeltoState &newState)
{
    if (storageError)
        throw VeltoError(*storageError);
    if (!storageURL)
        return;
    const QString url = *storageURL;
    const QString images = imagesDirectory();
    withFileLock(url, [&] {
        if (diskVersion(url) != lastDiskVersion)
            throw VeltoError(otherInstanceText);
        // The stat works (again): a failure of an earlier one no longer stands.
        statError.reset();
        StoreFiles::makeDirectory(images);
        const DiskVersion written = StoreFiles::writeAtomically(url, encoder.encode(newState, AssetContext{images}));
        encoder.accept();
        // The new file is in place: from here on the write counts as done. Should the stat of it
        // fail, the identity of the file just written stands in, so that only another instance's
        // write makes the next one refuse, and that next write tries the stat again.
        lastDiskVersion = written;
        try {
            lastDiskVersion = diskVersion(url);
        } catch (const std::exception &) {
            try {
                lastDiskVersion = diskVersion(url);
            } catch (const std::exception &error) {
                statError = ErrorText::describe(error);
            }
        }
    });
}

void StoreFile::withFileLock(const QString &url, const std::function<void()> &body)
{
    StoreFiles::makeDirectory(QFileInfo(url).path());
    const FileLock lock(url);
    body();
}

std::optional<StoreFile::DiskVersion> StoreFile::diskVersion(const QString &url) const
{
    try {
        return stat(url);
    } catch (const PlatformError &error) {
        throw PlatformError(statFailedPrefix + error.description);
    }
}

void StoreFile::collectUnusedImages(const VeltoState &state)
{
    if (!storageURL)
        return;
    const QString url = *storageURL;
    try {
        withFileLock(url, [&] {
            if (diskVersion(url) == lastDiskVersion)
                removeOrphanedImages(state, imagesDirectory());
        });
    } catch (const std::exception &) {
        // Clean-up is best effort; a file left now is removed by a later clean-up.
    }
}

void StoreFile::removeOrphanedImages(const VeltoState &state, const QString &directory)
{
    QSet<QUuid> referenced;
    for (const Conversation &conversation : std::as_const(state.conversations)) {
        for (const MessageAttachment &attachment : conversation.draft.attachments)
            referenced.insert(attachment.id);
        for (const ConversationMessage &message : conversation.messages) {
            for (const MessageAttachment &attachment : message.attachments)
                referenced.insert(attachment.id);
        }
    }
    for (const FavoriteMessage &favorite : std::as_const(state.favorites)) {
        for (const MessageAttachment &attachment : favorite.attachments)
            referenced.insert(attachment.id);
    }

    const QFileInfoList entries =
        QDir(directory).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const std::optional<QUuid> id = UuidText::parse(entry.fileName());
        if (!id || referenced.contains(*id))
            continue;
        // Directories are never removed: only attachment files are the store's to delete.
        if (entry.isDir() && !entry.isSymLink())
            continue;
        QFile::remove(entry.filePath());
    }
}
