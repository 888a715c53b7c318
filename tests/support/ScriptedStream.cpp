/*
 * Lets a test play the sending side of a stream: stream() registers a call and suspends, the test
 * feeds it with piece(), and end() or fail() stores the outcome and wakes it. The resumed
 * coroutine itself marks the call as ended, then returns or throws.
 */
#include "ScriptedStream.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

ScriptedCall::ScriptedCall(ModelRequest request_, std::function<void(const QString &)> onText,
                           CancelToken cancel_)
    : request(std::move(request_)), cancel(std::move(cancel_)), m_onText(std::move(onText))
{
}

void ScriptedCall::piece(const QString &text)
{
    if (!m_ended && m_onText)
        m_onText(text);
}

void ScriptedCall::end()
{
    m_outcome = true;
    settle();
}

void ScriptedCall::fail(std::exception_ptr error)
{
    m_outcome = true;
    m_error = std::move(error);
    settle();
}

void ScriptedCall::wakeUp()
{
    // Resumed from the event loop, once, however often it is woken meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The handle is taken out before resuming, so a second queued wake-up finds none and
            // does not resume the coroutine twice.
            if (const std::coroutine_handle<> waiting = std::exchange(m_waiting, {}))
                waiting.resume();
        },
        Qt::QueuedConnection);
}

void ScriptedCall::settle()
{
    // The stream wakes up from the event loop; its caller handles the end in the same turn.
    wakeUp();
    // Gives up silently after five seconds if the stream has not ended.
    QDeadlineTimer deadline(5000);
    while (!m_ended && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QCoro::Task<void> ScriptedStream::stream(ModelRequest request, std::function<void(const QString &)> onText,
                                         CancelToken cancel)
{
    auto *call = new Call(std::move(request), std::move(onText), cancel);
    call->setParent(this);
    m_calls.append(call);
    // The weak pointer covers a cancel that comes after the call was deleted.
    cancel.onCancel([weak = QPointer<Call>(call)] {
        if (weak)
            weak->wakeUp();
    });

    // Checked again after each wake-up, and before the first wait in case the token is already
    // cancelled.
    while (!call->m_outcome && !cancel.isCancelled())
        co_await ScriptedCall::Wait{call};

    call->m_ended = true;
    call->m_onText = nullptr;
    // Cancellation wins over an end or error set before the coroutine resumed.
    if (cancel.isCancelled())
        throw CancelledError();
    if (const std::exception_ptr error = call->m_error)
        std::rethrow_exception(error);
}

QList<ScriptedStream::Call *> ScriptedStream::calls() const
{
    return m_calls;
}

ScriptedStream::Call *ScriptedStream::waitForCall(qsizetype index, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The index counts from 0, so index 1 waits for a second call.
    while (m_calls.size() <= index && !deadline.hasExpired())
        QTest::qWait(1);
    return m_calls.size() > index ? m_calls.at(index) : nullptr;
}

ScriptedStream::Call *ScriptedStream::last() const
{
    return m_calls.isEmpty() ? nullptr : m_calls.last();
}
