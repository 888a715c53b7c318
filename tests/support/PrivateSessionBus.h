#pragma once

#include <QProcess>
#include <QString>
#include <QTest>

// A session bus of the test's own: a dbus-daemon child process, stopped with the object.
class PrivateSessionBus
{
public:
    PrivateSessionBus() = default;
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;
    ~PrivateSessionBus() { stop(); }

    // Starts the daemon and reads its address; fails the current test when it cannot.
    void start()
    {
        m_process.start(QStringLiteral("dbus-daemon"),
                        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QVERIFY2(m_process.waitForStarted(5000), "dbus-daemon is needed for the portal tests");
        QVERIFY(m_process.waitForReadyRead(5000));
        m_address = QString::fromUtf8(m_process.readLine().trimmed());
        QVERIFY(!m_address.isEmpty());
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }

    QString address() const { return m_address; }

private:
    QProcess m_process;
    QString m_address;
};
