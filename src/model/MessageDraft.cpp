/*
 * Converts an unsent message to and from JSON and decides whether it holds anything. Text and
 * attachments are always written and required on reading, while source and quote appear only when
 * set. The asset context is just handed on to the attachments.
 */
#include "model/MessageDraft.h"

#include "model/JsonObjectTemplate.h"
#include "model/JsonRead.h"
#include "model/JsonWrite.h"
#include "model/TextRules.h"

using namespace Qt::Literals::StringLiterals;

bool MessageDraft::hasContent() const
{
    // A source alone does not count: blank text with a source but no attachment or quote gives
    // false.
    return !text.trimmed().isEmpty() || !attachments.isEmpty() || (quote && !quote->isEmpty());
}

QJsonObject MessageDraft::toJson(const AssetContext *assets) const
{
    enum { Text, Attachments };
    static const JsonObjectTemplate shape{"text"_L1, "attachments"_L1};
    JsonObjectTemplate::Writer writer(shape);
    writer.set(Text, text);
    writer.set(Attachments, JsonWrite::records(attachments, assets));
    // The optional keys stay out of the shape, since a template writes each of its keys and would
    // leave null for an absent one.
    QJsonObject json = writer.take();
    JsonWrite::insertIfPresent(json, "source"_L1, source);
    JsonWrite::insertIfPresent(json, "quote"_L1, quote);
    return json;
}

MessageDraft MessageDraft::fromJson(const QJsonObject &json, const AssetContext *assets)
{
    MessageDraft draft;
    draft.text = JsonRead::string(json, "text"_L1);
    draft.attachments = JsonRead::list<MessageAttachment>(json, "attachments"_L1, assets);
    draft.source = JsonRead::optionalString(json, "source"_L1);
    draft.quote = JsonRead::optionalString(json, "quote"_L1);
    return draft;
}

bool operator==(const MessageDraft &a, const MessageDraft &b)
{
    return TextRules::canonicallyEqual(a.text, b.text) && a.attachments == b.attachments
           && TextRules::canonicallyEqual(a.source, b.source) && TextRules::canonicallyEqual(a.quote, b.quote);
}
