/*
 * Stores an attachment either inline, as base64 in its JSON, or as a separate file located through
 * the asset context by its id. toJson() picks the form by whether a context is given, and
 * fromJson() accepts both. File failures are reported as PlatformError with the path in the text.
 */
#include "model/MessageAttachment.h"

#include "model/VeltoError.h"
#include "model/AssetContext.h"
#include "model/AtomicFile.h"
#include "model/JsonObjectTemplate.h"
#include "model/JsonRead.h"
#include "model/JsonWrite.h"
#include "model/PlatformError.h"
#include "model/TextRules.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace {

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // Copies of a QByteArray share their buffer, so equal pointers and sizes settle the common
    // case without comparing a whole image.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

void writeFileOnce(const QString &path, const QByteArray &data)
{
    // An existing file is taken to hold the same bytes, because an id keeps its data for good.
    // Changing the data under the same id would leave the old file in place.
    if (QFileInfo::exists(path))
        return;
    MessageAttachment::writeFile(path, data);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(u"无法读取附件文件 "_s + path + u"："_s + file.errorString());
    QByteArray data = file.readAll();
    // readAll() returns whatever it got and has no error result of its own, so a read that broke
    // off shows only in error().
    if (file.error() != QFileDevice::NoError)
        throw PlatformError(u"无法读取附件文件 "_s + path + u"："_s + file.errorString());
    return data;
}

} // namespace

QJsonObject MessageAttachment::toJson(const AssetContext *assets) const
{
    enum { Id, Name, MimeType };
    static const JsonObjectTemplate shape{"id"_L1, "name"_L1, "mimeType"_L1};
    JsonObjectTemplate::Writer writer(shape);
    writer.set(Id, JsonWrite::uuid(id));
    writer.set(Name, name);
    writer.set(MimeType, mimeType);
    QJsonObject json = writer.take();
    // With a context whose writeFiles is off, the bytes are neither written nor put into the JSON,
    // so reading it back needs the file to exist already.
    if (assets) {
        if (assets->writeFiles)
            writeFileOnce(assets->filePath(id), data);
    } else
        json.insert("data"_L1, QString::fromLatin1(data.toBase64()));
    return json;
}

void MessageAttachment::writeFile(const QString &path, const QByteArray &data)
{
    try {
        AtomicFile::write(path, {data}, 0600);
    } catch (const PlatformError &error) {
        throw PlatformError(u"无法写入附件文件 "_s + path + u"："_s + error.description);
    }
}

MessageAttachment MessageAttachment::fromJson(const QJsonObject &json, const AssetContext *assets)
{
    MessageAttachment attachment;
    attachment.id = JsonRead::uuid(json, "id"_L1);
    attachment.name = JsonRead::string(json, "name"_L1);
    attachment.mimeType = JsonRead::string(json, "mimeType"_L1);
    if (std::optional<QByteArray> inline_ = JsonRead::optionalBase64(json, "data"_L1))
        attachment.data = std::move(*inline_);
    else if (assets)
        attachment.data = readFile(assets->filePath(attachment.id));
    else
        throw VeltoError(u"缺少附件文件 "_s + attachment.name + u"。"_s);
    return attachment;
}

bool operator==(const MessageAttachment &a, const MessageAttachment &b)
{
    return a.id == b.id && sameBytes(a.data, b.data) && TextRules::canonicallyEqual(a.name, b.name)
           && TextRules::canonicallyEqual(a.mimeType, b.mimeType);
}
