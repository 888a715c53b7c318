#pragma once

#include "generation/ModelStreaming.h"
#include "generation/VeltoError.h"
#include "store/VeltoStore.h"

#include <QString>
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
