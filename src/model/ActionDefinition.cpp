/*
 * Builds, checks, stores and compares actions. The built-in and sample lists come from
 * catalogueAction(), which puts fixed ids and dates over a default-constructed action, so they are
 * the same in every run; previewCatalog() joins copies of both. toJson() and fromJson() use the
 * same keys, and operator== covers the same fields, so a new stored field has to be added to all
 * three. Neither JSON method uses its AssetContext.
 */
#include "model/ActionDefinition.h"

#include "model/GenerationOptions.h"
#include "model/JsonObjectTemplate.h"
#include "model/JsonRead.h"
#include "model/JsonWrite.h"
#include "model/TextRules.h"
#include "model/UuidText.h"

#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

// Fixed identity of built-in and sample action n: "598AD9C4-9783-4870-81AA-" + n in 12 digits,
// created 1,700,000,000 + n seconds after 1970.
QUuid fixedId(int n)
{
    // Padding keeps the last group at 12 digits: n = 4 gives 598AD9C4-9783-4870-81AA-000000000004.
    const std::optional<QUuid> id =
        UuidText::parse(QString(u"598AD9C4-9783-4870-81AA-"_s + QString::number(n).rightJustified(12, u'0')));
    if (!id)
        std::abort(); // the fixed text always parses
    return *id;
}

VeltoDate fixedDate(int n)
{
    // For n = 5 this is 1,700,000,005, so a higher n always means a later creation date.
    return VeltoDate::fromUnixSeconds(1'700'000'000.0 + n);
}

ActionDefinition catalogueAction(int n, const QString &name, const QString &iconName, const QString &summary,
                                 const QString &systemPrompt)
{
    // The default constructor supplies what is not set below: prompt "{{inputText}}", provider,
    // model, reasoning, temperature 0.7 and openChat on. Its random id and current time are
    // replaced at once.
    ActionDefinition action;
    action.id = fixedId(n);
    action.createdAt = fixedDate(n);
    action.name = name;
    action.iconName = iconName;
    action.summary = summary;
    action.systemPrompt = systemPrompt;
    return action;
}

QList<ActionDefinition> makeBuiltIns()
{
    // Numbers run from 4 down to 1, so the list is ordered newest first by createdAt.
    QList<ActionDefinition> list{
        catalogueAction(4, u"总结要点"_s, u"lucide:list-collapse"_s, u"提取长文本的要点与结论。"_s,
                        u"提取文本中最重要的观点和结论，忠实保留事实。"_s),
        catalogueAction(3, u"翻译"_s, u"lucide:languages"_s, u"保留原意和语气，翻译到目标语言。"_s,
                        u"翻译为 {{tagetLanguage}}，保留原文的语气、专有名词和数字。"_s),
        catalogueAction(2, u"润色文案"_s, u"lucide:feather"_s, u"调整行文，让表达更自然。"_s,
                        u"润色输入的文案，保留原意，使表达更自然。"_s),
        catalogueAction(1, u"自由提问"_s, u"lucide:message-circle"_s, u"围绕文字或图片开始对话。"_s, QString()),
    };
    // Set here rather than in catalogueAction(), because the samples share that helper and must
    // keep isBuiltIn false.
    for (ActionDefinition &action : list)
        action.isBuiltIn = true;
    return list;
}

QList<ActionDefinition> makeSamples()
{
    // Samples use 8, 7 and 6, again newest first. Number 5 is left out here because
    // previewCatalog() uses its date.
    ActionDefinition bilingual = catalogueAction(
        8, u"双语摘译"_s, u"lucide:languages"_s, u"摘录关键信息，译成目标语言。"_s,
        u"你是一名双语编辑。保留原文的语气、专有名词和数字。\n译文使用 {{tagetLanguage}}。"_s);
    bilingual.version = u"1.2.0"_s;
    bilingual.prompt = u"先摘录以下文本的要点，再给出译文。\n\n{{inputText}}"_s;
    bilingual.temperature = 0.4;
    bilingual.provider = u"本地兼容服务"_s;
    bilingual.model = u"editor-default"_s;
    bilingual.reasoning = u"中"_s;
    bilingual.copyOutput = true;
    bilingual.collectionTable = u"双语摘录"_s;
    bilingual.saveFirstOutput = true;

    ActionDefinition interview = catalogueAction(7, u"访谈摘记"_s, u"lucide:notebook-pen"_s,
                                                 u"从访谈中提取观察与原话。"_s, u"根据访谈记录提取观察并引用原话。"_s);

    ActionDefinition meeting = catalogueAction(6, u"会议待办"_s, u"lucide:list-checks"_s, u"整理行动项和负责人。"_s,
                                               u"根据会议记录整理待办事项和负责人。"_s);
    meeting.enabled = false;

    return {bilingual, interview, meeting};
}

} // namespace

// Each call draws a new random id, so two default-constructed actions never stand for the same
// one. constFirst() needs the model list of "OpenAI" to have at least one entry.
ActionDefinition::ActionDefinition()
    : id(QUuid::createUuid()), iconName(u"lucide:wand-sparkles"_s), version(u"1.0.0"_s),
      createdAt(VeltoDate::now()), prompt(u"{{inputText}}"_s), provider(u"OpenAI"_s),
      model(GenerationOptions::models(u"OpenAI"_s).constFirst()), reasoning(u"默认"_s)
{
}

const QList<ActionDefinition> &ActionDefinition::builtIns()
{
    // Built on the first call and shared from then on; callers that want changes must work on a
    // copy, as previewCatalog() does.
    static const QList<ActionDefinition> list = makeBuiltIns();
    return list;
}

const QList<ActionDefinition> &ActionDefinition::samples()
{
    static const QList<ActionDefinition> list = makeSamples();
    return list;
}

QList<ActionDefinition> ActionDefinition::previewCatalog()
{
    // This is a copy, and the non-const loop detaches it, so the edits below never reach the
    // shared built-in list.
    QList<ActionDefinition> list = builtIns();
    for (ActionDefinition &action : list) {
        // The icon picks out exactly one built-in, number 2. It keeps its id and place in the
        // list, but its date moves to 5: later than the other built-ins (1, 3, 4) and earlier than
        // the samples (6 to 8).
        if (action.iconName == u"lucide:feather"_s) {
            action.enabled = false;
            action.createdAt = fixedDate(5);
        }
    }
    list.append(samples());
    return list;
}

QString ActionDefinition::symbolName() const
{
    struct Row {
        QLatin1StringView icon;
        QLatin1StringView symbol;
    };
    // Rows are compared as whole strings, so "lucide:list" cannot catch "lucide:list-checks" and
    // the row order does not matter. Keys must be lowercase, because the icon name is lowercased
    // before the lookup.
    static constexpr Row table[] = {
        {"lucide:languages"_L1, "character.bubble"_L1}, {"lucide:list-collapse"_L1, "list.bullet"_L1},
        {"lucide:list-checks"_L1, "list.bullet"_L1},    {"lucide:list"_L1, "list.bullet"_L1},
        {"lucide:feather"_L1, "pencil"_L1},             {"lucide:message-circle"_L1, "bubble.left"_L1},
        {"lucide:notebook-pen"_L1, "note.text"_L1},     {"lucide:clipboard-list"_L1, "checklist"_L1},
        {"lucide:wand-sparkles"_L1, "wand.and.stars"_L1},
    };
    const QString lower = iconName.toLower();
    for (const Row &row : table) {
        if (lower == row.icon)
            return QString(row.symbol);
    }
    // The original spelling is used here: the prefix must be lowercase, and the rest is returned
    // unchanged, so "sf:star" gives "star" and a bare "sf:" gives an empty string.
    if (iconName.startsWith("sf:"_L1))
        return iconName.mid(3);
    return u"wand.and.stars"_s;
}

// Checks run in the order name, summary, temperature, and only the first failure is reported.
// fromJson() does not call this, so a loaded action may still fail it.
std::optional<QString> ActionDefinition::validationMessage() const
{
    // A name made only of whitespace is refused, though the stored name itself is not trimmed.
    if (name.trimmed().isEmpty())
        return u"请输入指令名称。"_s;
    // Exactly 60 characters pass and 61 fail; surrounding spaces count.
    if (TextRules::characterCount(summary) > 60)
        return u"一句话简述最多可写 60 个字。"_s;
    // Written as a negated range so that NaN, for which every comparison is false, is refused too.
    // Both 0 and 2 are allowed.
    if (!(temperature >= 0.0 && temperature <= 2.0))
        return u"请输入 0 到 2 之间的温度。"_s;
    return std::nullopt;
}

QJsonObject ActionDefinition::toJson(const AssetContext *) const
{
    // These values are positions in the key list below, so both must keep the same order.
    // Inserting a name in only one of them would store every later field under the wrong key.
    enum {
        Id, Name, IconName, Summary, Version, Enabled, IsBuiltIn, CreatedAt, SystemPrompt, Prompt, Provider,
        Model, Reasoning, Temperature, WebSearch, CopyOutput, InsertOutput, OpenChat, SaveFirstInput,
        SaveFirstOutput, CollectionTable
    };
    // Static, so the key layout is built once and reused by every call.
    static const JsonObjectTemplate shape{
        "id"_L1,        "name"_L1,         "iconName"_L1,       "summary"_L1,        "version"_L1,
        "enabled"_L1,   "isBuiltIn"_L1,    "createdAt"_L1,      "systemPrompt"_L1,   "prompt"_L1,
        "provider"_L1,  "model"_L1,        "reasoning"_L1,      "temperature"_L1,    "webSearch"_L1,
        "copyOutput"_L1, "insertOutput"_L1, "openChat"_L1,      "saveFirstInput"_L1, "saveFirstOutput"_L1,
        "collectionTable"_L1};
    JsonObjectTemplate::Writer writer(shape);
    writer.set(Id, JsonWrite::uuid(id));
    writer.set(Name, name);
    writer.set(IconName, iconName);
    writer.set(Summary, summary);
    writer.set(Version, version);
    writer.set(Enabled, enabled);
    writer.set(IsBuiltIn, isBuiltIn);
    writer.set(CreatedAt, JsonWrite::date(createdAt, "createdAt"_L1));
    writer.set(SystemPrompt, systemPrompt);
    writer.set(Prompt, prompt);
    writer.set(Provider, provider);
    writer.set(Model, model);
    writer.set(Reasoning, reasoning);
    writer.set(Temperature, JsonWrite::number(temperature, "temperature"_L1));
    writer.set(WebSearch, webSearch);
    writer.set(CopyOutput, copyOutput);
    writer.set(InsertOutput, insertOutput);
    writer.set(OpenChat, openChat);
    writer.set(SaveFirstInput, saveFirstInput);
    writer.set(SaveFirstOutput, saveFirstOutput);
    writer.set(CollectionTable, collectionTable);
    return writer.take();
}

ActionDefinition ActionDefinition::fromJson(const QJsonObject &json, const AssetContext *)
{
    // Blank skips the work of the public constructor, such as drawing a UUID and reading the
    // clock, since every field is overwritten below.
    ActionDefinition action{Blank{}};
    action.id = JsonRead::uuid(json, "id"_L1);
    action.name = JsonRead::string(json, "name"_L1);
    action.iconName = JsonRead::string(json, "iconName"_L1);
    action.summary = JsonRead::string(json, "summary"_L1);
    action.version = JsonRead::string(json, "version"_L1);
    action.enabled = JsonRead::boolean(json, "enabled"_L1);
    action.isBuiltIn = JsonRead::boolean(json, "isBuiltIn"_L1);
    action.createdAt = JsonRead::date(json, "createdAt"_L1);
    action.systemPrompt = JsonRead::string(json, "systemPrompt"_L1);
    action.prompt = JsonRead::string(json, "prompt"_L1);
    action.provider = JsonRead::string(json, "provider"_L1);
    action.model = JsonRead::string(json, "model"_L1);
    action.reasoning = JsonRead::string(json, "reasoning"_L1);
    action.temperature = JsonRead::number(json, "temperature"_L1);
    action.webSearch = JsonRead::boolean(json, "webSearch"_L1);
    action.copyOutput = JsonRead::boolean(json, "copyOutput"_L1);
    action.insertOutput = JsonRead::boolean(json, "insertOutput"_L1);
    action.openChat = JsonRead::boolean(json, "openChat"_L1);
    action.saveFirstInput = JsonRead::boolean(json, "saveFirstInput"_L1);
    action.saveFirstOutput = JsonRead::boolean(json, "saveFirstOutput"_L1);
    action.collectionTable = JsonRead::string(json, "collectionTable"_L1);
    return action;
}

// Compares every stored field, not just the id, so two copies of one action differ as soon as one
// is edited. Text goes through canonicallyEqual() instead of QString's own comparison.
// Temperatures must match exactly, and an action whose temperature is NaN does not even equal
// itself.
bool operator==(const ActionDefinition &a, const ActionDefinition &b)
{
    using TextRules::canonicallyEqual;
    return a.id == b.id && canonicallyEqual(a.name, b.name) && canonicallyEqual(a.iconName, b.iconName)
           && canonicallyEqual(a.summary, b.summary) && canonicallyEqual(a.version, b.version)
           && a.enabled == b.enabled && a.isBuiltIn == b.isBuiltIn && a.createdAt == b.createdAt
           && canonicallyEqual(a.systemPrompt, b.systemPrompt) && canonicallyEqual(a.prompt, b.prompt)
           && canonicallyEqual(a.provider, b.provider) && canonicallyEqual(a.model, b.model)
           && canonicallyEqual(a.reasoning, b.reasoning) && a.temperature == b.temperature
           && a.webSearch == b.webSearch && a.copyOutput == b.copyOutput && a.insertOutput == b.insertOutput
           && a.openChat == b.openChat && a.saveFirstInput == b.saveFirstInput
           && a.saveFirstOutput == b.saveFirstOutput && canonicallyEqual(a.collectionTable, b.collectionTable);
}
