#include "support/FakeSettingsPortal.h"
#include "ui/Appearance.h"
#include "ui/VeltoUI.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestKitAppearance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void followsThePortal();

private:
    QProcess m_bus;
    FakeSettingsPortal m_portal;
};

void TestKitAppearance::initTestCase()
{
    // The daemon stays in the foreground so that m_bus remains its parent and can kill it later.
    // It prints its address to standard output, where readLine picks it up.
    m_bus.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
    if (!m_bus.waitForStarted(5000))
        QSKIP("dbus-daemon is not available");
    QVERIFY(m_bus.waitForReadyRead(5000));
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    // Qt opens its shared session connection at first use and then keeps it, so the address must
    // be in place before Appearance asks for the bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    // A separately named connection makes the fake portal its own peer on the bus.
    QDBusConnection portalBus = QDBusConnection::connectToBus(QString::fromUtf8(address), u"portal"_s);
    QVERIFY(portalBus.isConnected());
    m_portal.scheme = 1; // prefers dark
    // The object is registered before the service name, so whoever sees the name can already call
    // it. Exporting the signals makes a plain Q_EMIT travel over the bus.
    QVERIFY(portalBus.registerObject(u"/org/freedesktop/portal/desktop"_s, &m_portal,
                                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    QVERIFY(portalBus.registerService(u"org.freedesktop.portal.Desktop"_s));
}

void TestKitAppearance::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(u"portal"_s);
    m_bus.kill();
    m_bus.waitForFinished();
}

void TestKitAppearance::followsThePortal()
{
    // The palette of the offscreen platform is light; the portal's preference wins over it.
    QCOMPARE(QApplication::palette().color(QPalette::Window).lightness() >= 128, true);
    QSignalSpy changed(Appearance::instance(), &Appearance::changed);
    QTRY_COMPARE(Appearance::current(), Appearance::Dark);
    QCOMPARE(VeltoUI::paper().resolve(nullptr), VeltoUI::paper().dark);

    auto announce = [&](uint scheme) { m_portal.announce(scheme); };
    changed.clear();
    announce(2); // prefers light
    QTRY_COMPARE(Appearance::current(), Appearance::Light);
    QCOMPARE(changed.size(), 1);

    announce(1);
    QTRY_COMPARE(Appearance::current(), Appearance::Dark);
    // Other settings are not the colour scheme.
    Q_EMIT m_portal.SettingChanged(u"org.freedesktop.appearance"_s, u"accent-color"_s, QDBusVariant(2u));
    QTest::qWait(100);
    QCOMPARE(Appearance::current(), Appearance::Dark);

    // No preference: the palette decides.
    announce(0);
    QTRY_COMPARE(Appearance::current(), Appearance::Light);

    // A forced appearance wins over the portal, and following the system again takes the portal's.
    announce(1);
    QTRY_COMPARE(Appearance::current(), Appearance::Dark);
    Appearance::force(Appearance::Light);
    QCOMPARE(Appearance::current(), Appearance::Light);
    Appearance::force(std::nullopt);
    QCOMPARE(Appearance::current(), Appearance::Dark);
}

QTEST_MAIN(TestKitAppearance)
#include "test_kit_appearance.moc"
