/*
 * Starts a helper process, sends it the same termination signal twice and checks that it leaves
 * through its regular quit path, judged by exit status, exit code and exact output.
 */
#include <QProcess>
#include <QTest>

#include <csignal>

class TestQuitSignals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signalQuitsNormally_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void signalQuitsNormally()
    {
        QFETCH(int, signal);
        QProcess process;
        process.start(QStringLiteral(VELTO_TEST_BIN_DIR "/quit_signal_helper"), {});
        QVERIFY(process.waitForStarted());
        QByteArray out;
        // A signal sent before "ready" could arrive too early to be handled. Output may come in
        // parts, so it is collected until the line is complete.
        while (!out.contains("ready\n")) {
            QVERIFY2(process.waitForReadyRead(10000), "helper never got ready");
            out += process.readAllStandardOutput();
        }
        // Two signals in a row: the second must not kill the process while it quits.
        QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
        QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
        QVERIFY(process.waitForFinished(10000));
        out += process.readAllStandardOutput();
        // A process killed by a signal would report CrashExit.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        // Two signals, yet only one "quitting" line.
        QCOMPARE(out, QByteArray("ready\nquitting\n"));
    }
};

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "test_quit_signals.moc"
