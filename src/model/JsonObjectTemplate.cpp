/*
 * Builds a null-filled prototype object and records where each key landed in it.
 */
#include "model/JsonObjectTemplate.h"

JsonObjectTemplate::JsonObjectTemplate(std::initializer_list<QLatin1StringView> keys)
{
    for (QLatin1StringView key : keys)
        m_prototype.insert(key, QJsonValue::Null);
    // Positions are final only once all keys are in, because QJsonObject keeps them sorted:
    // "text", "attachments" gives positions 1 and 0.
    for (QLatin1StringView key : keys) {
        qsizetype position = 0;
        for (auto it = m_prototype.constBegin(); it != m_prototype.constEnd() && it.key() != key; ++it)
            ++position;
        m_positions.append(position);
    }
}
