#include "model/JsonRead.h"

#include "model/UuidText.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace {

QString describe(const QString &path, const QString &problem)
{
    if (path.isEmpty())
        return QStringLiteral("JSON 数据无效：") + problem;
    return QStringLiteral("JSON 数据无效：“") + path + QStringLiteral("” ") + problem;
}

QJsonValue required(const QJsonObject &json, QLatin1StringView key)
{
    // A missing key reads as undefined, which is distinct from an explicit null. Null passes here
    // and is turned down by the caller's type check.
    const QJsonValue value = json.value(key);
    if (value.isUndefined())
        JsonRead::fail(QString(key), QStringLiteral("缺少必需的键。"));
    return value;
}

[[noreturn]] void wrongType(QLatin1StringView key, const char16_t *expected)
{
    JsonRead::fail(QString(key), QStringLiteral("类型应为") + QString::fromUtf16(expected) + u'。');
}

// The required value under `key`, which `isType` must accept.
QJsonValue requiredOfType(const QJsonObject &json, QLatin1StringView key, bool (QJsonValue::*isType)() const,
                          const char16_t *typeName)
{
    const QJsonValue value = required(json, key);
    if (!(value.*isType)())
        wrongType(key, typeName);
    return value;
}

} // namespace

namespace JsonRead {

// The base class is initialised before the members, so describe() sees both texts before they are
// moved from.
Error::Error(QString path_, QString problem_)
    : PlatformError(describe(path_, problem_)), path(std::move(path_)), problem(std::move(problem_))
{
}

void fail(const QString &path, const QString &problem)
{
    throw Error(path, problem);
}

QJsonObject rootObject(const QByteArray &bytes)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw PlatformError(QStringLiteral("JSON 数据无效：") + parseError.errorString() + QStringLiteral("（位置 ")
                            + QString::number(parseError.offset) + QStringLiteral("）。"));
    if (!document.isObject())
        fail(QString(), QStringLiteral("类型应为对象。"));
    return document.object();
}

void rethrowWithin(const Error &error, const QString &outer)
{
    // An inner path that starts with an index is joined without a dot: "messages" and "[2].role"
    // give "messages[2].role", while "messages[2]" and "role" get the dot. An empty inner path
    // leaves just the outer one.
    QString path = outer;
    if (!error.path.isEmpty()) {
        if (!error.path.startsWith(u'['))
            path += u'.';
        path += error.path;
    }
    throw Error(path, error.problem);
}

QString string(const QJsonObject &json, QLatin1StringView key)
{
    return requiredOfType(json, key, &QJsonValue::isString, u"字符串").toString();
}

std::optional<QString> optionalString(const QJsonObject &json, QLatin1StringView key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        wrongType(key, u"字符串");
    return value.toString();
}

bool boolean(const QJsonObject &json, QLatin1StringView key)
{
    return requiredOfType(json, key, &QJsonValue::isBool, u"布尔值").toBool();
}

double number(const QJsonObject &json, QLatin1StringView key)
{
    return requiredOfType(json, key, &QJsonValue::isDouble, u"数字").toDouble();
}

QUuid uuidValue(const QJsonValue &value, const QString &path)
{
    if (!value.isString())
        fail(path, QStringLiteral("类型应为字符串。"));
    const std::optional<QUuid> parsed = UuidText::parse(value.toString());
    if (!parsed)
        fail(path, QStringLiteral("不是有效的 UUID。"));
    return *parsed;
}

QUuid uuid(const QJsonObject &json, QLatin1StringView key)
{
    return uuidValue(required(json, key), QString(key));
}

VeltoDate date(const QJsonObject &json, QLatin1StringView key)
{
    return {number(json, key)};
}

std::optional<QByteArray> optionalBase64(const QJsonObject &json, QLatin1StringView key)
{
    const std::optional<QString> text = optionalString(json, key);
    if (!text)
        return std::nullopt;
    // Padded standard alphabet only; a non-Latin-1 character becomes '?', which is rejected too.
    auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The decoder accepts input without padding, so the length is checked as well: "QQ==" decodes
    // to one byte, while "QQ" is rejected for its length of 2. An empty string passes and yields
    // present but empty data.
    if (!decoded || text->size() % 4 != 0)
        fail(QString(key), QStringLiteral("不是有效的 base64 数据。"));
    return std::move(*decoded);
}

QJsonObject object(const QJsonObject &json, QLatin1StringView key)
{
    return requiredOfType(json, key, &QJsonValue::isObject, u"对象").toObject();
}

QJsonArray array(const QJsonObject &json, QLatin1StringView key)
{
    return requiredOfType(json, key, &QJsonValue::isArray, u"数组").toArray();
}

} // namespace JsonRead
