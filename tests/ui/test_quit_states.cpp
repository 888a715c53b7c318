// Every way of quitting ends the real process promptly, whatever the window is doing, and keeps
// the answer on disk, interrupted, with the text that had arrived.
#include "model/Conversation.h"
#include "store/VeltoStore.h"
#include "support/ChatEndToEnd.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScriptedStream.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {


LoopbackHttpServer::Response answer(const QString &server)
{
    if (server == u"silent"_s)
        return LoopbackHttpServer::Response::silent();
    if (server == u"refused"_s)
        return LoopbackHttpServer::Response(500).header("Content-Type", "application/json").write("{}");
    LoopbackHttpServer::Response response(200);
    response.header("Content-Type", "text/event-stream").chunked().write(ChatEndToEnd::sseEvent(u"部分回答"_s));
    if (server == u"cut"_s)
        return response.abortAtEnd();
    return response.stallAtEnd();
}

// A quit ends the process within this.
constexpr int quitLimitMs = 3000;

// The speech-dispatcher serving the runtime directory, by its pid file, while it runs (a process
// that has ended but is not reaped counts as ended); 0 otherwise.
pid_t speechServer(const QString &runtime)
{
    QFile file(runtime + u"/speech-dispatcher/pid/speech-dispatcher.pid"_s);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const pid_t pid = pid_t(file.readAll().trimmed().toLong());
    if (pid <= 0 || ::kill(pid, 0) != 0)
        return 0;
    QFile command(u"/proc/%1/cmdline"_s.arg(pid));
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!command.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray status = stat.readAll();
    const qsizetype close = status.lastIndexOf(')');
    if (close < 0 || status.mid(close + 2, 1) == "Z")
        return 0;
    return command.readAll().contains(QFile::encodeName(runtime)) ? pid : 0;
}

QString privateDirectory(const QTemporaryDir &dir)
{
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir.path();
}

// Starts the application in the state, quits it the given way and returns its output; the run
// fails when the process outlives the quit by quitLimitMs.
QByteArray quitApp(const QString &state, const QString &way, const QString &data, const QString &runtime,
                   LoopbackHttpServer &provider)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"VELTO_LOCAL_BASE_URL"_s, provider.url(u"/v1"_s).toString());
    env.insert(u"XDG_DATA_HOME"_s, data);
    // A speech service the application starts belongs to this run alone.
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(VELTO_TEST_BIN_DIR "/quit_state_helper"), {state, way});
    if (!app.waitForStarted())
        return "not started";
    QByteArray out;
    QElapsedTimer starting;
    starting.start();
    // The provider answers from this process's event loop.
    while (!out.contains("ready\n") && app.state() == QProcess::Running && starting.elapsed() < 40000) {
        QTest::qWait(20);
        out += app.readAllStandardOutput();
    }
    if (!out.contains("ready\n") || !provider.waitForRequests(1))
        return "never ready: " + out;

    QElapsedTimer quitting;
    quitting.start();
    if (way == u"signal"_s)
        ::kill(pid_t(app.processId()), SIGTERM);
    else
        app.write("go\n");
    while (app.state() != QProcess::NotRunning && quitting.elapsed() < quitLimitMs)
        QTest::qWait(10);
    if (app.state() != QProcess::NotRunning)
        return "still running " + QByteArray::number(quitting.elapsed()) + " ms after the quit";
    out += app.readAllStandardOutput();
    if (app.exitStatus() != QProcess::NormalExit || app.exitCode() != 0)
        return "exit code " + QByteArray::number(app.exitCode());
    return out;
}

} // namespace

class TestQuitStates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quitEndsTheProcess_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("kept");

        const QString partial = u"部分回答"_s;
        struct State
        {
            const char *name;
            const char *server;
            QString kept;
        };
        const State states[] = {
            {"streaming", "stall", partial},   {"waiting", "silent", QString()}, {"ended", "cut", partial},
            {"ended", "refused", QString()},   {"menu", "stall", partial},       {"alert", "stall", partial},
            {"speaking", "stall", partial},    {"speaking again", "stall", partial},
        };
        for (const State &state : states) {
            for (const char *way : {"ctrl-q", "signal", "close"}) {
                QTest::addRow("%s (%s), %s", state.name, state.server, way)
                    << QString::fromLatin1(state.name) << QString::fromLatin1(state.server)
                    << QString::fromLatin1(way) << state.kept;
            }
        }
        QTest::newRow("streaming (stall), close button") << u"streaming"_s << u"stall"_s << u"button"_s << partial;
    }

    void quitEndsTheProcess()
    {
        QFETCH(QString, state);
        QFETCH(QString, server);
        QFETCH(QString, way);
        QFETCH(QString, kept);

        LoopbackHttpServer provider;
        provider.route(u"/v1/chat/completions"_s, answer(server));
        QTemporaryDir data;
        QTemporaryDir runtime;
        const QByteArray out = quitApp(state, way, data.path(), privateDirectory(runtime), provider);
        QCOMPARE(out, QByteArray("ready\nquitting\n"));
        // The speech service that reading aloud started is gone with the application.
        QCOMPARE(speechServer(runtime.path()), pid_t(0));

        VeltoStore disk(data.path() + u"/Velto/workspace.json"_s, std::make_shared<ScriptedStream>(), {});
        const QList<Conversation> conversations = disk.conversations();
        QCOMPARE(conversations.size(), 1);
        const ConversationMessage last = conversations.first().messages.constLast();
        QCOMPARE(last.role, MessageRole::assistant);
        QCOMPARE(last.text, kept);
        QVERIFY(last.interrupted);
    }

    // A speech service that was running before the application started is not its to end.
    void speechServiceRunningBeforeStays()
    {
        QTemporaryDir runtime;
        const QString directory = privateDirectory(runtime);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_RUNTIME_DIR"_s, directory);
        QProcess service;
        service.setProcessEnvironment(env);
        // It puts itself in the background and stays without clients.
        service.start(u"speech-dispatcher"_s, {u"--spawn"_s, u"--communication-method"_s, u"unix_socket"_s,
                                               u"--socket-path"_s, directory + u"/speech-dispatcher/speechd.sock"_s,
                                               u"--timeout"_s, u"0"_s});
        if (!service.waitForStarted())
            QSKIP("speech-dispatcher is not installed");
        QVERIFY(service.waitForFinished(20000));
        QTRY_VERIFY_WITH_TIMEOUT(speechServer(directory) != 0, 20000);
        const pid_t before = speechServer(directory);
        const auto stopService = qScopeGuard([before] { ::kill(before, SIGKILL); });

        LoopbackHttpServer provider;
        provider.route(u"/v1/chat/completions"_s, answer(u"stall"_s));
        QTemporaryDir data;
        const QByteArray out = quitApp(u"speaking"_s, u"ctrl-q"_s, data.path(), directory, provider);
        QCOMPARE(out, QByteArray("ready\nquitting\n"));
        QCOMPARE(speechServer(directory), before);
    }
};

QTEST_GUILESS_MAIN(TestQuitStates)
#include "test_quit_states.moc"
