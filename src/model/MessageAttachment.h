#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>

struct AssetContext;

// One image attachment; all fields are fixed once made, so an id always holds the same bytes.
struct MessageAttachment
{
    // Coding keys.
    enum class Fields { id, data, name, mimeType };

    QUuid id;
    QByteArray data;  // the encoded image
    QString name;     // display name
    QString mimeType; // e.g. "image/png"

    // With a directory, the bytes go to the attachment's file (written atomically, only when no
    // file of that name exists) and "data" is left out; without one, "data" holds base64.
    // Throws PlatformError when the file cannot be written.
    QJsonObject toJson(const AssetContext *assets = nullptr) const;
    // Inline "data" wins; else the file in the directory is read (PlatformError when missing or
    // unreadable); with neither, VeltoError "缺少附件文件 <name>。". JsonRead::Error on bad JSON.
    static MessageAttachment fromJson(const QJsonObject &json, const AssetContext *assets = nullptr);
    // Writes an attachment file atomically (mode 0600, every write and the sync checked); throws
    // PlatformError "无法写入附件文件 <path>：<the system's cause>".
    static void writeFile(const QString &path, const QByteArray &data);

    friend bool operator==(const MessageAttachment &a, const MessageAttachment &b);
};
