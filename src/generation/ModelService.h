#pragma once

#include "generation/ModelStreaming.h"

#include <QNetworkProxy>

// The settings every request of a ModelService is sent with.
struct ModelServiceConfiguration
{
    // The proxy of each request's network manager; DefaultProxy follows the application's setting.
    QNetworkProxy proxy = QNetworkProxy(QNetworkProxy::DefaultProxy);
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
