#pragma once

#include "model/MessageDraft.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <functional>
#include <optional>

class DraftState;
class VeltoStore;

// Writes the composer's typing to the store in bursts: the edits of one burst are held (and shown)
// and written as one draft once no edit has come for a moment, after the keys have been painted.
// flush() writes a held draft at once; the screen calls it before every other store operation,
// before it shows another conversation or section, and the application's quit calls it too.
class DraftWriter : public QObject
{
    Q_OBJECT

public:
    // How long after the last edit a held draft is written.
    static constexpr int idleMs = 250;

    DraftWriter(VeltoStore &store, DraftState &drafts);
    ~DraftWriter() override;

    // A failed write that no caller waited for (the idle one, the one at quit).
    std::function<void(const QString &)> failed;

    // Holds an edit of a conversation and restarts the wait.
    void hold(const QUuid &conversation, const MessageDraft &draft);
    // Writes what is held now; the error text of a failed write (the text stays held then).
    std::optional<QString> flush();
    bool isHolding() const;

private:
    void writeWhenIdle();

    VeltoStore &m_store;
    DraftState &m_drafts;
    QTimer m_idle;
};
