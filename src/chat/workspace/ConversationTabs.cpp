#include "chat/workspace/ConversationTabs.h"

#include "chat/ChatFlippedView.h"
#include "chat/ChatTab.h"
#include "chat/workspace/ChatScrollSetup.h"
#include "store/VeltoStore.h"
#include "ui/SideScroll.h"

#include <QPointer>
#include <QScrollBar>
#include <cmath>

using namespace Qt::StringLiterals;

ConversationTabs::ConversationTabs(QWidget *parent) : QScrollArea(parent)
{
    m_document = new ChatFlippedView;
    ChatScrollSetup::configure(this, m_document, Qt::Horizontal);
}

void ConversationTabs::reload(const VeltoStore &store, const TabState &state)
{
    for (ChatTab *tab : std::as_const(m_tabs)) {
        // The tab may be running the handler that got here.
        tab->hide();
        tab->deleteLater();
    }
    m_tabs.clear();
    // A tab selected anew comes into view once placed; a rebuild for other reasons (a title or
    // the store changed) leaves the strip where the user scrolled it.
    if (!m_shownKnown || m_shown != state.active)
        m_revealPending = true;
    m_shownKnown = true;
    m_shown = state.active;
    const QPointer<ConversationTabs> self(this);
    for (const QUuid &id : state.tabs) {
        const std::optional<Conversation> chat = store.conversation(id);
        if (!chat)
            continue;
        auto *tab = new ChatTab(
            chat->title, chat->actionSnapshot.symbolName(), chat->actionSnapshot, state.active == id,
            [self, id] {
                if (auto *owner = self.data())
                    Q_EMIT owner->selectRequested(id);
            },
            [self, id] {
                if (auto *owner = self.data())
                    Q_EMIT owner->closeRequested(id);
            },
            m_document);
        m_tabs.append(tab);
    }
    if (state.newTab) {
        auto *tab = new ChatTab(
            u"新会话"_s, u"bubble.left"_s, std::nullopt, !state.active.has_value(),
            [self] {
                if (auto *owner = self.data())
                    Q_EMIT owner->selectRequested(std::nullopt);
            },
            [self] {
                if (auto *owner = self.data())
                    Q_EMIT owner->closeRequested(std::nullopt);
            },
            m_document);
        m_tabs.append(tab);
    }
    // Each tab shows in its place at the current tab width, not stacked at the bar's start; the
    // next layout fits the width to the new count.
    for (qsizetype i = 0; i < m_tabs.size(); ++i) {
        m_tabs.at(i)->setGeometry(ChatLayout::tabFrame(m_tabWidth, int(i)));
        m_tabs.at(i)->show();
    }
}

void ConversationTabs::place(const ChatLayout::TabFrames &frames)
{
    m_tabWidth = frames.tabWidth;
    const qreal width = qreal(m_tabs.size()) * frames.tabWidth;
    m_document->resize(int(std::ceil(width)), int(std::ceil(frames.tabDocument.height())));
    for (qsizetype i = 0; i < m_tabs.size(); ++i)
        m_tabs.at(i)->setGeometry(ChatLayout::tabFrame(frames.tabWidth, int(i)));
    if (!m_revealPending || !isVisible())
        return;
    m_revealPending = false;
    for (ChatTab *tab : std::as_const(m_tabs)) {
        if (tab->isSelected())
            SideScroll::reveal(this, tab);
    }
}

void ConversationTabs::reveal(int index)
{
    if (index < 0 || index >= m_tabs.size())
        return;
    SideScroll::reveal(this, m_tabs.at(index));
}
