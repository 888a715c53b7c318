#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <initializer_list>

// The fixed keys of one kind of JSON object. Copying a prototype that holds the keys and setting
// the values in place is much cheaper than inserting the keys one by one.
class JsonObjectTemplate
{
public:
    // The keys in slot order: slot i is keys[i].
    JsonObjectTemplate(std::initializer_list<QLatin1StringView> keys);

    // A new object with every key of the template; each slot must be set once.
    class Writer
    {
    public:
        explicit Writer(const JsonObjectTemplate &shape)
            : m_shape(shape), m_object(shape.m_prototype), m_begin(m_object.begin())
        {
        }

        void set(int slot, const QJsonValue &value) { m_begin[m_shape.m_positions[slot]] = value; }

        // The finished object (keys outside the template may be inserted afterwards).
        QJsonObject take() { return std::move(m_object); }

    private:
        const JsonObjectTemplate &m_shape;
        QJsonObject m_object;
        QJsonObject::iterator m_begin;
    };

private:
    QJsonObject m_prototype;
    QList<qsizetype> m_positions; // slot -> position in the prototype's key order
};
