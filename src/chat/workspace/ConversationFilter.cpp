#include "chat/workspace/ConversationFilter.h"

#include "chat/workspace/ChatSearch.h"

#include <QLocale>
#include <optional>

using namespace Qt::StringLiterals;

const QString &ConversationFilter::foldedOf(Folded &slot, const QString &text)
{
    // The slot keeps its source alive, so an equal data pointer means the very same text.
    const bool same = slot.source.size() == text.size()
                      && (slot.source.constData() == text.constData() || slot.source == text);
    // A fresh slot has a null source, which compares equal to an empty text. The null check on the
    // folded form makes such a slot get folded once anyway.
    if (!same || (slot.folded.isNull() && !text.isNull())) {
        slot.source = text;
        slot.folded = ChatSearch::fold(text);
    }
    return slot.folded;
}

ConversationFilter::Entry &ConversationFilter::entryOf(const Conversation &conversation)
{
    const auto found = m_cache.find(conversation.id);
    if (found != m_cache.end())
        return *found;
    // A new entry may move the others: the positions are taken again on the next search.
    m_byPosition.clear();
    Entry &added = m_cache[conversation.id];
    added.id = conversation.id;
    return added;
}

bool ConversationFilter::passes(const Conversation &conversation, const Criteria &criteria)
{
    if (criteria.onlySaved && !conversation.saved)
        return false;
    return criteria.actionIDs.isEmpty() || criteria.actionIDs.contains(conversation.actionSnapshot.id);
}

bool ConversationFilter::matches(const Conversation &conversation, const Criteria &criteria,
                                 const QString &foldedQuery)
{
    if (!passes(conversation, criteria))
        return false;
    return foldedQuery.isEmpty() || contains(conversation, foldedQuery, entryOf(conversation));
}

bool ConversationFilter::contains(const Conversation &conversation, const QString &foldedQuery, Entry &entry)
{
    entry.used = true;
    if (foldedOf(entry.title, conversation.title).contains(foldedQuery))
        return true;
    const QList<ConversationMessage> &messages = conversation.messages;
    if (entry.messages.size() != messages.size())
        entry.messages.resize(messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        if (foldedOf(entry.messages[i], messages.at(i).text).contains(foldedQuery))
            return true;
    }
    return false;
}

QList<Conversation> ConversationFilter::apply(const QList<Conversation> &conversations, const Criteria &criteria)
{
    const QString foldedQuery = ChatSearch::fold(trimmedQuery(criteria.query));
    QList<qsizetype> passed;
    if (foldedQuery.isEmpty()) {
        for (qsizetype i = 0; i < conversations.size(); ++i) {
            if (matches(conversations.at(i), criteria, foldedQuery))
                passed.append(i);
        }
    } else {
        if (m_byPosition.size() != conversations.size())
            m_byPosition.fill(nullptr, conversations.size());
        for (qsizetype i = 0; i < conversations.size(); ++i) {
            const Conversation &conversation = conversations.at(i);
            if (!passes(conversation, criteria))
                continue;
            Entry *entry = m_byPosition.at(i);
            if (!entry || entry->id != conversation.id) {
                entry = &entryOf(conversation);
                if (m_byPosition.size() != conversations.size())
                    m_byPosition.fill(nullptr, conversations.size());
                m_byPosition[i] = entry;
            }
            if (contains(conversation, foldedQuery, *entry))
                passed.append(i);
        }
    }
    // Every conversation passes (no filter, a short query): the list itself, shared, not copied.
    QList<Conversation> kept;
    if (passed.size() == conversations.size()) {
        kept = conversations;
    } else {
        kept.reserve(passed.size());
        for (const qsizetype index : std::as_const(passed))
            kept.append(conversations.at(index));
    }
    // Forget conversations that are gone once the cache holds clearly more than the store.
    if (!foldedQuery.isEmpty() && m_cache.size() > 2 * conversations.size() + 16) {
        m_byPosition.clear();
        for (auto it = m_cache.begin(); it != m_cache.end();) {
            if (!it->used)
                it = m_cache.erase(it);
            else
                ++it;
        }
    }
    for (Entry &entry : m_cache)
        entry.used = false;
    return kept;
}

qsizetype ConversationFilter::cachedTexts() const
{
    qsizetype count = 0;
    // One for the title plus one per message slot, whether or not the slot has been folded yet.
    for (const Entry &entry : m_cache)
        count += 1 + entry.messages.size();
    return count;
}

QString ConversationFilter::trimmedQuery(const QString &typed) { return typed.trimmed(); }

QString ConversationFilter::emptyText(bool storeHasConversations)
{
    return storeHasConversations ? u"未找到匹配的会话"_s : u"暂无会话"_s;
}

QList<ConversationFilter::MenuEntry> ConversationFilter::menuEntries(const QList<ActionDefinition> &actions,
                                                                     const QList<Conversation> &conversations)
{
    QList<MenuEntry> entries;
    QSet<QUuid> seen;
    // Actions are added before snapshots, so an action's current name wins over an older one kept
    // in a conversation.
    const auto add = [&](const ActionDefinition &action) {
        if (seen.contains(action.id))
            return;
        seen.insert(action.id);
        entries.append({action.id, action.name});
    };
    for (const ActionDefinition &action : actions)
        add(action);
    for (const Conversation &conversation : conversations)
        add(conversation.actionSnapshot);
    return entries;
}

QString ConversationFilter::dateString(VeltoDate date, VeltoDate now)
{
    const QDateTime local = date.toDateTime().toLocalTime();
    const QDateTime reference = now.toDateTime().toLocalTime();
    static const QLocale chinese(QLocale::Chinese, QLocale::China);
    // Calendar days are compared, not elapsed time: at 00:01 a conversation from 23:59 the evening
    // before already shows month and day.
    if (local.date() == reference.date())
        return chinese.toString(local, u"HH:mm"_s);
    if (local.date().year() == reference.date().year())
        return chinese.toString(local, u"M月d日"_s);
    return chinese.toString(local, u"yyyy年M月d日"_s);
}
