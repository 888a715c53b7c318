#pragma once

#include "model/PlatformError.h"
#include "model/VeltoDate.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

struct AssetContext;

// Strict typed JSON readers: a missing required key, a wrong JSON type, an unparsable UUID or
// undecodable base64 throws JsonRead::Error. An optional key that is missing or null reads as
// absent; any other type still throws.
namespace JsonRead {

// A failed read; the description names where in the document it failed, e.g.
// "JSON 数据无效：“messages[2].role” 不是已知的角色（应为 user 或 assistant）。"
class Error : public PlatformError
{
public:
    Error(QString path, QString problem);

    QString path;    // "conversations[3].messages[0].role"; empty for the document itself
    QString problem; // what is wrong there
};

[[noreturn]] void fail(const QString &path, const QString &problem);

// The root object of a whole document: a syntax error throws PlatformError naming the problem and
// where it was found; a root of another type throws Error.
QJsonObject rootObject(const QByteArray &bytes);
// Rethrows `error` as found inside `outer` (a key or "key[index]").
[[noreturn]] void rethrowWithin(const Error &error, const QString &outer);

QString string(const QJsonObject &json, QLatin1StringView key);
std::optional<QString> optionalString(const QJsonObject &json, QLatin1StringView key);
bool boolean(const QJsonObject &json, QLatin1StringView key);
double number(const QJsonObject &json, QLatin1StringView key);
QUuid uuid(const QJsonObject &json, QLatin1StringView key);
VeltoDate date(const QJsonObject &json, QLatin1StringView key);
std::optional<QByteArray> optionalBase64(const QJsonObject &json, QLatin1StringView key);
QJsonObject object(const QJsonObject &json, QLatin1StringView key);
QJsonArray array(const QJsonObject &json, QLatin1StringView key);

// Strict parse of a UUID value (for callers reading one outside a record).
QUuid uuidValue(const QJsonValue &value, const QString &path);

// A nested record under `key`, read with T::fromJson.
template <typename T>
T record(const QJsonObject &json, QLatin1StringView key, const AssetContext *assets)
{
    const QJsonObject inner = object(json, key);
    try {
        return T::fromJson(inner, assets);
    } catch (const Error &error) {
        rethrowWithin(error, QString(key));
    }
}

// Every element of `array`, each an object read with T::fromJson. `name` is used in errors.
template <typename T>
QList<T> records(const QJsonArray &array, const AssetContext *assets, QLatin1StringView name = {})
{
    QList<T> result;
    result.reserve(array.size());
    for (qsizetype i = 0, n = array.size(); i < n; ++i) {
        const QJsonValue element = array.at(i);
        const auto where = [&]() -> QString { return QString(name) + u'[' + QString::number(i) + u']'; };
        if (!element.isObject())
            fail(where(), QStringLiteral("类型应为对象。"));
        try {
            result.append(T::fromJson(element.toObject(), assets));
        } catch (const Error &error) {
            rethrowWithin(error, where());
        }
    }
    return result;
}

// The list of records under `key`.
template <typename T>
QList<T> list(const QJsonObject &json, QLatin1StringView key, const AssetContext *assets)
{
    return records<T>(array(json, key), assets, key);
}

} // namespace JsonRead
