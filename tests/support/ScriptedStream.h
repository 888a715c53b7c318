#pragma once

#include "generation/ModelStreaming.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <exception>
#include <memory>

// One stream() call of a ScriptedStream.
class ScriptedCall : public QObject
{
    Q_OBJECT

public:
    ScriptedCall(ModelRequest request, std::function<void(const QString &)> onText, CancelToken cancel);

    const ModelRequest request;
    const CancelToken cancel;

    // Hands one piece to onText. A piece after cancellation is still handed over while the
    // stream has not ended yet: it stands for a piece already in flight.
    void piece(const QString &text);
    // Both return once stream() has ended and its caller has handled the end.
    void end();                          // stream() returns normally
    void fail(std::exception_ptr error); // stream() throws the error
    template<typename E> void fail(E error) { fail(std::make_exception_ptr(std::move(error))); }

    bool isCancelled() const { return cancel.isCancelled(); }
    bool hasEnded() const { return m_ended; } // stream() has returned or thrown

private:
    friend class ScriptedStream;

    // Suspends stream() until wakeUp() resumes it.
    struct Wait
    {
        ScriptedCall *call;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { call->m_waiting = waiting; }
        void await_resume() const noexcept {}
    };

    void wakeUp();
    void settle();
    std::coroutine_handle<> m_waiting;
    std::function<void(const QString &)> m_onText;
    bool m_outcome = false;
    std::exception_ptr m_error;
    bool m_ended = false;
};

// A ModelStreaming stand-in driven by the test. Every stream() call becomes a Call that stays open
// until the test ends it (normally or with an error) or its cancel token is cancelled; in between,
// the test hands pieces to the caller's onText, synchronously on the main thread, as the real
// client does while it reads the response.
//
//   auto stream = std::make_shared<ScriptedStream>();
//   ... store.send(id) ...
//   ScriptedStream::Call *call = stream->waitForCall();
//   call->piece(u"Hello"_s);
//   call->end();
class ScriptedStream : public QObject, public ModelStreaming
{
    Q_OBJECT

public:
    using Call = ScriptedCall;

    QCoro::Task<void> stream(ModelRequest request, std::function<void(const QString &)> onText,
                             CancelToken cancel) override;

    // Every call so far, oldest first.
    QList<Call *> calls() const;
    // Spins the event loop until call number `index` (0-based) exists; nullptr on timeout.
    Call *waitForCall(qsizetype index = 0, int timeoutMs = 5000);
    // The newest call, or nullptr.
    Call *last() const;

private:
    QList<Call *> m_calls; // children of the stream
};
