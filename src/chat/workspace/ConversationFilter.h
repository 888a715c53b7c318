#pragma once

#include "model/ActionDefinition.h"
#include "model/Conversation.h"
#include "model/VeltoDate.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

// Which conversations the list shows, the entries of its action filter menu and its row dates.
// Keeps the folded form of every title and message text it has searched, so a keystroke folds
// only the query and the texts that changed since the last one.
class ConversationFilter
{
public:
    struct Criteria
    {
        QString query; // as typed; trimmed here
        bool onlySaved = false;
        QSet<QUuid> actionIDs; // empty: every action
    };

    // The conversations kept, in the given order (the store's, most recently updated first): the
    // given list itself, shared, when every one is kept.
    QList<Conversation> apply(const QList<Conversation> &conversations, const Criteria &criteria);
    // Whether one conversation passes (its title first, then its messages in order).
    bool matches(const Conversation &conversation, const Criteria &criteria, const QString &foldedQuery);

    // The list search's query: leading and trailing white space and line breaks removed.
    static QString trimmedQuery(const QString &typed);
    // The text shown when no row is kept.
    static QString emptyText(bool storeHasConversations);

    // One item of the filter menu after "全部指令".
    struct MenuEntry
    {
        QUuid id;
        QString name;
    };
    // The store's actions (newest first), then every conversation's action snapshot, each id
    // once (the first occurrence wins), disabled actions included.
    static QList<MenuEntry> menuEntries(const QList<ActionDefinition> &actions,
                                        const QList<Conversation> &conversations);

    // A row's date: "HH:mm" on the same day as `now`, "M月d日" in the same year, else
    // "yyyy年M月d日", compared and formatted in the system time zone.
    static QString dateString(VeltoDate date, VeltoDate now);

    qsizetype cachedTexts() const;

private:
    struct Folded
    {
        QString source;
        QString folded;
    };
    struct Entry
    {
        QUuid id;
        Folded title;
        QList<Folded> messages;
        bool used = false;
    };
    static const QString &foldedOf(Folded &slot, const QString &text);
    static bool passes(const Conversation &conversation, const Criteria &criteria);
    // Whether the title or a message holds the query, with the folded texts kept in `entry`.
    static bool contains(const Conversation &conversation, const QString &foldedQuery, Entry &entry);
    Entry &entryOf(const Conversation &conversation);

    QHash<QUuid, Entry> m_cache;
    // The entries of the list searched last, by position: a keystroke over the same list finds
    // each conversation's entry without hashing (a position whose entry has another id is looked
    // up again). Cleared whenever entries are added or removed.
    QList<Entry *> m_byPosition;
};
