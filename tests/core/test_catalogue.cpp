/*
 * Pins the contents of the built-in and sample actions, the defaults of new objects, the model
 * list of each provider, the validation messages, the icon mapping and the preview conversations.
 * Environment variables are the state these tests share: model names come from three of them and
 * local dates from TZ. initTestCase() sets the OpenAI variable before the catalogue is first used,
 * and the first test removes it again for the rest of the run. Later tests change variables
 * through EnvironmentGuard, which restores them at the end of the scope.
 */
#include "model/ActionDefinition.h"
#include "model/Conversation.h"
#include "model/GenerationOptions.h"
#include "model/UuidText.h"
#include "store/PreviewConversations.h"

#include <QTest>

#include <algorithm>
#include <ctime>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Sets an environment variable for one scope (unset when `value` is null).
class EnvironmentGuard
{
public:
    // The old value and whether there was one are captured by the initialisers, before set()
    // overwrites the variable. A null value unsets the variable, while an empty one sets it to an
    // empty text.
    EnvironmentGuard(const char *name, const QString &value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        set(value.isNull() ? std::optional<QByteArray>() : value.toUtf8());
    }
    // The flag tells a variable that was empty from one that did not exist, so each is restored to
    // its own state. Nested guards unwind in reverse order, which brings back the outermost value
    // last.
    ~EnvironmentGuard() { set(m_had ? std::optional<QByteArray>(m_old) : std::nullopt); }
    // A copy would restore the variable a second time, possibly after another guard had changed
    // it.
    EnvironmentGuard(const EnvironmentGuard &) = delete;
    EnvironmentGuard &operator=(const EnvironmentGuard &) = delete;

private:
    void set(const std::optional<QByteArray> &value)
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
        // The C library keeps the zone it read earlier, so it has to be told to read TZ again,
        // both when the guard sets the zone and when it restores it.
        if (qstrcmp(m_name, "TZ") == 0)
            tzset();
    }

    // Only the pointer is kept, so the name must outlive the guard; the callers pass string
    // literals.
    const char *m_name;
    QByteArray m_old;
    bool m_had;
};

// Pads the number in decimal to the twelve digits of the last UUID group: 4 gives 000000000004.
QString fixedId(int n)
{
    return u"598AD9C4-9783-4870-81AA-%1"_s.arg(n, 12, 10, QChar(u'0'));
}

QStringList names(const QList<ActionDefinition> &actions)
{
    QStringList result;
    for (const ActionDefinition &action : actions)
        result.append(action.name);
    return result;
}

// The name must be in the list, since the search result is dereferenced unchecked. The reference
// points into the list, so a list built for the call has to be stored first if the result is used
// beyond that statement.
const ActionDefinition &byName(const QList<ActionDefinition> &actions, const QString &name)
{
    return *std::find_if(actions.begin(), actions.end(), [&](const ActionDefinition &a) { return a.name == name; });
}

// The zone in force at the moment of the call decides the instant, so call this while the TZ guard
// is alive.
VeltoDate localTime(int year, int month, int day, int hour, int minute)
{
    return VeltoDate::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::LocalTime));
}

} // namespace

class TestCatalogue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test runs the slots in the order of declaration, so this one comes straight after
    // initTestCase() and still finds its variable set.
    void builtInsAreFixedAtFirstUse();
    void catalogueIdentities();
    void catalogueContents();
    void previewCatalog();
    void newActionValues();

    void models_data();
    void models();
    void modelsReadTheEnvironmentEveryCall();
    void optionsFromAction_data();
    void optionsFromAction();

    void validationMessage_data();
    void validationMessage();
    void symbolName_data();
    void symbolName();

    void previewDate_data();
    void previewDate();
    void previewConversations();
    void previewReadingConversation();
};

// The blanks around the first entry and the second entry after it show that the list is trimmed
// and that its first name wins.
void TestCatalogue::initTestCase()
{
    // Before anything touches the catalogue: the built-ins take the first model listed now.
    qputenv("VELTO_OPENAI_MODEL", " first-use-model ,gpt-4.1");
}

void TestCatalogue::builtInsAreFixedAtFirstUse()
{
    // A copy, so that it can be compared with the catalogue after the environment has changed.
    const QList<ActionDefinition> builtIns = ActionDefinition::builtIns();
    for (const ActionDefinition &action : builtIns)
        QCOMPARE(action.model, u"first-use-model"_s);
    QCOMPARE(byName(ActionDefinition::samples(), u"访谈摘记"_s).model, u"first-use-model"_s);
    // This sample belongs to the local provider, so the OpenAI variable does not affect its model.
    QCOMPARE(byName(ActionDefinition::samples(), u"双语摘译"_s).model, u"editor-default"_s);

    // It stays unset from here on. optionsFromAction() depends on that: it expects gpt-4.1-mini
    // for an empty OpenAI model but guards only the compatible variable.
    qunsetenv("VELTO_OPENAI_MODEL");
    // A new action reads the variable when it is constructed and so falls back to the default,
    // while the catalogue below keeps the model of its first use.
    QCOMPARE(ActionDefinition().model, u"gpt-4.1-mini"_s);
    QCOMPARE(ActionDefinition::builtIns(), builtIns);
    // Equal addresses show that the list is not rebuilt per call, so references into it remain
    // valid.
    QCOMPARE(&ActionDefinition::builtIns(), &ActionDefinition::builtIns());
}

void TestCatalogue::catalogueIdentities()
{
    // Each action has a number from which both its id and its date follow: 4 gives an id ending in
    // 000000000004 and the Unix time 1,700,000,004. The checks return only from the lambda when
    // they fail.
    const auto check = [](const QList<ActionDefinition> &actions, const QList<int> &ns, bool builtIn) {
        QCOMPARE(actions.size(), ns.size());
        for (qsizetype i = 0; i < actions.size(); ++i) {
            const int n = ns[i];
            QCOMPARE(UuidText::format(actions[i].id), fixedId(n));
            QCOMPARE(actions[i].createdAt.unixSeconds(), 1'700'000'000.0 + n);
            QCOMPARE(actions[i].isBuiltIn, builtIn);
        }
    };
    // The numbers fall along the list, so it runs from the newest action to the oldest.
    check(ActionDefinition::builtIns(), {4, 3, 2, 1}, true);
    // Number 5 belongs to neither list; the preview catalogue uses its time for an action it
    // moves.
    check(ActionDefinition::samples(), {8, 7, 6}, false);
    QCOMPARE(UuidText::format(ActionDefinition::builtIns().at(0).id), u"598AD9C4-9783-4870-81AA-000000000004"_s);
    // The same instant counted from the start of 2001 in UTC, which lies 978,307,200 seconds after
    // the Unix epoch: 1,700,000,004 - 978,307,200 = 721,692,804.
    QCOMPARE(ActionDefinition::builtIns().at(0).createdAt.secondsSinceReferenceDate, 721'692'804.0);

    QCOMPARE(names(ActionDefinition::builtIns()), (QStringList{u"总结要点"_s, u"翻译"_s, u"润色文案"_s, u"自由提问"_s}));
    QCOMPARE(names(ActionDefinition::samples()), (QStringList{u"双语摘译"_s, u"访谈摘记"_s, u"会议待办"_s}));
}

void TestCatalogue::catalogueContents()
{
    for (const ActionDefinition &action : ActionDefinition::builtIns()) {
        QCOMPARE(action.prompt, u"{{inputText}}"_s);
        QCOMPARE(action.provider, u"OpenAI"_s);
        QCOMPARE(action.reasoning, u"默认"_s);
        QCOMPARE(action.temperature, 0.7);
        QVERIFY(action.enabled && action.openChat);
        QVERIFY(!action.webSearch && !action.copyOutput && !action.insertOutput && !action.saveFirstInput
                && !action.saveFirstOutput);
        QCOMPARE(action.version, u"1.0.0"_s);
        // An empty optional means that the action passes validation.
        QVERIFY(!action.validationMessage());
    }
    const ActionDefinition &translate = ActionDefinition::builtIns().at(1);
    QCOMPARE(translate.systemPrompt, u"翻译为 {{tagetLanguage}}，保留原文的语气、专有名词和数字。"_s);
    QCOMPARE(translate.iconName, u"lucide:languages"_s);
    // The free question carries no system prompt.
    QCOMPARE(ActionDefinition::builtIns().at(3).systemPrompt, QString());

    const ActionDefinition &bilingual = ActionDefinition::samples().at(0);
    QCOMPARE(bilingual.systemPrompt, u"你是一名双语编辑。保留原文的语气、专有名词和数字。\n译文使用 {{tagetLanguage}}。"_s);
    QCOMPARE(bilingual.prompt, u"先摘录以下文本的要点，再给出译文。\n\n{{inputText}}"_s);
    QCOMPARE(bilingual.version, u"1.2.0"_s);
    QCOMPARE(bilingual.temperature, 0.4);
    QCOMPARE(bilingual.provider, u"本地兼容服务"_s);
    QCOMPARE(bilingual.reasoning, u"中"_s);
    QVERIFY(bilingual.copyOutput && bilingual.saveFirstOutput && !bilingual.saveFirstInput);
    QCOMPARE(bilingual.collectionTable, u"双语摘录"_s);
    QVERIFY(ActionDefinition::samples().at(1).enabled);
    QVERIFY(!ActionDefinition::samples().at(2).enabled);
}

void TestCatalogue::previewCatalog()
{
    QList<ActionDefinition> catalog = ActionDefinition::previewCatalog();
    // Sorting by date, newest first, makes the expected order below independent of the order in
    // which the catalogue is returned.
    std::stable_sort(catalog.begin(), catalog.end(),
                     [](const ActionDefinition &a, const ActionDefinition &b) { return a.createdAt > b.createdAt; });
    QCOMPARE(names(catalog), (QStringList{u"双语摘译"_s, u"访谈摘记"_s, u"会议待办"_s, u"润色文案"_s, u"总结要点"_s,
                                          u"翻译"_s, u"自由提问"_s}));

    // Only its date and its enabled flag differ from the built-in. The id keeps number 2, but the
    // time ending in 5 puts it between sample 6 and built-in 4; with its own time it would come
    // after built-in 3.
    const ActionDefinition &polish = byName(catalog, u"润色文案"_s);
    QVERIFY(!polish.enabled);
    QCOMPARE(polish.createdAt.unixSeconds(), 1'700'000'005.0);
    QCOMPARE(UuidText::format(polish.id), fixedId(2));
    // The preview changes a copy: the shared built-in has to stay enabled.
    QVERIFY(byName(ActionDefinition::builtIns(), u"润色文案"_s).enabled);
    for (const QString &other : {u"总结要点"_s, u"翻译"_s, u"自由提问"_s})
        QCOMPARE(byName(catalog, other), byName(ActionDefinition::builtIns(), other));
}

void TestCatalogue::newActionValues()
{
    // A name outside the default list shows that both the action and the options take their model
    // from the variable.
    const EnvironmentGuard env("VELTO_OPENAI_MODEL", u"custom-model"_s);
    // Taken before construction, so that the creation time can be bracketed without knowing it.
    // The conversation further down is checked against the same lower bound.
    const VeltoDate before = VeltoDate::now();
    const ActionDefinition action;
    QVERIFY(action.createdAt >= before && action.createdAt <= VeltoDate::now());
    QVERIFY(!action.id.isNull());
    // Each new action gets an id of its own.
    QVERIFY(action.id != ActionDefinition().id);
    QCOMPARE(action.name, QString());
    QCOMPARE(action.iconName, u"lucide:wand-sparkles"_s);
    QCOMPARE(action.version, u"1.0.0"_s);
    QVERIFY(action.enabled && !action.isBuiltIn && action.openChat);
    QCOMPARE(action.prompt, u"{{inputText}}"_s);
    QCOMPARE(action.provider, u"OpenAI"_s);
    QCOMPARE(action.model, u"custom-model"_s);
    QCOMPARE(action.reasoning, u"默认"_s);
    QCOMPARE(action.temperature, 0.7);
    QVERIFY(!action.webSearch && !action.copyOutput && !action.insertOutput && !action.saveFirstInput
            && !action.saveFirstOutput);
    QCOMPARE(action.collectionTable, QString());

    // Options made without an action start with the same provider, model, reasoning and
    // temperature as a new action.
    const GenerationOptions options;
    QCOMPARE(options.provider, u"OpenAI"_s);
    QCOMPARE(options.model, u"custom-model"_s);
    QCOMPARE(options.reasoning, u"默认"_s);
    QCOMPARE(options.temperature, 0.7);
    QVERIFY(!options.webSearch);

    const Conversation conversation{action, options};
    QCOMPARE(conversation.title, u"新会话"_s);
    QVERIFY(!conversation.previewSummary && !conversation.saved && conversation.messages.isEmpty());
    QCOMPARE(conversation.draft, MessageDraft());
    QVERIFY(conversation.updatedAt >= before);
}

void TestCatalogue::models_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("openai");     // VELTO_OPENAI_MODEL (null: unset)
    QTest::addColumn<QString>("compatible"); // VELTO_COMPATIBLE_MODEL
    QTest::addColumn<QString>("local");      // VELTO_LOCAL_MODEL
    QTest::addColumn<QStringList>("expected");

    const QStringList openaiDefaults{u"gpt-4.1-mini"_s, u"gpt-4.1"_s, u"o4-mini"_s};
    QTest::newRow("openai defaults") << u"OpenAI"_s << QString() << QString() << QString() << openaiDefaults;
    // The text splits into my-model, a blank, gpt-4.1 and my-model. The blank entry is dropped and
    // the repeated name is kept; then the defaults not yet listed follow, so gpt-4.1 is not added
    // again.
    QTest::newRow("openai override")
        << u"OpenAI"_s << u" my-model \t, \n ,gpt-4.1,my-model"_s << QString() << QString()
        << QStringList{u"my-model"_s, u"gpt-4.1"_s, u"my-model"_s, u"gpt-4.1-mini"_s, u"o4-mini"_s};
    QTest::newRow("empty variable") << u"OpenAI"_s << u""_s << QString() << QString() << openaiDefaults;
    // Nothing is left after trimming, so the result is the same as with the variable unset.
    QTest::newRow("only commas") << u"OpenAI"_s << u",, ,"_s << QString() << QString() << openaiDefaults;
    QTest::newRow("lower-case provider") << u"openai"_s << u"x"_s << u"y"_s << QString()
                                         << QStringList{u"x"_s} + openaiDefaults;
    // A provider that is not recognised gets the OpenAI list, and the variables of the other two
    // providers have no influence on it.
    QTest::newRow("unknown provider") << u"Claude"_s << QString() << u"y"_s << u"z"_s << openaiDefaults;
    QTest::newRow("empty provider") << QString() << QString() << QString() << QString() << openaiDefaults;
    // Provider names are compared exactly: one trailing blank is enough to lose the compatible
    // list and its variable.
    QTest::newRow("compatible with trailing blank") << u"兼容 API "_s << QString() << u"y"_s << QString()
                                                    << openaiDefaults;
    // The OpenAI variable is set here to show that it does not reach another provider's list.
    QTest::newRow("compatible defaults") << u"兼容 API"_s << u"x"_s << QString() << QString()
                                         << QStringList{u"default"_s};
    // The built-in name is already in the variable, so it is not appended a second time.
    QTest::newRow("compatible override") << u"兼容 API"_s << u"x"_s << u"qwen, default"_s << QString()
                                         << QStringList{u"qwen"_s, u"default"_s};
    QTest::newRow("local defaults") << u"本地兼容服务"_s << QString() << u"y"_s << QString()
                                    << QStringList{u"editor-default"_s};
    QTest::newRow("local override") << u"本地兼容服务"_s << QString() << QString() << u"llama3"_s
                                    << QStringList{u"llama3"_s, u"editor-default"_s};
}

void TestCatalogue::models()
{
    QFETCH(QString, provider);
    QFETCH(QString, openai);
    QFETCH(QString, compatible);
    QFETCH(QString, local);
    QFETCH(QStringList, expected);
    // All three variables are guarded in every row, the unused ones by unsetting them, so that
    // values from the surrounding shell cannot change the result.
    const EnvironmentGuard a("VELTO_OPENAI_MODEL", openai);
    const EnvironmentGuard b("VELTO_COMPATIBLE_MODEL", compatible);
    const EnvironmentGuard c("VELTO_LOCAL_MODEL", local);
    QCOMPARE(GenerationOptions::models(provider), expected);
}

void TestCatalogue::modelsReadTheEnvironmentEveryCall()
{
    const EnvironmentGuard unset("VELTO_LOCAL_MODEL", QString());
    QCOMPARE(GenerationOptions::models(u"本地兼容服务"_s), QStringList{u"editor-default"_s});
    {
        // The same call gives a new list inside this block and the old one after it, which would
        // fail if the first result were cached.
        const EnvironmentGuard set("VELTO_LOCAL_MODEL", u"a,b"_s);
        QCOMPARE(GenerationOptions::models(u"本地兼容服务"_s), (QStringList{u"a"_s, u"b"_s, u"editor-default"_s}));
    }
    QCOMPARE(GenerationOptions::models(u"本地兼容服务"_s), QStringList{u"editor-default"_s});
}

void TestCatalogue::optionsFromAction_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("compatibleVariable");
    QTest::addColumn<QString>("expected");
    // An action without a model takes the first entry of its provider's list, so a variable set
    // for that provider comes before the default.
    QTest::newRow("empty model, compatible") << u"兼容 API"_s << QString() << QString() << u"default"_s;
    QTest::newRow("empty model, compatible override") << u"兼容 API"_s << QString() << u"qwen,x"_s << u"qwen"_s;
    QTest::newRow("empty model, local") << u"本地兼容服务"_s << QString() << QString() << u"editor-default"_s;
    QTest::newRow("empty model, openai") << u"OpenAI"_s << QString() << u"qwen"_s << u"gpt-4.1-mini"_s;
    // Only an empty model is replaced. Blanks are kept as they are, unlike in the environment
    // lists, where they are trimmed away.
    QTest::newRow("blank model kept") << u"兼容 API"_s << u"  "_s << QString() << u"  "_s;
    QTest::newRow("model kept") << u"OpenAI"_s << u"o3"_s << QString() << u"o3"_s;
}

void TestCatalogue::optionsFromAction()
{
    QFETCH(QString, provider);
    QFETCH(QString, model);
    QFETCH(QString, compatibleVariable);
    QFETCH(QString, expected);
    const EnvironmentGuard env("VELTO_COMPATIBLE_MODEL", compatibleVariable);
    ActionDefinition action;
    action.provider = provider;
    action.model = model;
    // These three values differ from the defaults of new options, so a field that was not taken
    // over would be noticed.
    action.reasoning = u"高"_s;
    action.temperature = 1.3;
    action.webSearch = true;
    const GenerationOptions options(action);
    QCOMPARE(options.provider, provider);
    QCOMPARE(options.model, expected);
    QCOMPARE(options.reasoning, u"高"_s);
    QCOMPARE(options.temperature, 1.3);
    QVERIFY(options.webSearch);
}

void TestCatalogue::validationMessage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<double>("temperature");
    QTest::addColumn<QString>("expected"); // null: passes

    const QString nameMessage = u"请输入指令名称。"_s;
    const QString summaryMessage = u"一句话简述最多可写 60 个字。"_s;
    const QString temperatureMessage = u"请输入 0 到 2 之间的温度。"_s;
    // Three emoji of two UTF-16 units each and two joiners make 8 units but a single visible
    // character. Sixty of them are 480 units and still pass, so the limit counts visible
    // characters and not units.
    const QString family = u"\U0001F468\u200D\U0001F469\u200D\U0001F467"_s;
    const double nan = std::numeric_limits<double>::quiet_NaN();

    QTest::newRow("valid") << u"翻译"_s << u"简述"_s << 0.7 << QString();
    // All three fields are invalid here, which fixes the order of the checks: the name is reported
    // first, and a later row puts the summary before the temperature.
    QTest::newRow("blank name first") << u" \n\t"_s << u"字"_s.repeated(61) << nan << nameMessage;
    QTest::newRow("empty name") << QString() << QString() << 1.0 << nameMessage;
    QTest::newRow("60 characters") << u"名"_s << u"字"_s.repeated(60) << 1.0 << QString();
    QTest::newRow("61 characters") << u"名"_s << u"字"_s.repeated(61) << 1.0 << summaryMessage;
    QTest::newRow("60 emoji clusters") << u"名"_s << family.repeated(60) << 1.0 << QString();
    QTest::newRow("61 emoji clusters") << u"名"_s << family.repeated(61) << 1.0 << summaryMessage;
    QTest::newRow("summary before temperature") << u"名"_s << u"字"_s.repeated(61) << 3.0 << summaryMessage;
    QTest::newRow("temperature 0") << u"名"_s << QString() << 0.0 << QString();
    // Negative zero compares equal to zero and therefore lies inside the range.
    QTest::newRow("temperature -0") << u"名"_s << QString() << -0.0 << QString();
    QTest::newRow("temperature 2") << u"名"_s << QString() << 2.0 << QString();
    QTest::newRow("temperature 2.0001") << u"名"_s << QString() << 2.0001 << temperatureMessage;
    QTest::newRow("temperature -0.1") << u"名"_s << QString() << -0.1 << temperatureMessage;
    // Each ordered comparison with NaN is false, so a check that only asked whether the value is
    // below 0 or above 2 would let it through.
    QTest::newRow("temperature NaN") << u"名"_s << QString() << nan << temperatureMessage;
    QTest::newRow("temperature inf") << u"名"_s << QString() << std::numeric_limits<double>::infinity()
                                     << temperatureMessage;
}

void TestCatalogue::validationMessage()
{
    QFETCH(QString, name);
    QFETCH(QString, summary);
    QFETCH(double, temperature);
    QFETCH(QString, expected);
    ActionDefinition action;
    action.name = name;
    action.summary = summary;
    action.temperature = temperature;
    // A null expectation stands for an action that passes, which the method reports as an empty
    // optional and not as an empty text.
    QCOMPARE(action.validationMessage(), expected.isNull() ? std::optional<QString>() : expected);
}

void TestCatalogue::symbolName_data()
{
    QTest::addColumn<QString>("iconName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("languages") << u"lucide:languages"_s << u"character.bubble"_s;
    // Three different list glyphs share one symbol.
    QTest::newRow("list-collapse") << u"lucide:list-collapse"_s << u"list.bullet"_s;
    QTest::newRow("list-checks") << u"lucide:list-checks"_s << u"list.bullet"_s;
    QTest::newRow("list") << u"lucide:list"_s << u"list.bullet"_s;
    QTest::newRow("feather") << u"lucide:feather"_s << u"pencil"_s;
    // Case does not matter for the lucide names, neither in the prefix nor in the glyph.
    QTest::newRow("feather in capitals") << u"LUCIDE:FEATHER"_s << u"pencil"_s;
    QTest::newRow("message-circle") << u"lucide:message-circle"_s << u"bubble.left"_s;
    QTest::newRow("notebook-pen") << u"lucide:notebook-pen"_s << u"note.text"_s;
    QTest::newRow("clipboard-list") << u"lucide:clipboard-list"_s << u"checklist"_s;
    QTest::newRow("wand-sparkles") << u"lucide:wand-sparkles"_s << u"wand.and.stars"_s;
    // Everything after the prefix is returned as written, without consulting the table.
    QTest::newRow("system symbol keeps case") << u"sf:Doc.Text.MagnifyingGlass"_s << u"Doc.Text.MagnifyingGlass"_s;
    // This prefix, by contrast, is matched with its case, so the capitals lead to the fallback
    // symbol.
    QTest::newRow("system symbol prefix in capitals") << u"SF:star"_s << u"wand.and.stars"_s;
    // The remainder is returned even when nothing is left, so the result is empty and not the
    // fallback.
    QTest::newRow("bare prefix") << u"sf:"_s << QString();
    QTest::newRow("other lucide glyph") << u"lucide:house"_s << u"wand.and.stars"_s;
    QTest::newRow("other icon set") << u"mdi:home"_s << u"wand.and.stars"_s;
    QTest::newRow("empty") << QString() << u"wand.and.stars"_s;
}

void TestCatalogue::symbolName()
{
    QFETCH(QString, iconName);
    QFETCH(QString, expected);
    ActionDefinition action;
    action.iconName = iconName;
    QCOMPARE(action.symbolName(), expected);
}

void TestCatalogue::previewDate_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QDateTime>("utc");
    // The preview moment is 10:48 local time on 6 December: at UTC+8 that is 02:48 UTC, and in New
    // York, five hours behind UTC in winter, 15:48 UTC.
    QTest::newRow("Shanghai") << u"Asia/Shanghai"_s << QDateTime(QDate(2026, 12, 6), QTime(2, 48), Qt::UTC);
    QTest::newRow("New York") << u"America/New_York"_s << QDateTime(QDate(2026, 12, 6), QTime(15, 48), Qt::UTC);
}

void TestCatalogue::previewDate()
{
    QFETCH(QString, zone);
    QFETCH(QDateTime, utc);
    // Must be in place before the first date is computed, because the calls below resolve local
    // time with the current zone.
    const EnvironmentGuard tz("TZ", zone);
    QCOMPARE(PreviewConversations::previewDate().toDateTime(), utc);

    // Sample dates follow the same zone: 10:42 that day, and 2025-12-19 at midnight.
    const QList<Conversation> samples = PreviewConversations::previewConversations();
    // Six minutes before 10:48 gives the 10:42 of the first sample.
    QCOMPARE(samples.at(0).updatedAt.toDateTime(), utc.addSecs(-6 * 60));
    QCOMPARE(samples.at(4).updatedAt, localTime(2025, 12, 19, 0, 0));
}

void TestCatalogue::previewConversations()
{
    // A fixed zone makes the day offsets below independent of the machine; no clock change falls
    // between these dates in Shanghai.
    const EnvironmentGuard tz("TZ", u"Asia/Shanghai"_s);
    const QList<Conversation> first = PreviewConversations::previewConversations();
    // Not const, because its ids are overwritten further down for the comparison.
    QList<Conversation> second = PreviewConversations::previewConversations();
    QCOMPARE(first.size(), 5);

    QStringList titles;
    for (const Conversation &c : first)
        titles.append(c.title);
    QCOMPARE(titles, (QStringList{u"独立书店的读者访谈"_s, u"产品更新邮件"_s, u"展览手册的英文简介"_s,
                                  u"周会中的待办事项"_s, u"春季书单推荐语"_s}));

    const QStringList actions{u"总结要点"_s, u"润色文案"_s, u"翻译"_s, u"总结要点"_s, u"自由提问"_s};
    const VeltoDate day = localTime(2026, 12, 6, 0, 0);
    // Seconds from midnight of the preview day: 38,520 is 10:42, 33,480 is 9:18, and the negative
    // values are midnight one day and three days earlier. The fifth conversation has a calendar
    // date of its own, checked in previewDate(), so the loop must not index this array with 4.
    const double offsets[] = {38'520, 33'480, -86'400, -259'200};
    for (qsizetype i = 0; i < first.size(); ++i) {
        const Conversation &c = first[i];
        const ActionDefinition &action = byName(ActionDefinition::builtIns(), actions[i]);
        QCOMPARE(c.actionSnapshot, action); // the enabled built-in, not the preview catalogue's copy
        QCOMPARE(c.options, GenerationOptions(action));
        QCOMPARE(c.saved, i == 0);
        QCOMPARE(c.draft, MessageDraft());
        QVERIFY(c.previewSummary);
        // With a preview summary present, summary() returns that text.
        QCOMPARE(c.summary(), *c.previewSummary);
        if (i < 4)
            QCOMPARE(c.updatedAt, day.addingSeconds(offsets[i]));
        QCOMPARE(c.messages.size(), 2);
        QCOMPARE(c.messages[0].role, MessageRole::user);
        QCOMPARE(c.messages[1].role, MessageRole::assistant);
        for (const ConversationMessage &m : c.messages) {
            QCOMPARE(m.createdAt, c.updatedAt);
            QVERIFY(m.attachments.isEmpty() && !m.quote && !m.bookmarked && !m.interrupted);
            // Only the question of the first conversation names a source; its answer and the other
            // conversations have none.
            QCOMPARE(m.source, (i == 0 && m.role == MessageRole::user) ? std::optional<QString>(u"Notion"_s)
                                                                       : std::nullopt);
        }

        // Fresh UUIDs on every call, equal contents otherwise.
        QVERIFY(c.id != second[i].id);
        QVERIFY(c.messages[0].id != second[i].messages[0].id);
        QVERIFY(c.messages[0].id != c.messages[1].id);
        // With the conversation's and the messages' ids made equal, comparing the whole objects
        // proves that the ids were the only difference between the two calls.
        second[i].id = c.id;
        for (qsizetype m = 0; m < c.messages.size(); ++m)
            second[i].messages[m].id = c.messages[m].id;
        QCOMPARE(second[i], c);
    }

    const QString answer = first[0].messages[1].text;
    // The two blanks before the line break are significant: in Markdown they force a new line
    // inside the list item, so they must not be trimmed.
    QVERIFY(answer.startsWith(u"## 读者如何在书店发现下一本书\n\n1. **入口的推荐架承接了短暂停留**  \n   午休"_s));
    QVERIFY(answer.endsWith(u"\n\n> “我来是想碰到一本没打算买的书。”  \n> 读者访谈"_s));
    QCOMPARE(first[1].messages[1].text,
             u"主题：本周的产品更新\n\n你好，我们已更新了会话搜索和指令筛选。你现在可以更快找到保存的笔记。"_s);
}

void TestCatalogue::previewReadingConversation()
{
    const Conversation reading = PreviewConversations::previewReadingConversation();
    // Copied out of the temporary list, which is gone after this statement. The reading
    // conversation shares its title, summary, date and action but has messages of its own, so the
    // two are compared field by field.
    const Conversation sample = PreviewConversations::previewConversations().constFirst();
    QCOMPARE(reading.title, sample.title);
    QCOMPARE(reading.previewSummary, sample.previewSummary);
    QCOMPARE(reading.updatedAt, sample.updatedAt);
    QVERIFY(reading.saved);
    QCOMPARE(reading.actionSnapshot, sample.actionSnapshot);

    const VeltoDate t = reading.updatedAt;
    const MessageRole roles[] = {MessageRole::user, MessageRole::assistant, MessageRole::user, MessageRole::assistant};
    // Seconds relative to the conversation's date: the messages spread over two minutes and the
    // last one falls exactly on that date, whereas in the short samples each message carries the
    // conversation's date itself.
    const double offsets[] = {-120, -90, -30, 0};
    // Checked before the loop, which indexes exactly four messages.
    QCOMPARE(reading.messages.size(), 4);
    for (qsizetype i = 0; i < 4; ++i) {
        const ConversationMessage &m = reading.messages[i];
        QCOMPARE(m.role, roles[i]);
        QCOMPARE(m.createdAt, t.addingSeconds(offsets[i]));
        QCOMPARE(m.source, i == 0 ? std::optional<QString>(u"Notion"_s) : std::nullopt);
        QVERIFY(m.attachments.isEmpty() && !m.quote && !m.bookmarked && !m.interrupted);
    }
    // The headings are bold paragraphs with a written number here, not the items of a Markdown
    // list as in the short sample.
    QVERIFY(reading.messages[1].text.contains(u"\n\n**01   入口的推荐架承接了短暂停留**\n午休"_s));
    QVERIFY(reading.messages[1].text.contains(u"\n\n**02   手写荐书卡给了读者浏览的线索**\n几位"_s));
    QVERIFY(reading.messages[0].text.endsWith(u"有人说：\n“我来是想碰到一本没打算买的书。”"_s));
    QCOMPARE(reading.messages[3].text,
             u"### 先从门口的一张桌子开始\n每周轮换三到五本书。每本书配一张手写卡，写下店员推荐它的具体理由。"_s);
}

// Runs with a core application only, so the test needs no display.
QTEST_GUILESS_MAIN(TestCatalogue)
#include "test_catalogue.moc"
