#include "support/FakeSettingsPortal.h"

using namespace Qt::StringLiterals;

void FakeSettingsPortal::announce(uint value)
{
    scheme = value;
    Q_EMIT SettingChanged(u"org.freedesktop.appearance"_s, u"color-scheme"_s, QDBusVariant(value));
}

QDBusVariant FakeSettingsPortal::Read(const QString &group, const QString &key)
{
    if (group == u"org.freedesktop.appearance"_s && key == u"color-scheme"_s)
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
}
