#include "store/GenerationRuns.h"

#include "model/ErrorText.h"
#include "store/OutputDelivery.h"
#include "store/VeltoStore.h"

#include <algorithm>

namespace {

constexpr int checkpointDelayMs = 1000;
constexpr int presentationDelayMs = 32;

bool isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

GenerationRuns::GenerationRuns(VeltoStore &store_, std::shared_ptr<ModelStreaming> service_)
    : store(store_), service(std::move(service_))
{
}

GenerationRuns::~GenerationRuns()
{
    for (const Run &run : std::as_const(runs)) {
        if (run.task)
            run.task->cancel();
    }
}

void GenerationRuns::start(const QUuid &id, ModelRequest request)
{
    Run run;
    run.token = QUuid::createUuid();
    const CancelToken cancel;
    run.task = cancel;
    runs.insert(id, run);

    // The stream starts from the event loop, after this operation has returned.
    QTimer::singleShot(0, this, [this, request = std::move(request), id, token = run.token, cancel]() mutable {
        if (!cancel.isCancelled())
            generate(this, service, std::move(request), id, token, cancel);
    });
    announce(id, true);
}

void GenerationRuns::discard(const QUuid &id)
{
    if (auto found = runs.find(id); found != runs.end()) {
        Run run = *found;
        runs.erase(found);
        cancelTimer(run.presentation);
        cancelTimer(run.checkpoint);
        if (run.task)
            run.task->cancel();
    }
}

void GenerationRuns::cancelTimer(QPointer<QTimer> &timer)
{
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
    timer.clear();
}

void GenerationRuns::setOutputDelivery(std::shared_ptr<OutputDelivery> delivery) { outputDelivery = std::move(delivery); }

QCoro::Task<void> GenerationRuns::generate(QPointer<GenerationRuns> self, std::shared_ptr<ModelStreaming> client,
                                       ModelRequest request, QUuid id, QUuid token, CancelToken cancel)
{
    // Temporaries stay out of the co_await expression: GCC 12 mishandles their lifetime there.
    std::function<void(const QString &)> onText = [self, id, token](const QString &piece) {
        if (self)
            self->receive(piece, id, token);
    };
    std::exception_ptr error;
    try {
        QCoro::Task<void> streaming = client->stream(std::move(request), std::move(onText), cancel);
        co_await streaming;
        cancel.throwIfCancelled();
    } catch (...) {
        error = std::current_exception();
    }
    if (self)
        self->finish(id, token, error);
}

void GenerationRuns::receive(const QString &piece, const QUuid &id, const QUuid &token)
{
    const auto run = runs.find(id);
    if (run == runs.end() || run->token != token)
        return;
    const qsizetype index = store.conversationIndex(id);
    if (index < 0 || store.state.conversations.at(index).messages.isEmpty())
        return;
    store.state.conversations[index].messages.last().text += piece;

    if (store.storagePath() && !run->checkpoint)
        run->checkpoint = scheduleRunTimer(checkpointDelayMs, [this, id, token] { checkpoint(id, token); });
    if (!run->presentation)
        run->presentation = scheduleRunTimer(presentationDelayMs, [this, id, token] { present(id, token); });
}

QTimer *GenerationRuns::scheduleRunTimer(int delayMs, std::function<void()> action)
{
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [timer, action = std::move(action)] {
        timer->deleteLater();
        action();
    });
    timer->start(delayMs);
    return timer;
}

void GenerationRuns::checkpoint(const QUuid &id, const QUuid &token)
{
    const auto run = runs.find(id);
    if (run == runs.end() || run->token != token)
        return;
    run->checkpoint = nullptr;
    try {
        store.persist(store.state);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const auto failed = runs.find(id);
        if (failed != runs.end() && failed->token == token && failed->task)
            failed->task->cancel();
        finish(id, token, error);
    }
}

void GenerationRuns::present(const QUuid &id, const QUuid &token)
{
    const auto run = runs.find(id);
    if (run == runs.end() || run->token != token)
        return;
    run->presentation = nullptr;
    Q_EMIT generationChanged(id);
}

void GenerationRuns::finish(const QUuid &id, const QUuid &token, std::exception_ptr error)
{
    const auto found = runs.find(id);
    if (found == runs.end() || found->token != token)
        return;
    const qsizetype index = store.conversationIndex(id);
    if (index < 0)
        return;
    Run run = found.value();
    runs.erase(found);
    cancelTimer(run.presentation);
    cancelTimer(run.checkpoint);

    Conversation chat = store.state.conversations.at(index);
    if (chat.messages.isEmpty())
        return;
    ConversationMessage &answer = chat.messages.last();
    const bool failed = bool(error);
    answer.interrupted = failed;
    if (failed) {
        if (!isCancellation(error))
            store.errors.insert(id, ErrorText::describe(error));
    } else {
        const auto firstCompleted = std::find_if(chat.messages.cbegin(), chat.messages.cend(), [](const ConversationMessage &m) {
            return m.role == MessageRole::assistant && !m.interrupted;
        });
        if (firstCompleted->id == answer.id && chat.actionSnapshot.saveFirstOutput)
            answer.bookmarked = true;
    }
    if (answer.bookmarked && !answer.text.isEmpty())
        VeltoStore::record(answer, chat, store.state);
    store.state.conversations[index] = chat;

    try {
        store.persist(store.state);
    } catch (...) {
        store.errors.insert(id, QStringLiteral("本次回答未写入磁盘。") + ErrorText::describe(std::current_exception()));
    }
    if (!failed && !store.preview)
        deliverOutput(chat.messages.last().text, chat);
    announce(id, true);
}

void GenerationRuns::announce(const QUuid &id, bool structural)
{
    if (structural)
        Q_EMIT conversationsChanged();
    Q_EMIT generationChanged(id);
}

void GenerationRuns::deliverOutput(const QString &text, const Conversation &conversation)
{
    if (!outputDelivery)
        return;
    if (conversation.actionSnapshot.copyOutput)
        outputDelivery->copyText(text);
    if (conversation.actionSnapshot.insertOutput)
        outputDelivery->insertIntoComposer(OutputDelivery::composerName(conversation.id), text);
}

void GenerationRuns::stop(const QUuid &conversationID)
{
    const auto run = runs.find(conversationID);
    if (run == runs.end())
        return;
    const QUuid token = run->token;
    if (run->task)
        run->task->cancel();
    finish(conversationID, token, std::make_exception_ptr(CancelledError()));
}

void GenerationRuns::applicationWillTerminate()
{
    const QList<QUuid> ids = runs.keys();
    for (const QUuid &id : ids)
        stop(id);
}
