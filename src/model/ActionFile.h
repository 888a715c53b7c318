#pragma once

#include "model/ActionDefinition.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <functional>

// The content of an action file: one action with the name and version of the format.
//
// Exported files are indented JSON with the keys sorted at both levels and "/" written as is.
// Importing checks, in this order: the file is a regular file of at most maximumSize bytes
// (the read itself is bounded), it decodes, its format and version are these, and the action
// passes validation. Failures throw PlatformError (file system), JsonRead::Error (decoding) or
// ActionFileError.
class ActionFile
{
public:
    static constexpr QLatin1StringView formatName{"velto.action"};
    static constexpr int currentSchemaVersion = 1;
    static constexpr qint64 maximumSize = 2'000'000;

    explicit ActionFile(ActionDefinition action)
        : format(formatName), schemaVersion(currentSchemaVersion), action(std::move(action)) {}

    QString format;
    qint64 schemaVersion;
    ActionDefinition action;

    // Throws PlatformError on a non-finite temperature or date.
    QJsonObject toJson() const;
    // Requires "format", "schemaVersion" (an integer) and "action" with all its keys; other keys
    // are ignored. Format and version are not checked here.
    static ActionFile fromJson(const QJsonObject &json);

    // The file's bytes for an action.
    static QByteArray encode(const ActionDefinition &action);
    // Parses and decodes bytes; throws JsonRead::Error.
    static ActionFile decode(const QByteArray &bytes);

    // The name proposed when exporting: the action's name with every "/" made "-", then ".json".
    static QString proposedFileName(const QString &actionName);

    // Writes the action's file to path atomically: an existing file is replaced in one step, or
    // left as it was when the write fails.
    static void write(const QString &path, const ActionDefinition &action);

    // Reads at most maximumSize bytes of a regular file, opening it once; throws PlatformError
    // when it cannot be opened or is no regular file, ActionFileError::tooLarge() when it holds more.
    static QByteArray readBounded(const QString &path);

    // Reads and checks the file at path; returns its action unchanged.
    static ActionDefinition importAction(const QString &path);

    // What an imported action is stored as: a fresh id, created now, not built in, every other
    // field as in the file.
    static ActionDefinition importedCopy(const ActionDefinition &action);

    // Test hook: called after every read of readBounded() with the bytes it returned.
    static void setReadHookForTesting(std::function<void(qint64 bytes)> hook);
};
