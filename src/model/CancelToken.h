#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <memory>

// Thrown by a task that notices its token was cancelled.
class CancelledError : public std::exception
{
public:
    const char *what() const noexcept override { return "cancelled"; }
};

// Cooperative cancellation for QCoro tasks, which cannot be cancelled themselves.
// Copies share one state. A task checks isCancelled() after every resumption (or calls
// throwIfCancelled()); whatever it awaits registers an abort action with onCancel().
// cancel() never runs abort actions synchronously: they are queued to the event loop, so a
// completion is never delivered inside cancel().
class CancelToken
{
public:
    CancelToken();

    void cancel() const;
    bool isCancelled() const;
    void throwIfCancelled() const;

    // Registers an action run (from the event loop) once the token is cancelled; if it already is,
    // the action is queued at once. Returns an id for removeOnCancel().
    int onCancel(std::function<void()> action) const;
    void removeOnCancel(int id) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
