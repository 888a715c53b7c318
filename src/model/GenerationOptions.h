#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

class ActionDefinition;
struct AssetContext;

// The settings a conversation runs with.
class GenerationOptions
{
public:
    // "OpenAI", its first listed model, "默认", 0.7, no web search.
    GenerationOptions();
    // Copies the action's settings; an empty model becomes the provider's first listed model.
    explicit GenerationOptions(const ActionDefinition &action);

    QString provider;
    QString model;
    QString reasoning;
    double temperature = 0.7;
    bool webSearch = false;

    // The provider's models: the entries of its environment variable (VELTO_OPENAI_MODEL,
    // VELTO_COMPATIBLE_MODEL or VELTO_LOCAL_MODEL, read at every call), then the defaults not
    // already listed. Never empty. The provider is compared exactly.
    static QStringList models(const QString &provider);

    // Throws PlatformError on a non-finite temperature.
    QJsonObject toJson(const AssetContext *assets = nullptr) const;
    static GenerationOptions fromJson(const QJsonObject &json, const AssetContext *assets = nullptr);

    friend bool operator==(const GenerationOptions &a, const GenerationOptions &b);

private:
    struct Blank {};
    explicit GenerationOptions(Blank) {}
};
