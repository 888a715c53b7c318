#include "chat/workspace/ChatWorkspace.h"

#include "chat/ChatComposer.h"
#include "chat/ChatEditor.h"
#include "chat/ChatMessageCard.h"
#include "chat/ChatPreview.h"
#include "chat/ChatSearchInput.h"
#include "chat/workspace/ActionChooser.h"
#include "chat/workspace/ChatHairline.h"
#include "chat/workspace/ChatLayout.h"
#include "chat/workspace/ComposerAttachments.h"
#include "chat/workspace/ComposerPanels.h"
#include "chat/workspace/ConversationCommands.h"
#include "chat/workspace/ComposerState.h"
#include "chat/workspace/ConversationFilter.h"
#include "chat/workspace/ConversationListPane.h"
#include "chat/workspace/ConversationTabs.h"
#include "chat/workspace/DraftWriter.h"
#include "chat/workspace/KeyMonitor.h"
#include "chat/workspace/TranscriptView.h"
#include "model/ErrorText.h"
#include "store/VeltoStore.h"
#include "ui/Appearance.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"
#include "ui/VeltoUI.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QScrollBar>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

// A tooltip that shows its text as it stands, also when it looks like markup.
QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return u"<p style='white-space:pre-wrap'>"_s + text.toHtmlEscaped() + u"</p>"_s;
}

} // namespace

ChatWorkspace::ChatWorkspace(std::shared_ptr<VeltoStore> store, QWidget *parent)
    : ChatFlippedView(parent), m_store(std::move(store)),
      m_draftWriter(std::make_unique<DraftWriter>(*m_store, m_drafts))
{
    VeltoUI::style(this, VeltoUI::surface(), 0);
    const QPointer<ChatWorkspace> self(this);
    m_draftWriter->failed = [self](const QString &text) {
        if (auto *owner = self.data())
            owner->showStatus(text);
    };
    setupPanes();
    setupDetail();
    setupTranscript();
    setupComposer();
    setupObservers();
    setupCommands();
    setupSelection();
    reloadAll();
}

ChatWorkspace::~ChatWorkspace() = default;

void ChatWorkspace::setupPanes()
{
    const QPointer<ChatWorkspace> self(this);
    m_list = new ConversationListPane(m_store.get(), this);
    m_detail = new ChatFlippedView(this);
    m_divider = new ChatHairline(this);
    m_list->open = [self](const QUuid &id) {
        if (auto *owner = self.data())
            owner->openConversation(id);
    };
    m_list->create = [self] {
        if (auto *owner = self.data())
            owner->showNewConversation();
    };
    m_list->collapse = [self] {
        if (auto *owner = self.data())
            owner->setListCollapsed(true);
    };
    m_list->error = [self](const QString &text) {
        if (auto *owner = self.data())
            owner->showStatus(text);
    };
    m_list->requestLayout = [self] {
        if (auto *owner = self.data())
            owner->scheduleLayout();
    };
    // The delete confirmation is one of the screen's commands; without it a row's delete does nothing.
    connect(m_list->search()->input(), &QLineEdit::textChanged, this, [this] {
        reloadRows();
        scheduleLayout();
    });
}

void ChatWorkspace::setupDetail()
{
    const QPointer<ChatWorkspace> self(this);
    m_tabBar = new ConversationTabs(m_detail);
    m_tabBar->select = [self](const std::optional<QUuid> &id) {
        auto *owner = self.data();
        if (!owner)
            return;
        if (id) {
            owner->openConversation(*id);
            return;
        }
        owner->m_tabs.showNew();
        owner->resetDetail();
        owner->reloadAll();
    };
    m_tabBar->close = [self](const std::optional<QUuid> &id) {
        if (auto *owner = self.data())
            owner->closeTab(id);
    };

    m_reopen = VeltoUI::button(QString(), u"bubble.left.and.bubble.right"_s, [self] {
        if (auto *owner = self.data())
            owner->setListCollapsed(false);
    });
    m_reopen->setParent(m_detail);
    m_reopen->setToolTip(u"展开会话列表"_s);
    m_reopen->setAccessibleName(u"展开会话列表"_s);
    m_reopen->hide();

    m_tabLine = new ChatHairline(m_detail);

    m_chooser = new ActionChooser(m_detail);
    m_chooser->choose = [self](const ActionDefinition &action) {
        if (auto *owner = self.data())
            owner->choose(action);
    };
    connect(m_chooser->search()->input(), &QLineEdit::textChanged, this, [this] {
        reloadChoices();
        scheduleLayout();
    });

    m_status = new VeltoLabel(QString(), m_detail);
    m_status->setFont(VeltoUI::font(12));
    m_status->setColor(VeltoUI::muted());
    m_status->hide();

    m_toEnd = VeltoUI::button(QString(), u"arrow.down"_s, [self] {
        if (auto *owner = self.data())
            owner->scrollToLatest();
    });
    m_toEnd->setParent(m_detail);
    m_toEnd->setToolTip(u"滚动到最新消息"_s);
    m_toEnd->setAccessibleName(u"滚动到最新消息"_s);
    VeltoUI::style(m_toEnd, VeltoUI::surface(), 14, VeltoUI::line());
    m_toEnd->hide();
}

void ChatWorkspace::setupTranscript()
{
    const QPointer<ChatWorkspace> self(this);
    m_transcript = new TranscriptView(m_detail);
    m_transcript->current = [self]() -> std::optional<Conversation> {
        if (auto *owner = self.data())
            return owner->conversation();
        return std::nullopt;
    };
    m_transcript->requestLayout = [self] {
        if (auto *owner = self.data())
            owner->scheduleLayout();
    };
    m_transcript->preview = [self](const QUuid &conversation, const QUuid &message, int index) {
        auto *owner = self.data();
        if (!owner)
            return;
        if (const std::optional<ConversationMessage> found = owner->m_commands->storedMessage(conversation, message))
            owner->previewAttachments(found->attachments, index);
    };
    m_transcript->bookmark = [self](const QUuid &conversation, const QUuid &message) {
        auto *owner = self.data();
        if (!owner)
            return;
        owner->flushDraft();
        try {
            owner->m_store->toggleBookmark(conversation, message);
        } catch (const std::exception &error) {
            owner->showStatus(ErrorText::describe(error));
        }
    };
    m_transcript->copy = [self](const QUuid &conversation, const QUuid &message) {
        auto *owner = self.data();
        if (!owner)
            return;
        if (const std::optional<ConversationMessage> found = owner->m_commands->storedMessage(conversation, message))
            QGuiApplication::clipboard()->setText(found->text);
    };
    m_transcript->retry = [self](const QUuid &conversation, const QUuid &message) {
        auto *owner = self.data();
        if (!owner)
            return;
        owner->retry(conversation, message);
    };
    m_transcript->quote = [self](const QString &text) {
        if (auto *owner = self.data())
            owner->quote(text);
    };
    connect(m_transcript, &TranscriptView::scrolled, this, &ChatWorkspace::scrolled);
}

void ChatWorkspace::setupComposer()
{
    const QPointer<ChatWorkspace> self(this);
    m_composer = new ChatComposer(m_detail);
    m_composer->onChange = [self](const MessageDraft &draft) {
        if (auto *owner = self.data())
            owner->draftEdited(draft);
    };
    m_composer->onSubmit = [self] {
        if (auto *owner = self.data())
            owner->submit();
    };
    m_composer->onPreview = [self](const QList<MessageAttachment> &items, int index) {
        if (auto *owner = self.data())
            owner->previewAttachments(items, index);
    };
    m_composer->onResize = [self] {
        if (auto *owner = self.data())
            owner->scheduleLayout();
    };
    // Stacking order of the detail pane, later ones on top.
    m_tabBar->raise();
    m_reopen->raise();
    m_tabLine->raise();
    m_transcript->raise();
    m_chooser->raise();
    m_composer->raise();
    m_toEnd->raise();
    m_status->raise();
    m_divider->raise();
}

void ChatWorkspace::setupObservers()
{
    VeltoStore *store = m_store.get();
    connect(store, &VeltoStore::conversationsChanged, this, &ChatWorkspace::changed);
    connect(store, &VeltoStore::actionsChanged, this, &ChatWorkspace::actionsChanged);
    connect(store, &VeltoStore::generationChanged, this, &ChatWorkspace::generationChanged);
    // The first card sits higher in a collapsed dark screen.
    connect(Appearance::instance(), &Appearance::changed, this, [this] { scheduleLayout(); });
    const QPointer<ChatWorkspace> self(this);
    m_monitor = new KeyMonitor(this, [self](QKeyEvent *event) { return self && self->handleKey(event); });
}

void ChatWorkspace::setupSelection()
{
    const QList<Conversation> conversations = m_store->conversations();
    if (!conversations.isEmpty()) {
        m_tabs.tabs = {conversations.constFirst().id};
        m_tabs.active = conversations.constFirst().id;
        // Shown from its end, like every conversation opened.
        m_transcript->setJumpOnLayout(true);
    } else {
        m_tabs.newTab = true;
    }
}

bool ChatWorkspace::exists(const QUuid &id) const { return m_store->conversation(id).has_value(); }

std::optional<Conversation> ChatWorkspace::conversation() const
{
    return m_tabs.active ? m_store->conversation(*m_tabs.active) : std::nullopt;
}

QString ChatWorkspace::dateString(VeltoDate date, VeltoDate now) { return ConversationFilter::dateString(date, now); }

// Keeping in step with the store.

void ChatWorkspace::reloadAll()
{
    reloadRows();
    reloadTabs();
    reloadChoices();
    refreshMessages();
    updateComposer();
    const std::optional<Conversation> chat = conversation();
    const bool empty = !chat || chat->messages.isEmpty();
    m_reopen->setVisible(m_collapsed);
    m_chooser->setVisible(empty);
    m_transcript->setVisible(!empty);
    scheduleLayout();
}

void ChatWorkspace::reloadRows()
{
    m_list->reload(m_tabs.active);
    scheduleLayout();
}

void ChatWorkspace::reloadTabs() { m_tabBar->reload(*m_store, m_tabs); }

void ChatWorkspace::reloadChoices()
{
    const std::optional<Conversation> chat = conversation();
    m_chooser->reload(m_store->actions(), chat ? std::optional<QUuid>(chat->actionSnapshot.id) : std::nullopt);
}

void ChatWorkspace::refreshMessages() { m_transcript->refresh(conversation()); }

void ChatWorkspace::updateComposer() { applyComposerState(ComposerState::of(*m_store, m_tabs.active, m_drafts, m_liveError)); }

bool ChatWorkspace::showsComposerState(const ComposerState &state) const
{
    return m_composer->hint()->text() == state.hint && m_composer->editor()->objectName() == state.identifier
           && m_composer->generating() == state.generating && m_composer->resumable() == state.resumable
           && m_status->text() == state.status && m_composer->draft() == state.draft;
}

void ChatWorkspace::applyComposerState(const ComposerState &state)
{
    m_composer->hint()->setText(state.hint);
    m_composer->editor()->setObjectName(state.identifier);
    m_composer->apply(state.draft, state.generating, state.resumable);
    m_status->setText(state.status);
    m_status->setToolTip(plainToolTip(state.status));
}

void ChatWorkspace::showFilters() { m_list->showFilters(); }

void ChatWorkspace::openConversation(const QUuid &id)
{
    if (!m_tabs.open(id, [this](const QUuid &candidate) { return exists(candidate); }))
        return;
    resetDetail();
    reloadAll();
    const qsizetype index = m_tabs.indexOf(id);
    if (index >= 0 && index < m_tabBar->tabViews().size()) {
        layoutNow();
        m_tabBar->reveal(int(index));
    }
}

void ChatWorkspace::setOpenConversations(const QList<QUuid> &ids, const std::optional<QUuid> &selected)
{
    m_tabs.setOpen(ids, selected, [this](const QUuid &candidate) { return exists(candidate); });
    resetDetail();
    reloadAll();
}

void ChatWorkspace::closeTab(const std::optional<QUuid> &id)
{
    const TabState::Closed closed = m_tabs.close(id);
    if (closed.newTabClosed)
        m_drafts.resetPending();
    if (closed.switched)
        resetDetail();
    reloadAll();
}

void ChatWorkspace::resetDetail()
{
    // Typing held for the conversation shown so far is written before it goes.
    const std::optional<QString> error = m_draftWriter->flush();
    m_transcript->reset();
    m_liveError.reset();
    m_drafts.showing(m_tabs.active);
    closeMenu();
    if (error)
        showStatus(*error);
}

void ChatWorkspace::saveDraft(const MessageDraft &draft)
{
    m_internalDraft = true;
    const std::optional<QString> error = m_drafts.save(*m_store, m_tabs.active, draft);
    m_internalDraft = false;
    if (error)
        showStatus(*error);
}

void ChatWorkspace::draftEdited(const MessageDraft &draft)
{
    if (!m_tabs.active) {
        m_drafts.pendingDraft = draft;
        return;
    }
    m_draftWriter->hold(*m_tabs.active, draft);
}

bool ChatWorkspace::flushDraft()
{
    m_internalDraft = true;
    const std::optional<QString> error = m_draftWriter->flush();
    m_internalDraft = false;
    if (error)
        showStatus(*error);
    return !error;
}

void ChatWorkspace::showStatus(const QString &text)
{
    m_liveError = text;
    m_status->setText(text);
    m_status->setToolTip(plainToolTip(text));
    scheduleLayout();
}

void ChatWorkspace::changed()
{
    if (m_internalDraft)
        return;
    if (m_tabs.prune([this](const QUuid &candidate) { return exists(candidate); }))
        resetDetail();
    reloadAll();
}

void ChatWorkspace::actionsChanged()
{
    reloadChoices();
    reloadRows();
    scheduleLayout();
}

void ChatWorkspace::generationChanged(const QUuid &id)
{
    if (id.isNull() || m_tabs.active != id)
        return;
    if (const std::optional<QString> error = m_store->errorMessage(id))
        m_liveError = *error;
    refreshMessages();
    // A streaming refresh changes the transcript: the composer, the status line and the rest of
    // the screen are touched only when what they show changes.
    const ComposerState state = ComposerState::of(*m_store, m_tabs.active, m_drafts, m_liveError);
    if (!showsComposerState(state)) {
        applyComposerState(state);
        scheduleLayout();
        return;
    }
    scheduleTranscriptLayout();
}

void ChatWorkspace::scheduleTranscriptLayout()
{
    if (layoutPending() || m_transcriptLayoutQueued)
        return;
    m_transcriptLayoutQueued = true;
    // Queued on this object: dropped with it when the screen goes first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_transcriptLayoutQueued)
                layoutTranscript();
        },
        Qt::QueuedConnection);
}

// Scrolling.

void ChatWorkspace::startedScrolling() { m_transcript->startedScrolling(); }

void ChatWorkspace::scrolled()
{
    if (!m_toEnd)
        return;
    m_toEnd->setVisible(m_transcript->isVisible() && m_transcript->showsToEnd(m_tabs.active.has_value()));
}

void ChatWorkspace::scrollToLatest()
{
    m_transcript->endReading();
    scrolled();
    m_composer->editor()->setFocus();
    scheduleLayout();
}

// Commands.

std::optional<ActionDefinition> ChatWorkspace::preferredAction() const
{
    const QList<ActionDefinition> &builtIns = ActionDefinition::builtIns();
    std::optional<ActionDefinition> first;
    for (const ActionDefinition &action : m_store->actions()) {
        if (!action.enabled)
            continue;
        if (!builtIns.isEmpty() && action.id == builtIns.constLast().id)
            return action;
        if (!first)
            first = action;
    }
    return first;
}

void ChatWorkspace::openCreated(const QUuid &id, const MessageDraft &draft,
                                const std::optional<GenerationOptions> &options)
{
    if (draft.hasContent())
        m_store->setDraft(draft, id);
    if (options)
        m_store->setOptions(*options, id);
    m_drafts.resetPending();
    m_tabs.newTab = false;
    openConversation(id);
}

void ChatWorkspace::showNewConversation()
{
    flushDraft();
    Q_EMIT newConversationRequested();
    m_chooser->search()->input()->clear();
    const std::optional<ActionDefinition> action = preferredAction();
    if (!action) {
        m_tabs.newTab = true;
        m_tabs.showNew();
        resetDetail();
        reloadAll();
        return;
    }
    const bool fromNewTab = !m_tabs.active;
    const MessageDraft draft = fromNewTab ? m_drafts.pendingDraft : MessageDraft();
    const std::optional<GenerationOptions> options = fromNewTab ? m_drafts.pendingOptions : std::nullopt;
    try {
        openCreated(m_store->createConversation(action->id), draft, options);
    } catch (const std::exception &error) {
        showStatus(ErrorText::describe(error));
    }
}

void ChatWorkspace::choose(const ActionDefinition &action)
{
    flushDraft();
    const std::optional<Conversation> chat = conversation();
    if (chat && chat->messages.isEmpty()) {
        try {
            m_store->setAction(action.id, chat->id);
            m_composer->editor()->setFocus();
        } catch (const std::exception &error) {
            showStatus(ErrorText::describe(error));
        }
        return;
    }
    try {
        openCreated(m_store->createConversation(action.id), m_drafts.pendingDraft, m_drafts.pendingOptions);
        m_composer->editor()->setFocus();
    } catch (const std::exception &error) {
        showStatus(ErrorText::describe(error));
    }
}

void ChatWorkspace::submit()
{
    if (!m_tabs.active) {
        showStatus(u"先选择一条 AI 指令"_s);
        return;
    }
    const QUuid id = *m_tabs.active;
    // What is sent is the draft as typed: a held one goes to the store first.
    const bool written = flushDraft();
    if (m_store->isGenerating(id)) {
        m_store->stop(id);
        return;
    }
    if (!written)
        return;
    m_liveError.reset();
    m_transcript->setUserScrolled(false);
    m_transcript->setJumpOnLayout(true);
    const std::optional<Conversation> chat = conversation();
    const MessageDraft draft = chat ? chat->draft : m_drafts.pendingDraft;
    try {
        if (!draft.hasContent() && chat && !chat->messages.isEmpty() && chat->messages.constLast().interrupted)
            m_store->resume(id);
        else if (draft.hasContent())
            m_store->send(id);
    } catch (const std::exception &error) {
        showStatus(ErrorText::describe(error));
    }
}

void ChatWorkspace::quote(const QString &text)
{
    const std::optional<Conversation> chat = conversation();
    // One quote per draft: a new one replaces it; text, images and source stay.
    MessageDraft draft = m_drafts.shown(chat);
    draft.quote = text;
    saveDraft(draft);
    updateComposer();
    scheduleLayout();
    m_composer->editor()->setFocus();
}

void ChatWorkspace::setListCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    m_list->setVisible(!collapsed);
    m_divider->setVisible(!collapsed);
    m_reopen->setVisible(collapsed);
    scheduleLayout();
}

void ChatWorkspace::closeMenu()
{
    if (QMenu *menu = m_list->filterMenu())
        menu->close();
    if (m_panels)
        m_panels->close();
}

bool ChatWorkspace::handleKey(QKeyEvent *event) { return m_commands && m_commands->handleKey(event); }

bool ChatWorkspace::isKeyMonitorInstalled() const { return m_monitor && m_monitor->isInstalled(); }

void ChatWorkspace::leftWindow()
{
    flushDraft();
    m_monitor->remove();
    closeMenu();
}

void ChatWorkspace::showEvent(QShowEvent *event)
{
    ChatFlippedView::showEvent(event);
    if (window() && window()->isWindow())
        m_monitor->install();
}

void ChatWorkspace::hideEvent(QHideEvent *event)
{
    ChatFlippedView::hideEvent(event);
    flushDraft();
    m_monitor->remove();
    closeMenu();
}

// Layout.

void ChatWorkspace::layoutChildren()
{
    const ChatLayout::ListFrames list = ChatLayout::listFrames(size(), m_collapsed, m_list->rowCount());
    m_list->setGeometry(list.list);
    m_list->place(list);
    m_divider->setLine(list.divider);
    m_detail->setGeometry(list.detail);

    const ChatLayout::Columns columns = ChatLayout::columns(width(), m_collapsed);
    const ChatLayout::TabFrames tabs = ChatLayout::tabFrames(columns, int(m_tabBar->tabViews().size()));
    m_reopen->setGeometry(tabs.reopen);
    m_tabBar->setGeometry(tabs.tabScroll);
    m_tabBar->place(tabs);
    m_tabLine->setLine(tabs.tabLine);

    const qreal composerHeight = m_composer->heightFor(columns.column);
    const bool statusShown = !m_status->text().isEmpty();
    m_status->setVisible(statusShown);
    const ChatLayout::DetailFrames detail = ChatLayout::detailFrames(columns, height(), composerHeight, statusShown);
    m_composer->setGeometry(detail.composer);
    m_status->setGeometry(detail.status);
    m_transcript->setGeometry(detail.transcript);
    m_toEnd->setGeometry(detail.toEnd);
    layoutTranscript();

    m_chooser->setGeometry(detail.chooser);
    m_chooser->place(columns.detail);
    m_panels->position();
}

void ChatWorkspace::layoutTranscript()
{
    m_transcriptLayoutQueued = false;
    const ChatLayout::Columns columns = ChatLayout::columns(width(), m_collapsed);
    const std::optional<Conversation> chat = conversation();
    const bool following = chat && m_store->isGenerating(chat->id) && !chat->messages.isEmpty()
                           && chat->messages.constLast().role == MessageRole::assistant;
    const bool dark = Appearance::of(this) == Appearance::Dark;
    m_transcript->place(chat, columns.columnX, columns.column, ChatLayout::firstCardTop(m_collapsed, dark), following);
    scrolled();
}

// Commands, composer panels and attachments.

void ChatWorkspace::setupCommands()
{
    const QPointer<ChatWorkspace> self(this);
    m_commands = new ConversationCommands(m_store.get(), this);
    m_commands->current = [self]() -> std::optional<Conversation> {
        auto *owner = self.data(); return owner ? owner->conversation() : std::nullopt;
    };
    m_commands->showStatus = [self](const QString &text) {
        if (auto *owner = self.data())
            owner->showStatus(text);
    };
    m_commands->composerEditor = [self]() -> QWidget * { auto *owner = self.data(); return owner ? owner->m_composer->editor() : nullptr; };
    m_commands->followAnswer = [self] {
        if (auto *owner = self.data())
            owner->m_transcript->setUserScrolled(false);
    };
    m_commands->holdAtTop = [self] {
        auto *owner = self.data();
        if (!owner)
            return;
        owner->m_transcript->setUserScrolled(true);
        owner->m_transcript->setJumpOnLayout(false);
        owner->m_transcript->verticalScrollBar()->setValue(0);
        owner->m_transcript->horizontalScrollBar()->setValue(0);
        owner->scrolled();
    };
    m_commands->layoutNow = [self] {
        auto *owner = self.data();
        if (owner && owner->layoutPending())
            owner->layoutNow();
    };
    m_commands->card = [self](const QUuid &message) -> ChatMessageCard * {
        auto *owner = self.data(); return owner ? owner->m_transcript->showCard(message) : nullptr;
    };
    m_commands->panelShown = [self] {
        auto *owner = self.data();
        return owner && owner->m_panels->isShown();
    };
    m_commands->closePanel = [self] {
        if (auto *owner = self.data())
            owner->closeMenu();
    };

    m_transcript->speak = [self](const QUuid &conversation, const QUuid &message) {
        if (auto *owner = self.data())
            owner->m_commands->readAloud(conversation, message);
    };
    m_list->beforeChange = [self] {
        if (auto *owner = self.data())
            owner->flushDraft();
    };
    m_commands->beforeChange = m_list->beforeChange;
    m_list->remove = [self](const Conversation &conversation) {
        if (auto *owner = self.data())
            owner->confirmDeletion(conversation);
    };

    m_panels = new ComposerPanels(m_detail, m_composer);
    m_panels->currentOptions = [self] {
        auto *owner = self.data();
        if (!owner)
            return GenerationOptions();
        if (const std::optional<Conversation> chat = owner->conversation())
            return chat->options;
        return owner->m_drafts.pendingOptions.value_or(GenerationOptions());
    };
    m_panels->storeOptions = [self](const GenerationOptions &options) -> std::optional<QString> {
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
    m_panels->attachFiles = [self] {
        if (auto *owner = self.data())
            owner->m_attachments->attachFiles(owner);
    };
    m_panels->captureScreenshot = [self] {
        if (auto *owner = self.data())
            owner->m_attachments->captureScreenshot();
    };
    m_composer->onMenu = [self](bool settings, QWidget *) {
        if (auto *owner = self.data())
            owner->previewComposerMenu(settings);
    };

    m_attachments = new ComposerAttachments(this);
    m_attachments->active = [self]() -> std::optional<QUuid> { auto *owner = self.data(); return owner ? owner->m_tabs.active : std::nullopt; };
    m_attachments->attach = [self](const QList<MessageAttachment> &attachments, const std::optional<QUuid> &target,
                                   const std::optional<QString> &source) {
        if (auto *owner = self.data())
            owner->attach(attachments, target, source);
    };
    m_attachments->showStatus = [self](const QString &text) {
        if (auto *owner = self.data())
            owner->showStatus(text);
    };
}

void ChatWorkspace::retry(const QUuid &conversation, const QUuid &message)
{
    const std::optional<ConversationMessage> found = m_commands->storedMessage(conversation, message);
    if (!found)
        return;
    if (found->role == MessageRole::user) {
        m_commands->editAndRetry(conversation, message);
        return;
    }
    m_transcript->setUserScrolled(false);
    flushDraft();
    try {
        m_store->regenerate(conversation, message);
    } catch (const std::exception &error) {
        showStatus(ErrorText::describe(error));
    }
}

void ChatWorkspace::confirmDeletion(const Conversation &conversation) { m_commands->confirmDeletion(conversation); }

void ChatWorkspace::selectReplyExcerpt(const QString &text) { m_commands->selectReplyExcerpt(text); }

void ChatWorkspace::previewComposerMenu(bool settings) { m_panels->toggle(settings); }

void ChatWorkspace::attach(const QList<MessageAttachment> &attachments, const std::optional<QUuid> &target,
                           const std::optional<QString> &source)
{
    flushDraft();
    const std::optional<Conversation> chat = target ? m_store->conversation(*target) : std::nullopt;
    const MessageDraft base = chat ? m_drafts.shown(chat) : m_drafts.pendingDraft;
    const MessageDraft draft = ComposerAttachments::appended(base, attachments, source);
    if (!target) {
        m_drafts.pendingDraft = draft;
    } else {
        const std::optional<QString> error = m_drafts.save(*m_store, target, draft);
        if (error) {
            showStatus(*error);
            return;
        }
    }
    if (target == m_tabs.active) {
        updateComposer();
        scheduleLayout();
    }
}

void ChatWorkspace::previewAttachments(const QList<MessageAttachment> &items, int index)
{
    if (index < 0 || index >= items.size())
        return;
    QWidget *top = window();
    if (!top || top == this)
        return;
    // The window's content: a main window's central widget, else the window itself.
    QWidget *content = top;
    if (auto *main = qobject_cast<QMainWindow *>(top); main && main->centralWidget())
        content = main->centralWidget();
    closeMenu();
    for (ChatPreview *open : content->findChildren<ChatPreview *>(Qt::FindDirectChildrenOnly))
        open->dismiss();
    auto *preview = new ChatPreview(items, index, content);
    VeltoUI::pin(preview, content);
    preview->show();
    preview->raise();
    preview->setFocus(Qt::OtherFocusReason);
}
