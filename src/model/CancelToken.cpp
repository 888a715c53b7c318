/*
 * Keeps a cancelled flag and a table of pending abort actions in a state that copies of a token
 * share. cancel() sets the flag and hands the table to the event loop; onCancel() adds to the
 * table or, once cancelled, queues directly.
 */
#include "model/CancelToken.h"

#include <QCoreApplication>
#include <QMap>
#include <QPointer>
#include <QTimer>

struct CancelToken::State
{
    bool cancelled = false;
    int nextId = 1;
    QMap<int, std::function<void()>> actions;
};

CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

static void queueAction(std::function<void()> action)
{
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(action));
}

void CancelToken::cancel() const
{
    if (m_state->cancelled)
        return;
    m_state->cancelled = true;
    // Emptied in one step; removeOnCancel() can no longer withdraw these. The map iterates by
    // ascending id, so they are queued in order of registration.
    const auto actions = std::exchange(m_state->actions, {});
    for (const auto &action : actions)
        queueAction(action);
}

bool CancelToken::isCancelled() const { return m_state->cancelled; }

void CancelToken::throwIfCancelled() const
{
    if (m_state->cancelled)
        throw CancelledError();
}

int CancelToken::onCancel(std::function<void()> action) const
{
    if (m_state->cancelled) {
        queueAction(std::move(action));
        // Numbering starts at 1, so removing id 0 does nothing.
        return 0;
    }
    const int id = m_state->nextId++;
    m_state->actions.insert(id, std::move(action));
    return id;
}

void CancelToken::removeOnCancel(int id) const { m_state->actions.remove(id); }
