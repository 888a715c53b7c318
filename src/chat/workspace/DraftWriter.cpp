#include "chat/workspace/DraftWriter.h"

#include "chat/workspace/DraftState.h"
#include "store/VeltoStore.h"

#include <QCoreApplication>

DraftWriter::DraftWriter(VeltoStore &store, DraftState &drafts) : m_store(store), m_drafts(drafts)
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleMs);
    connect(&m_idle, &QTimer::timeout, this, &DraftWriter::writeWhenIdle);
    if (auto *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &DraftWriter::writeWhenIdle);
}

DraftWriter::~DraftWriter()
{
    // Nothing typed is dropped with the screen; nobody is left to hear of a failure.
    failed = {};
    if (m_idle.isActive())
        flush();
}

void DraftWriter::hold(const QUuid &conversation, const MessageDraft &draft)
{
    m_drafts.hold(conversation, draft);
    m_idle.start();
}

std::optional<QString> DraftWriter::flush()
{
    m_idle.stop();
    return m_drafts.write(m_store);
}

bool DraftWriter::isHolding() const { return m_idle.isActive(); }

void DraftWriter::writeWhenIdle()
{
    const std::optional<QString> error = flush();
    if (error && failed)
        failed(*error);
}
