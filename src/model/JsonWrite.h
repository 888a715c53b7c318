#pragma once

#include "model/VeltoDate.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

struct AssetContext;

// JSON writers for the records' values. A non-finite double has no JSON form: writing one throws
// PlatformError instead of silently producing null.
namespace JsonWrite {

QJsonValue number(double value, QLatin1StringView key);
QJsonValue date(VeltoDate value, QLatin1StringView key);
QJsonValue uuid(const QUuid &value); // upper case

// Inserts an optional text only when present.
void insertIfPresent(QJsonObject &json, QLatin1StringView key, const std::optional<QString> &value);

// Each record written with its toJson(assets), in list order.
template <typename T>
QJsonArray records(const QList<T> &list, const AssetContext *assets)
{
    QJsonArray array;
    for (const T &item : list)
        array.append(item.toJson(assets));
    return array;
}

} // namespace JsonWrite
