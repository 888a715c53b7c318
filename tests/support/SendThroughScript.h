#pragma once

#include "model/MessageDraft.h"
#include "store/VeltoStore.h"
#include "support/ScriptedStream.h"

#include <QString>
#include <QUuid>

// Sends `text` as the draft of conversation `id` and returns the scripted stream's call of the new
// run (null when none came).
inline ScriptedCall *sendThroughScript(VeltoStore &store, ScriptedStream &stream, const QUuid &id, const QString &text)
{
    MessageDraft draft;
    draft.text = text;
    store.setDraft(draft, id);
    const qsizetype before = stream.calls().size();
    store.send(id);
    return stream.waitForCall(before);
}
