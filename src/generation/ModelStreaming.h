#pragma once

#include "model/CancelToken.h"
#include "generation/ModelRequest.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

// The store's only view of the model client.
class ModelStreaming
{
public:
    virtual ~ModelStreaming() = default;

    // Sends the request and hands every non-empty text piece to onText, on the main thread, in the
    // order of the answer; each call returns before the next line of the response is read.
    // A normal return means the answer is complete (a terminal signal came and text was delivered).
    // Failures are thrown: VeltoError for HTTP and protocol failures, PlatformError for transport
    // and JSON errors, CancelledError once the token is cancelled (nothing is delivered after it).
    virtual QCoro::Task<void> stream(ModelRequest request, std::function<void(const QString &)> onText,
                                     CancelToken cancel) = 0;
};
