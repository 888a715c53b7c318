#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

// The screenshot portal, on a private bus: it answers the request with the handle path and
// responds when the test says so.
class FakeScreenshotPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")

public:
    explicit FakeScreenshotPortal(QDBusConnection bus);

    QString handle;
    QVariantMap options;
    int calls = 0;

    // Sends the request's Response signal, from the portal's connection unless `from` is given.
    void respond(uint response, const QVariantMap &results, const QDBusConnection *from = nullptr);

public Q_SLOTS:
    QDBusObjectPath Screenshot(const QString &parent, const QVariantMap &requestOptions);

private:
    QDBusConnection m_bus;
};
