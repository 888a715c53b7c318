/*
 * Converts record values to JSON values; dates go through number(), so a non-finite date throws
 * just as a plain number does.
 */
#include "model/JsonWrite.h"

#include "model/PlatformError.h"
#include "model/UuidText.h"

#include <cmath>

namespace JsonWrite {

QJsonValue number(double value, QLatin1StringView key)
{
    if (!std::isfinite(value))
        throw PlatformError(QStringLiteral("无法写入 JSON：“") + QString(key)
                            + QStringLiteral("” 的数值不是有限数，JSON 无法表示。"));
    return value;
}

QJsonValue date(VeltoDate value, QLatin1StringView key)
{
    return number(value.secondsSinceReferenceDate, key);
}

QJsonValue uuid(const QUuid &value)
{
    return UuidText::format(value);
}

void insertIfPresent(QJsonObject &json, QLatin1StringView key, const std::optional<QString> &value)
{
    // A present but empty text is still written, which keeps it distinct from an absent one.
    if (value)
        json.insert(key, *value);
}

} // namespace JsonWrite
