/*
 * Carries a conversation's settings and converts them to and from JSON. The default constructor,
 * and the one taking an action without a model, get the model name from models(), so their result
 * can depend on the process environment. fromJson() bypasses that lookup and takes each value from
 * the JSON. Equality treats canonically equivalent texts as the same.
 */
#include "model/GenerationOptions.h"

#include "model/ActionDefinition.h"
#include "model/JsonObjectTemplate.h"
#include "model/JsonRead.h"
#include "model/JsonWrite.h"
#include "model/TextRules.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

GenerationOptions::GenerationOptions()
    : provider(u"OpenAI"_s), model(models(u"OpenAI"_s).constFirst()), reasoning(u"默认"_s)
{
}

GenerationOptions::GenerationOptions(const ActionDefinition &action)
    : provider(action.provider), model(action.model), reasoning(action.reasoning),
      temperature(action.temperature), webSearch(action.webSearch)
{
    // Only a truly empty model is replaced; one made of blanks is kept as it is.
    if (model.isEmpty())
        model = models(provider).constFirst();
}

QStringList GenerationOptions::models(const QString &provider)
{
    const char *variable = "VELTO_OPENAI_MODEL";
    QStringList defaults{u"gpt-4.1-mini"_s, u"gpt-4.1"_s, u"o4-mini"_s};
    if (provider == u"兼容 API"_s) {
        variable = "VELTO_COMPATIBLE_MODEL";
        defaults = {u"default"_s};
    } else if (provider == u"本地兼容服务"_s) {
        variable = "VELTO_LOCAL_MODEL";
        defaults = {u"editor-default"_s};
    }

    QStringList result;
    const QString value = qEnvironmentVariable(variable);
    for (const QStringView piece : QStringView(value).split(u',', Qt::SkipEmptyParts)) {
        const QStringView trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            result.append(trimmed.toString());
    }
    // Only the entries from the variable are compared, since the defaults already differ from one
    // another. With VELTO_OPENAI_MODEL set to "gpt-4.1, ,x" the result is gpt-4.1, x,
    // gpt-4.1-mini, o4-mini.
    const qsizetype listed = result.size();
    for (const QString &model : std::as_const(defaults)) {
        const auto first = result.cbegin();
        const auto same = [&](const QString &entry) { return TextRules::canonicallyEqual(entry, model); };
        if (std::none_of(first, first + listed, same))
            result.append(model);
    }
    return result;
}

QJsonObject GenerationOptions::toJson(const AssetContext *) const
{
    // The enumerators index the keys of the shape, so both lists must keep the same order.
    enum { Provider, Model, Reasoning, Temperature, WebSearch };
    static const JsonObjectTemplate shape{"provider"_L1, "model"_L1, "reasoning"_L1, "temperature"_L1,
                                          "webSearch"_L1};
    JsonObjectTemplate::Writer writer(shape);
    writer.set(Provider, provider);
    writer.set(Model, model);
    writer.set(Reasoning, reasoning);
    writer.set(Temperature, JsonWrite::number(temperature, "temperature"_L1));
    writer.set(WebSearch, webSearch);
    return writer.take();
}

GenerationOptions GenerationOptions::fromJson(const QJsonObject &json, const AssetContext *)
{
    // Blank skips the model lookup of the default constructor. All five keys are required: a
    // missing one throws rather than falling back to a default.
    GenerationOptions options{Blank{}};
    options.provider = JsonRead::string(json, "provider"_L1);
    options.model = JsonRead::string(json, "model"_L1);
    options.reasoning = JsonRead::string(json, "reasoning"_L1);
    options.temperature = JsonRead::number(json, "temperature"_L1);
    options.webSearch = JsonRead::boolean(json, "webSearch"_L1);
    return options;
}

bool operator==(const GenerationOptions &a, const GenerationOptions &b)
{
    return TextRules::canonicallyEqual(a.provider, b.provider) && TextRules::canonicallyEqual(a.model, b.model)
           && TextRules::canonicallyEqual(a.reasoning, b.reasoning) && a.temperature == b.temperature
           && a.webSearch == b.webSearch;
}
