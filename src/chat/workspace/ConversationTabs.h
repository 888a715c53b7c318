#pragma once

#include "chat/workspace/ChatLayout.h"
#include "chat/workspace/TabState.h"

#include <QList>
#include <QScrollArea>
#include <QUuid>
#include <optional>

class ChatFlippedView;
class ChatTab;
class VeltoStore;

// The tab bar: one tab per open conversation the store still has, then the "新会话" tab when it
// is open; scrolls sideways by the wheel, with no scroll bar over the tabs, when they are wider
// than the bar.
class ConversationTabs : public QScrollArea
{
    Q_OBJECT

public:
    explicit ConversationTabs(QWidget *parent = nullptr);


    // Rebuilds the tabs from the open tabs and the store.
    void reload(const VeltoStore &store, const TabState &state);
    // Places the tabs at the bar's tab width; a tab selected since the last placing is scrolled
    // into view.
    void place(const ChatLayout::TabFrames &frames);
    // Scrolls the tab at that position into view.
    void reveal(int index);

    const QList<ChatTab *> &tabViews() const { return m_tabs; }
    ChatFlippedView *document() const { return m_document; }
    qreal tabWidth() const { return m_tabWidth; }

Q_SIGNALS:
    // A tab's action and its close button; no id stands for the "新会话" tab.
    void selectRequested(const std::optional<QUuid> &id);
    void closeRequested(const std::optional<QUuid> &id);

private:
    ChatFlippedView *m_document = nullptr;
    QList<ChatTab *> m_tabs;
    qreal m_tabWidth = 120;
    std::optional<QUuid> m_shown; // the selection the tabs were last built for
    bool m_shownKnown = false;
    bool m_revealPending = false;
};
