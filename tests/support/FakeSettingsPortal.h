#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QString>

// The desktop portal's settings interface, for registering on a private session bus: it answers
// the colour scheme it holds and announces changes as the portal does.
class FakeSettingsPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    uint scheme = 0; // 0 no preference, 1 prefers dark, 2 prefers light

    // Sets the colour scheme and sends its SettingChanged signal.
    void announce(uint value);

public Q_SLOTS:
    // As the portal does: the value wrapped in one more variant.
    QDBusVariant Read(const QString &group, const QString &key);

Q_SIGNALS:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};
