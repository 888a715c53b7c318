// Typing in the composer of the real application, a process of its own: whatever way the
// application ends, what was typed is in the store file another instance reads, and even a
// killed process loses at most the burst of typing it was in.
#include "model/ActionDefinition.h"
#include "model/Conversation.h"
#include "store/VeltoState.h"
#include "store/VeltoStore.h"
#include "support/StorePeer.h"
#include "support/StoreTestSupport.h"

#include <QProcess>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

const QString title = u"写作中"_s;

// The application on a store holding one conversation, driven through its standard input.
struct App
{
    QProcess process;
    QByteArray out;

    App()
    {
        VeltoState state;
        const ActionDefinition action = ActionDefinition::builtIns().constLast();
        state.actions = ActionDefinition::builtIns();
        Conversation chat(action, GenerationOptions(action));
        chat.title = title;
        chat.updatedAt = VeltoDate::now();
        state.conversations.append(chat);
        writeStoreFile(VeltoStore::defaultStoragePath(), state);
        process.start(QStringLiteral(VELTO_TEST_BIN_DIR "/app_typing_helper"), {});
    }

    ~App()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }

    bool waitFor(const QByteArray &word)
    {
        const QByteArray line = word + QByteArray("\n");
        while (!out.contains(line)) {
            if (!process.waitForReadyRead(20000))
                return false;
            out += process.readAllStandardOutput();
        }
        out.remove(0, out.indexOf(line) + line.size());
        return true;
    }

    void tell(const QString &line) { process.write((line + u'\n').toUtf8()); }

    static StorePeerView seen() { return seenByAnotherInstance(VeltoStore::defaultStoragePath(), title); }
};

} // namespace

class TestAppTyping : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedProcessLosesAtMostTheLastBurst()
    {
        App app;
        QVERIFY2(app.waitFor("ready"), app.process.readAllStandardError().constData());
        const QString first = u"第一段 “引号” & <i>"_s;
        app.tell(u"type "_s + first);
        QVERIFY(app.waitFor("typed"));
        QTRY_COMPARE_WITH_TIMEOUT(App::seen().draft, first, 10000);

        const QString second = u"，第二段"_s;
        app.tell(u"type "_s + second);
        QVERIFY(app.waitFor("typed"));
        QCOMPARE(::kill(pid_t(app.process.processId()), SIGKILL), 0);
        QVERIFY(app.process.waitForFinished(10000));
        QCOMPARE(app.process.exitStatus(), QProcess::CrashExit);
        const StorePeerView view = App::seen();
        QVERIFY2(view.found, qPrintable(view.failure));
        QVERIFY2(view.draft == first || view.draft == first + second, qPrintable(view.draft));
    }

    void typingSurvivesLeaving_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("quit command") << u"quit"_s;
        QTest::newRow("window closed") << u"close"_s;
        QTest::newRow("SIGTERM") << u"sigterm"_s;
        QTest::newRow("actions section") << u"actions"_s;
    }

    // Typing and leaving at once, before the typing could pause.
    void typingSurvivesLeaving()
    {
        QFETCH(QString, way);
        App app;
        QVERIFY2(app.waitFor("ready"), app.process.readAllStandardError().constData());
        const QString text = u"走之前打的字 “" + way + u"” & <b>"_s;
        app.tell(u"then "_s + way + u' ' + text);
        if (way == u"actions"_s) {
            QVERIFY(app.waitFor("shown"));
        } else {
            QVERIFY(app.process.waitForFinished(20000));
            QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(app.process.exitCode(), 0);
        }
        const StorePeerView view = App::seen();
        QVERIFY2(view.found, qPrintable(view.failure));
        QCOMPARE(view.draft, text);
    }
};

QTEST_GUILESS_MAIN(TestAppTyping)
#include "test_app_typing.moc"
