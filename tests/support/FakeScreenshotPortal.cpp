/*
 * Answers a Screenshot call with a request handle built from the caller's bus name and token;
 * respond then emits Response on the latest handle, so the call has to come first.
 */
#include "support/FakeScreenshotPortal.h"

#include <QDBusMessage>

using namespace Qt::StringLiterals;

FakeScreenshotPortal::FakeScreenshotPortal(QDBusConnection bus) : m_bus(std::move(bus)) {}

void FakeScreenshotPortal::respond(uint response, const QVariantMap &results, const QDBusConnection *from)
{
    QDBusMessage signal = QDBusMessage::createSignal(handle, u"org.freedesktop.portal.Request"_s, u"Response"_s);
    signal << response << results;
    (from ? *from : m_bus).send(signal);
}

QDBusObjectPath FakeScreenshotPortal::Screenshot(const QString &, const QVariantMap &requestOptions)
{
    ++calls;
    options = requestOptions;
    // Caller ":1.42" with token "t1" gets a path ending in "1_42/t1".
    QString sender = message().service().mid(1);
    sender.replace(u'.', u'_');
    handle = u"/org/freedesktop/portal/desktop/request/"_s + sender + u'/'
        + requestOptions.value(u"handle_token"_s).toString();
    return QDBusObjectPath(handle);
}
