#pragma once

#include "generation/ModelRequest.h"
#include "generation/ModelStreaming.h"
#include "model/CancelToken.h"
#include "model/Conversation.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class OutputDelivery;
class VeltoStore;

// The running generations of one VeltoStore, at most one per conversation: streams each answer
// into the store's state, refreshes the interface and checkpoints the store file while text
// arrives, and at the end files the answer, writes it and delivers it. Part of the store: it
// works on the store's state and errors and writes through the store; its notifications are the
// store's.
class GenerationRuns : public QObject
{
    Q_OBJECT

public:
    // One running generation.
    struct Run
    {
        QUuid token;
        std::optional<CancelToken> task; // the generation task
        QPointer<QTimer> presentation;   // pending interface refresh
        QPointer<QTimer> checkpoint;     // pending disk checkpoint
    };

    GenerationRuns(VeltoStore &store, std::shared_ptr<ModelStreaming> service);
    ~GenerationRuns() override;

    GenerationRuns(const GenerationRuns &) = delete;
    GenerationRuns &operator=(const GenerationRuns &) = delete;

    bool contains(const QUuid &id) const { return runs.contains(id); }
    // Starts the run of the conversation whose new state the store has just taken on: the stream
    // starts from the event loop, the start is announced now.
    void start(const QUuid &id, ModelRequest request);
    // Ends the run of a deleted conversation without finishing it: nothing is written or announced.
    void discard(const QUuid &id);
    void stop(const QUuid &conversationID);
    // Stops every run, so that every partial answer is written as interrupted.
    void applicationWillTerminate();

    void setOutputDelivery(std::shared_ptr<OutputDelivery> delivery);

Q_SIGNALS:
    void conversationsChanged();
    void generationChanged(const QUuid &id);

private:
    void receive(const QString &piece, const QUuid &id, const QUuid &token);
    void finish(const QUuid &id, const QUuid &token, std::exception_ptr error);
    void announce(const QUuid &id, bool structural);
    void deliverOutput(const QString &text, const Conversation &conversation);
    // The generation task: streams the request and finishes the run; holds the runs weakly.
    static QCoro::Task<void> generate(QPointer<GenerationRuns> self, std::shared_ptr<ModelStreaming> client,
                                      ModelRequest request, QUuid id, QUuid token, CancelToken cancel);
    QTimer *scheduleRunTimer(int delayMs, std::function<void()> action);
    void checkpoint(const QUuid &id, const QUuid &token);
    void present(const QUuid &id, const QUuid &token);
    static void cancelTimer(QPointer<QTimer> &timer);

    VeltoStore &store;
    const std::shared_ptr<ModelStreaming> service; // shared with generation tasks that outlive the store
    QHash<QUuid, Run> runs;
    std::shared_ptr<OutputDelivery> outputDelivery;
};
