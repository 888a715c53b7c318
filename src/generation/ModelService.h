#pragma once

#include "generation/ModelStreaming.h"

#include <QNetworkProxy>
#include <optional>

// The settings every request of a ModelService is sent with.
struct ModelServiceConfiguration
{
    // The proxy of every request to a host other than a loopback one; absent: the system's proxy
    // settings. Requests to a loopback host never use a proxy.
    std::optional<QNetworkProxy> proxy;
};

// Sends one ModelRequest per call and streams the answer's text back.
// Each call uses its own network manager (no redirects followed, no cookies kept, no cache),
// released when the call ends, however it ends.
class ModelService final : public ModelStreaming
{
public:
    explicit ModelService(ModelServiceConfiguration configuration);

    QCoro::Task<void> stream(ModelRequest request, std::function<void(const QString &)> onText,
                             CancelToken cancel) override;

    const ModelServiceConfiguration configuration;

    static constexpr qsizetype maxErrorBodyBytes = 8192;
    static constexpr int maxErrorDetailGraphemes = 350;
};
