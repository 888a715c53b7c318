#include "chat/workspace/ChatWorkspace.h"

#include "chat/ChatComposer.h"
#include "chat/ChatEditor.h"
#include "chat/ChatMessageCard.h"
#include "chat/ChatPreview.h"
#include "chat/ChatSearchInput.h"
#include "chat/workspace/ActionChoices.h"
#include "chat/workspace/ActionChooser.h"
#include "chat/workspace/ChatHairline.h"
#include "chat/workspace/ChatLayout.h"
#include "chat/workspace/ComposerAttachments.h"
#include "chat/workspace/ComposerPanels.h"
#include "chat/workspace/ConversationCommands.h"
#include "chat/workspace/ComposerState.h"
#include "chat/workspace/ComposerWiring.h"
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
#include <QMenu>

using namespace Qt::StringLiterals;

ChatWorkspace::ChatWorkspace(std::shared_ptr<VeltoStore> store, QWidget *parent)
    : ChatFlippedView(parent), m_store(std::move(store)),
      m_draftWriter(std::make_unique<DraftWriter>(*m_store, m_drafts))
{
    VeltoUI::style(this, VeltoUI::surface(), 0);
    m_draftWriter->failed = [this](const QString &text) { showStatus(text); };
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
    m_list = new ConversationListPane(m_store.get(), this);
    m_detail = new ChatFlippedView(this);
    m_divider = new ChatHairline(this);
    // The pane filters and lays out its rows by itself; it reports what reaches outside it.
    connect(m_list, &ConversationListPane::openRequested, this, &ChatWorkspace::openConversation);
    connect(m_list, &ConversationListPane::createRequested, this, &ChatWorkspace::showNewConversation);
    connect(m_list, &ConversationListPane::collapseRequested, this, [this] { setListCollapsed(true); });
    connect(m_list, &ConversationListPane::failed, this, &ChatWorkspace::showStatus);
    connect(m_list, &ConversationListPane::aboutToChange, this, &ChatWorkspace::flushDraft);
    connect(m_list, &ConversationListPane::deletionRequested, this, &ChatWorkspace::confirmDeletion);
}

void ChatWorkspace::setupDetail()
{
    const QPointer<ChatWorkspace> self(this);
    m_tabBar = new ConversationTabs(m_detail);
    connect(m_tabBar, &ConversationTabs::selectRequested, this, [this](const std::optional<QUuid> &id) {
        if (id) {
            openConversation(*id);
            return;
        }
        m_tabs.showNew();
        resetDetail();
        reloadAll();
    });
    connect(m_tabBar, &ConversationTabs::closeRequested, this, &ChatWorkspace::closeTab);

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
    connect(m_chooser, &ActionChooser::chosen, this, &ChatWorkspace::choose);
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
    connect(m_transcript, &TranscriptView::layoutRequested, this, &ChatWorkspace::scheduleLayout);
    connect(m_transcript, &TranscriptView::previewRequested, this,
            [this](const QUuid &conversation, const QUuid &message, int index) {
                if (const std::optional<ConversationMessage> found = m_commands->storedMessage(conversation, message))
                    previewAttachments(found->attachments, index);
            });
    connect(m_transcript, &TranscriptView::bookmarkRequested, this, [this](const QUuid &conversation, const QUuid &message) {
        flushDraft();
        try {
            m_store->toggleBookmark(conversation, message);
        } catch (const std::exception &error) {
            showStatus(ErrorText::describe(error));
        }
    });
    connect(m_transcript, &TranscriptView::copyRequested, this, [this](const QUuid &conversation, const QUuid &message) {
        if (const std::optional<ConversationMessage> found = m_commands->storedMessage(conversation, message))
            QGuiApplication::clipboard()->setText(found->text);
    });
    connect(m_transcript, &TranscriptView::retryRequested, this, &ChatWorkspace::retry);
    connect(m_transcript, &TranscriptView::quoteRequested, this, &ChatWorkspace::quote);
    connect(m_transcript, &TranscriptView::scrolled, this, &ChatWorkspace::scrolled);
}

void ChatWorkspace::setupComposer()
{
    m_composer = new ChatComposer(m_detail);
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

void ChatWorkspace::updateComposer()
{
    ComposerState::of(*m_store, m_tabs.active, m_drafts, m_liveError).applyTo(*m_composer, *m_status);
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
        // reloadAll() only requests a layout, so the tab views may still have old geometry. Laying
        // out now gives reveal() the final position of the tab.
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
    // An empty id closes the new-conversation tab, and the draft and options kept for a
    // conversation not yet created go with it. When close() reports no switch, the shown
    // conversation keeps its transcript state and live error, and only the reload runs.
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
    // Saving can make the store emit conversationsChanged while save() is still running. The flag
    // makes changed() ignore that signal; otherwise an edit could trigger reloadAll() and apply
    // the draft back onto the composer in the middle of typing.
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
    ComposerState::showStatus(*m_status, text);
    scheduleLayout();
}

void ChatWorkspace::changed()
{
    if (m_internalDraft)
        return;
    // Conversations may have been deleted, so tabs whose id the store no longer knows are pruned
    // before anything is reloaded. The detail pane is reset only when prune() returns true, so
    // other store changes leave the live error and the transcript state in place.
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
    if (!state.isShownBy(*m_composer, *m_status)) {
        state.applyTo(*m_composer, *m_status);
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

// Decides whether the scroll-to-latest button shows; isVisible() keeps it hidden while the chooser
// stands in for the transcript. Besides the transcript's signal, layoutChildren() calls this after
// placing the cards, since a longer document can change the answer without any scrolling.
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
    return ActionChoices::preferred(m_store->actions());
}

// Moves a draft and options into a conversation just created, then opens it. choose() passes
// members of m_drafts by reference, so both have to be written to the store before resetPending()
// runs; in the other order the text typed in the new tab would be lost.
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
    m_commands->composerEditor = [self]() -> QWidget * { auto *owner = self.data(); return owner ? owner->m_composer->editor() : nullptr; };
    m_commands->card = [self](const QUuid &message) -> ChatMessageCard * {
        auto *owner = self.data(); return owner ? owner->m_transcript->showCard(message) : nullptr;
    };
    m_commands->panelShown = [self] {
        auto *owner = self.data();
        return owner && owner->m_panels->isShown();
    };
    connect(m_commands, &ConversationCommands::statusReported, this, &ChatWorkspace::showStatus);
    connect(m_commands, &ConversationCommands::aboutToChange, this, &ChatWorkspace::flushDraft);
    // A regenerated or retried answer starts anew, as a send does: the transcript follows it and
    // an error of the earlier attempt no longer stands under it.
    connect(m_commands, &ConversationCommands::followAnswerRequested, this, [this] {
        m_liveError.reset();
        m_transcript->setUserScrolled(false);
    });
    connect(m_commands, &ConversationCommands::holdAtTopRequested, this, [this] {
        m_transcript->holdAtTop();
        scrolled();
    });
    connect(m_commands, &ConversationCommands::layoutNeeded, this, [this] {
        if (layoutPending())
            layoutNow();
    });
    connect(m_commands, &ConversationCommands::closePanelRequested, this, &ChatWorkspace::closeMenu);
    connect(m_transcript, &TranscriptView::speakRequested, m_commands, &ConversationCommands::readAloud);

    ComposerWiring::wire(*this);
}

void ChatWorkspace::retry(const QUuid &conversation, const QUuid &message) { m_commands->retry(conversation, message); }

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
        const bool heldBefore = m_drafts.hasUnsaved(*target);
        const std::optional<QString> error = m_drafts.save(*m_store, target, draft);
        if (error) {
            // Nothing of this choice is attached: the draft stays as it was shown before.
            if (heldBefore)
                m_drafts.hold(*target, base);
            else
                m_drafts.writeSucceeded(*target);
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
    if (index < 0 || index >= items.size() || window() == this)
        return;
    closeMenu();
    ChatPreview::showOver(this, items, index);
}
