#include "chat/workspace/ComposerWiring.h"

#include "chat/ChatComposer.h"
#include "chat/workspace/ChatWorkspace.h"
#include "chat/workspace/ComposerAttachments.h"
#include "chat/workspace/ComposerPanels.h"
#include "model/ErrorText.h"
#include "store/VeltoStore.h"

#include <QPointer>

void ComposerWiring::wire(ChatWorkspace &screen)
{
    const QPointer<ChatWorkspace> self(&screen);
    ChatComposer *composer = screen.m_composer;
    composer->onChange = [self](const MessageDraft &draft) {
        if (auto *owner = self.data())
            owner->draftEdited(draft);
    };
    composer->onSubmit = [self] {
        if (auto *owner = self.data())
            owner->submit();
    };
    composer->onPreview = [self](const QList<MessageAttachment> &items, int index) {
        if (auto *owner = self.data())
            owner->previewAttachments(items, index);
    };
    composer->onResize = [self] {
        if (auto *owner = self.data())
            owner->scheduleLayout();
    };
    composer->onMenu = [self](bool settings, QWidget *) {
        if (auto *owner = self.data())
            owner->previewComposerMenu(settings);
    };

    screen.m_panels = new ComposerPanels(screen.m_detail, composer);
    ComposerPanels *panels = screen.m_panels;
    panels->currentOptions = [self] {
        auto *owner = self.data();
        if (!owner)
            return GenerationOptions();
        if (const std::optional<Conversation> chat = owner->conversation())
            return chat->options;
        return owner->m_drafts.pendingOptions.value_or(GenerationOptions());
    };
    panels->storeOptions = [self](const GenerationOptions &options) -> std::optional<QString> {
        auto *owner = self.data();
        if (!owner)
            return std::nullopt;
        if (!owner->m_tabs.active) {
            owner->m_drafts.pendingOptions = options;
            return std::nullopt;
        }
        owner->flushDraft();
        try {
            owner->m_store->setOptions(options, *owner->m_tabs.active);
        } catch (const std::exception &error) {
            const QString text = ErrorText::describe(error);
            owner->showStatus(text);
            return text;
        }
        return std::nullopt;
    };
    panels->attachFiles = [self] {
        if (auto *owner = self.data())
            owner->m_attachments->attachFiles(owner);
    };
    panels->captureScreenshot = [self] {
        if (auto *owner = self.data())
            owner->m_attachments->captureScreenshot();
    };

    screen.m_attachments = new ComposerAttachments(&screen);
    ComposerAttachments *attachments = screen.m_attachments;
    attachments->active = [self]() -> std::optional<QUuid> {
        auto *owner = self.data();
        return owner ? owner->m_tabs.active : std::nullopt;
    };
    QObject::connect(attachments, &ComposerAttachments::attachmentsReady, &screen, &ChatWorkspace::attach);
    QObject::connect(attachments, &ComposerAttachments::failed, &screen, &ChatWorkspace::showStatus);
}
