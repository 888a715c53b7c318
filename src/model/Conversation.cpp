/*
 * Builds, codes and compares conversations and derives their one-line summary. Both constructors
 * end in the private one, which takes id and date as given, so that decoding keeps the stored
 * values while a new conversation gets fresh ones. The coders pass the asset context down to the
 * nested records. summary() works through a chain of fallbacks, using the line helpers at the top
 * to keep long texts cheap.
 */
#include "model/Conversation.h"

#include "model/JsonObjectTemplate.h"
#include "model/JsonRead.h"
#include "model/JsonWrite.h"
#include "model/TextRules.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype summaryLength = 96;

// Calls `visit` with each non-empty line of `text` until it returns false.
template <typename Visit>
void forEachLine(const QString &text, Visit visit)
{
    qsizetype start = 0;
    const qsizetype size = text.size();
    // Runs one step past the end, so that a last line without a newline is visited too. For
    // "a\n\nb", i = 1 yields "a", i = 2 finds an empty line and only moves start to 3, and i = 4
    // yields "b".
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && !TextRules::isNewline(text[i]))
            continue;
        if (i > start && !visit(QStringView(text).sliced(start, i - start)))
            return;
        start = i + 1;
    }
}

// The text's non-empty lines joined by one space, cut to the summary length. Scanning stops once
// the length is exceeded, so a long pasted text costs no more than a short one.
QString summaryLine(const QString &text)
{
    QString joined;
    forEachLine(text, [&](QStringView line) {
        if (!joined.isEmpty())
            joined += u' ';
        // Clusters past the summary length never reach the result.
        joined += TextRules::characterPrefix(line, summaryLength + 1);
        // Exactly 96 characters still continue: lines of 40 and 55 join to 96, and a third line
        // takes the text past the limit, which ends the scan. The final cut then removes the
        // excess.
        return TextRules::characterCount(joined) <= summaryLength;
    });
    return TextRules::characterPrefix(joined, summaryLength);
}

QString firstLine(const QString &text)
{
    QString first;
    // Returning false ends the scan at the first non-empty line; leading blank lines are skipped,
    // and a text without any other line gives an empty result.
    forEachLine(text, [&](QStringView line) {
        first = TextRules::characterPrefix(line, summaryLength);
        return false;
    });
    return first;
}

} // namespace

Conversation::Conversation(ActionDefinition actionSnapshot_, GenerationOptions options_)
    : Conversation(std::move(actionSnapshot_), std::move(options_), QUuid::createUuid(), VeltoDate::now())
{
    // Set only here: the private constructor leaves the title empty for fromJson() to fill.
    title = u"新会话"_s;
}

Conversation::Conversation(ActionDefinition actionSnapshot_, GenerationOptions options_, QUuid id_,
                           VeltoDate updatedAt_)
    : id(id_), actionSnapshot(std::move(actionSnapshot_)), updatedAt(updatedAt_), options(std::move(options_))
{
}

QString Conversation::summary() const
{
    // Presence decides, not content: a preview summary that is present but empty is returned as it
    // is.
    if (previewSummary)
        return *previewSummary;

    const ConversationMessage *lastUser = nullptr;
    // Messages are stored oldest first, so the reverse search meets the latest user message first.
    // The pointer stays valid because nothing here changes the list.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        if (it->role == MessageRole::user) {
            lastUser = &*it;
            break;
        }
    }

    // The draft's text counts only when there is no user message at all; a user message with empty
    // text goes on to the fallbacks below.
    const QString line = summaryLine(lastUser ? lastUser->text : draft.text);
    if (!line.isEmpty())
        return line;

    // A message sent with only a quote is summarised by the quote's first line.
    if (lastUser && lastUser->attachments.isEmpty() && lastUser->quote) {
        if (QString quoteLine = firstLine(*lastUser->quote); !quoteLine.isEmpty())
            return quoteLine;
    }

    if (lastUser && !lastUser->attachments.isEmpty())
        return lastUser->attachments.constFirst().name;
    // Unlike the draft's text, its attachments are also consulted when a user message exists but
    // yielded nothing.
    if (!draft.attachments.isEmpty())
        return draft.attachments.constFirst().name;
    return u"尚未发送消息"_s;
}

QJsonObject Conversation::toJson(const AssetContext *assets) const
{
    // The enumerators index the keys of the shape below, so both lists must keep the same order; a
    // key inserted in only one of them would put values under the wrong names.
    enum { Id, ActionSnapshot, Title, UpdatedAt, Saved, Messages, Draft, Options };
    static const JsonObjectTemplate shape{"id"_L1,        "actionSnapshot"_L1, "title"_L1, "updatedAt"_L1,
                                          "saved"_L1,     "messages"_L1,       "draft"_L1, "options"_L1};
    JsonObjectTemplate::Writer writer(shape);
    writer.set(Id, JsonWrite::uuid(id));
    writer.set(ActionSnapshot, actionSnapshot.toJson(assets));
    writer.set(Title, title);
    writer.set(UpdatedAt, JsonWrite::date(updatedAt, "updatedAt"_L1));
    writer.set(Saved, saved);
    writer.set(Messages, JsonWrite::records(messages, assets));
    writer.set(Draft, draft.toJson(assets));
    writer.set(Options, options.toJson(assets));
    QJsonObject json = writer.take();
    // An optional key stays out of the fixed shape and is added afterwards; fromJson() reads it
    // with optionalString().
    JsonWrite::insertIfPresent(json, "previewSummary"_L1, previewSummary);
    return json;
}

Conversation Conversation::fromJson(const QJsonObject &json, const AssetContext *assets)
{
    const QUuid id = JsonRead::uuid(json, "id"_L1);
    auto snapshot = JsonRead::record<ActionDefinition>(json, "actionSnapshot"_L1, assets);
    auto options = JsonRead::record<GenerationOptions>(json, "options"_L1, assets);
    // Passing the stored id and date avoids the public constructor, which would generate new ones.
    Conversation conversation(std::move(snapshot), std::move(options), id, JsonRead::date(json, "updatedAt"_L1));
    conversation.title = JsonRead::string(json, "title"_L1);
    conversation.previewSummary = JsonRead::optionalString(json, "previewSummary"_L1);
    conversation.saved = JsonRead::boolean(json, "saved"_L1);
    conversation.messages = JsonRead::list<ConversationMessage>(json, "messages"_L1, assets);
    conversation.draft = JsonRead::record<MessageDraft>(json, "draft"_L1, assets);
    return conversation;
}

bool operator==(const Conversation &a, const Conversation &b)
{
    // Texts are compared through TextRules, the other fields with their own ==. A new field has to
    // be added here as well as in both coders, or two differing conversations would count as
    // equal.
    return a.id == b.id && a.actionSnapshot == b.actionSnapshot && TextRules::canonicallyEqual(a.title, b.title)
           && TextRules::canonicallyEqual(a.previewSummary, b.previewSummary) && a.updatedAt == b.updatedAt
           && a.saved == b.saved && a.messages == b.messages && a.draft == b.draft && a.options == b.options;
}
