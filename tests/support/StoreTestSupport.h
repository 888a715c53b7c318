#pragma once

#include "generation/ModelStreaming.h"
#include "model/VeltoError.h"
#include "model/AssetContext.h"
#include "model/JsonWrite.h"
#include "model/PlatformError.h"
#include "store/StateEncoder.h"
#include "store/StoreFiles.h"
#include "store/VeltoState.h"
#include "store/VeltoStore.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

// A model client for stores whose tests never start a generation.
class UnusedModelStreaming final : public ModelStreaming
{
public:
    QCoro::Task<void> stream(ModelRequest, std::function<void(const QString &)>, CancelToken) override
    {
        throw VeltoError(QStringLiteral("no model client in this test"));
        co_return;
    }
};

// A store on the given store file, with an empty environment.
inline std::unique_ptr<VeltoStore> openStore(const QString &storePath)
{
    return std::make_unique<VeltoStore>(std::optional<QString>(storePath), std::make_unique<UnusedModelStreaming>(),
                                        VeltoEnvironment{});
}

// A stat for a store under test that fails while `fault` says so: it returns the errno to fail
// with for a path, 0 to let the real stat run. The store holds this object by reference.
struct StatFault
{
    std::function<int(const QString &path)> fault;

    StoreFiles::Stat stat()
    {
        return [this](const QString &path) {
            if (fault) {
                if (const int error = fault(path))
                    throw PlatformError(StoreFiles::posixDescription(error));
            }
            return StoreFiles::diskVersion(path);
        };
    }
};

inline std::unique_ptr<VeltoStore> openStore(const QString &storePath, StoreFiles::Stat stat)
{
    return std::make_unique<VeltoStore>(std::optional<QString>(storePath), std::make_unique<UnusedModelStreaming>(),
                                        VeltoEnvironment{}, std::move(stat));
}

// Writes a store file as the store itself would, attachments into the images directory beside it.
inline void writeStoreFile(const QString &storePath, const VeltoState &state)
{
    const QString images = QFileInfo(storePath).path() + QStringLiteral("/images");
    StoreFiles::makeDirectory(images);
    StateEncoder encoder;
    StoreFiles::writeAtomically(storePath, encoder.encode(state, AssetContext{images}));
}

// The store file's bytes for a state, straight from the JSON writer in one piece: what the
// store's cached, piecewise encoding must always equal.
inline QByteArray referenceEncoding(const VeltoState &state, const AssetContext &assets)
{
    const AssetContext context{assets.directory, false};
    const auto array = [&](const auto &list) {
        return QJsonDocument(JsonWrite::records(list, &context)).toJson(QJsonDocument::Compact);
    };
    return "{\"version\":" + QByteArray::number(VeltoState::currentVersion) + ",\"actions\":" + array(state.actions)
           + ",\"conversations\":" + array(state.conversations) + ",\"favorites\":" + array(state.favorites) + "}";
}

inline QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The message of what the operation threw: a VeltoError's text, "platform: " and a
// PlatformError's description, or empty when it returned normally.
inline QString errorText(const std::function<void()> &operation)
{
    try {
        operation();
    } catch (const VeltoError &error) {
        return error.message;
    } catch (const PlatformError &error) {
        return QStringLiteral("platform: ") + error.description;
    }
    return QString();
}

// Records every signal of a store.
struct StoreSignals
{
    explicit StoreSignals(VeltoStore &store)
        : actions(&store, &VeltoStore::actionsChanged), conversations(&store, &VeltoStore::conversationsChanged),
          generation(&store, &VeltoStore::generationChanged)
    {
    }
    qsizetype total() const { return actions.size() + conversations.size() + generation.size(); }

    QSignalSpy actions;
    QSignalSpy conversations;
    QSignalSpy generation;
};

// A temporary directory laid out as a data directory (it may stand for XDG_DATA_HOME): the store
// file at "Velto/workspace.json", its images beside it. A test that opens several stores gives
// each a `name`, a subdirectory of its own.
class TemporaryStore : public QTemporaryDir
{
public:
    QString storePath(const QString &name = {}) const
    {
        return (name.isEmpty() ? path() : filePath(name)) + QStringLiteral("/Velto/workspace.json");
    }
    QString imagesPath() const { return path() + QStringLiteral("/Velto/images"); }

    // The store file as another start would read it.
    VeltoState read() const
    {
        const AssetContext assets{imagesPath()};
        return VeltoState::fromJson(QJsonDocument::fromJson(bytesOf(storePath())).object(), &assets);
    }
};
