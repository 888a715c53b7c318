#pragma once

#include "chat/ChatFlippedView.h"
#include "chat/workspace/DraftState.h"
#include "chat/workspace/TabState.h"
#include "model/ActionDefinition.h"
#include "model/Conversation.h"
#include "model/MessageAttachment.h"
#include "model/MessageDraft.h"
#include "model/VeltoDate.h"

#include <QList>
#include <QUuid>
#include <memory>
#include <optional>

class ActionChooser;
class ChatComposer;
class ChatHairline;
class ComposerAttachments;
class ComposerPanels;
class ConversationCommands;
class ConversationListPane;
class ConversationTabs;
struct ComposerState;
class DraftWriter;
class KeyMonitor;
class QKeyEvent;
class TranscriptView;
class VeltoButton;
class VeltoLabel;
class VeltoStore;

// The conversations screen: the conversation list beside the detail pane (tab bar, transcript
// or action chooser, composer, status line, scroll-to-latest button). The façade over its panes:
// it holds the shown tabs and drafts, keeps every pane in step with the store's notifications,
// and lays every child out by hand.
class ChatWorkspace : public ChatFlippedView
{
    Q_OBJECT

public:
    // Builds the screen on the store and opens the most recently updated conversation, or the
    // "新会话" tab when there is none.
    explicit ChatWorkspace(std::shared_ptr<VeltoStore> store, QWidget *parent = nullptr);
    ~ChatWorkspace() override;

    const std::shared_ptr<VeltoStore> &store() const { return m_store; }

    // Keeping in step with the store.
    void reloadAll();
    void reloadRows();
    void reloadTabs();
    void reloadChoices();
    void refreshMessages();
    void updateComposer();
    void showFilters();

    // Tabs and the shown conversation.
    void openConversation(const QUuid &id);
    void setOpenConversations(const QList<QUuid> &ids, const std::optional<QUuid> &selected);
    void closeTab(const std::optional<QUuid> &id);
    void resetDetail();
    // The active conversation as the store has it; absent on the "新会话" tab.
    std::optional<Conversation> conversation() const;

    // A composer edit: into the pending draft without a conversation, else through the store.
    void saveDraft(const MessageDraft &draft);
    // The user's typing: held and written once the typing pauses (or by flushDraft()).
    void draftEdited(const MessageDraft &draft);
    // Writes typing still held; false (with the error in the status line) when the write failed.
    bool flushDraft();
    // Shows an error in the status line until the next detail reset or send.
    void showStatus(const QString &text);

    // Notification handlers (connected to this screen's store).
    void changed();
    void actionsChanged();
    void generationChanged(const QUuid &id);

    // Transcript scrolling.
    void startedScrolling();
    void scrolled();
    void scrollToLatest();

    // Commands.
    std::optional<ActionDefinition> preferredAction() const;
    void showNewConversation();
    void choose(const ActionDefinition &action);
    void submit();
    // Puts text quoted from an answer into the composer's draft.
    void quote(const QString &text);
    void setListCollapsed(bool collapsed);
    // A card's retry: answers are generated again, questions are edited first.
    void retry(const QUuid &conversation, const QUuid &message);
    // A row's delete: asks first; only "删除" deletes.
    void confirmDeletion(const Conversation &conversation);
    // Selects the text in the first answer that holds it and shows the quote button there.
    void selectReplyExcerpt(const QString &text);

    // Composer panels and attachments.
    // Shows or hides the options panel (true) or the attach panel (false).
    void previewComposerMenu(bool settings);
    // Adds pictures to a conversation's draft (absent: the pending draft); a source replaces the draft's.
    void attach(const QList<MessageAttachment> &attachments, const std::optional<QUuid> &target,
                const std::optional<QString> &source);
    // The full-window image preview over the window's whole content, sidebar included.
    void previewAttachments(const QList<MessageAttachment> &items, int index);
    // The screen is no longer shown in the window: the key monitor goes and popups close.
    void leftWindow();

    // A row's date text.
    static QString dateString(VeltoDate date, VeltoDate now);

    // State.
    const TabState &tabState() const { return m_tabs; }
    const std::optional<QUuid> &active() const { return m_tabs.active; }
    bool isNewTabOpen() const { return m_tabs.newTab; }
    bool isListCollapsed() const { return m_collapsed; }
    const DraftState &drafts() const { return m_drafts; }
    const std::optional<QString> &liveError() const { return m_liveError; }
    bool isKeyMonitorInstalled() const;

    // Panes and views.
    ConversationListPane *listPane() const { return m_list; }
    ConversationTabs *tabsPane() const { return m_tabBar; }
    ActionChooser *chooser() const { return m_chooser; }
    TranscriptView *transcript() const { return m_transcript; }
    ChatComposer *composer() const { return m_composer; }
    VeltoLabel *statusLine() const { return m_status; }
    VeltoButton *toEndButton() const { return m_toEnd; }
    VeltoButton *reopenButton() const { return m_reopen; }
    ChatFlippedView *detailPane() const { return m_detail; }
    ChatHairline *divider() const { return m_divider; }
    ChatHairline *tabLine() const { return m_tabLine; }
    ConversationCommands *commands() const { return m_commands; }
    ComposerPanels *panels() const { return m_panels; }
    ComposerAttachments *attachments() const { return m_attachments; }

Q_SIGNALS:
    // "新建会话" was asked for (the button, the menu command).
    void newConversationRequested();

protected:
    void layoutChildren() override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend class ComposerWiring;

    void setupPanes();
    void setupDetail();
    void setupComposer();
    void setupTranscript();
    void setupObservers();
    void setupSelection();
    void setupCommands();

    bool exists(const QUuid &id) const;
    bool handleKey(QKeyEvent *event);
    void closeMenu();
    // A streaming refresh: the transcript alone is laid out again on the next event loop turn
    // (a layout of the whole screen includes it).
    void scheduleTranscriptLayout();
    void layoutTranscript();
    // Whether the composer and the status line show `state` already.
    bool showsComposerState(const ComposerState &state) const;
    void applyComposerState(const ComposerState &state);
    void openCreated(const QUuid &id, const MessageDraft &draft, const std::optional<GenerationOptions> &options);

    std::shared_ptr<VeltoStore> m_store;
    ConversationListPane *m_list = nullptr;
    ChatFlippedView *m_detail = nullptr;
    ChatHairline *m_divider = nullptr;
    ChatHairline *m_tabLine = nullptr;
    ConversationTabs *m_tabBar = nullptr;
    TranscriptView *m_transcript = nullptr;
    ActionChooser *m_chooser = nullptr;
    VeltoLabel *m_status = nullptr;
    ChatComposer *m_composer = nullptr;
    VeltoButton *m_reopen = nullptr;
    VeltoButton *m_toEnd = nullptr;
    KeyMonitor *m_monitor = nullptr;
    ConversationCommands *m_commands = nullptr;
    ComposerPanels *m_panels = nullptr;
    ComposerAttachments *m_attachments = nullptr;

    TabState m_tabs;
    DraftState m_drafts;
    std::unique_ptr<DraftWriter> m_draftWriter; // goes before m_drafts
    bool m_collapsed = false;
    bool m_internalDraft = false;
    bool m_transcriptLayoutQueued = false;
    std::optional<QString> m_liveError;
};
