#pragma once

#include "model/VeltoDate.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

struct AssetContext;

// An AI action: a named prompt template with its model settings and output switches.
class ActionDefinition
{
public:
    // A new action: fresh UUID, "lucide:wand-sparkles", version "1.0.0", enabled, created now,
    // prompt "{{inputText}}", "OpenAI" with its first listed model, "默认", 0.7, openChat on.
    ActionDefinition();

    QUuid id;
    QString name;
    QString iconName;
    QString summary;
    QString version;
    bool enabled = true;
    bool isBuiltIn = false;
    VeltoDate createdAt;
    QString systemPrompt;
    QString prompt;
    QString provider;
    QString model; // empty: the provider's first listed model
    QString reasoning;
    double temperature = 0.7;
    bool webSearch = false;
    bool copyOutput = false;
    bool insertOutput = false;
    bool openChat = true;
    bool saveFirstInput = false;
    bool saveFirstOutput = false;
    QString collectionTable; // empty: "默认收藏"

    // The four built-in actions ("总结要点", "翻译", "润色文案", "自由提问"), made once per process.
    static const QList<ActionDefinition> &builtIns();
    // The three sample actions ("双语摘译", "访谈摘记", "会议待办"), made once per process.
    static const QList<ActionDefinition> &samples();
    // The action list of a preview store: the built-ins with "润色文案" disabled, then the samples.
    static QList<ActionDefinition> previewCatalog();

    // System symbol name for the icon (see the symbol table); "wand.and.stars" when unknown.
    QString symbolName() const;
    // The first failed save rule as a Chinese sentence, or absent when the action may be saved.
    std::optional<QString> validationMessage() const;

    // Throws PlatformError on a non-finite temperature or date.
    QJsonObject toJson(const AssetContext *assets = nullptr) const;
    static ActionDefinition fromJson(const QJsonObject &json, const AssetContext *assets = nullptr);

    friend bool operator==(const ActionDefinition &a, const ActionDefinition &b);

private:
    struct Blank {};
    explicit ActionDefinition(Blank) {}
};
