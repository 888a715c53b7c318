/*
 * Checks how SystemSpeaker chooses an engine and a voice language, then speaks once through the
 * real engine. The two choices are functions of their arguments alone and are tested from tables
 * without any speech service. The last test accepts either speech or a reported problem, since the
 * result depends on the machine.
 */
#include "ui/SystemSpeaker.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestSpeaker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void engines_data();
    void engines();
    void locales_data();
    void locales();
    void realEngineSpeaksOrSaysWhy();
};

void TestSpeaker::engines_data()
{
    QTest::addColumn<QStringList>("engines");
    QTest::addColumn<QString>("chosen");
    // speechd wins although it is listed second; with no engines the answer is an empty name, not
    // an error.
    QTest::newRow("speech-dispatcher first") << QStringList{u"flite"_s, u"speechd"_s} << u"speechd"_s;
    QTest::newRow("only another") << QStringList{u"flite"_s} << u"flite"_s;
    QTest::newRow("none") << QStringList{} << QString();
}

void TestSpeaker::engines()
{
    QFETCH(QStringList, engines);
    QFETCH(QString, chosen);
    QCOMPARE(SystemSpeaker::preferredEngine(engines), chosen);
}

void TestSpeaker::locales_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QLocale>("current");
    QTest::addColumn<QList<QLocale>>("available");
    QTest::addColumn<QLocale>("chosen");

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QLocale german(QLocale::German, QLocale::Germany);
    // Chinese is neither the current voice nor the first one available, so it can only be chosen
    // because of the text.
    QTest::newRow("chinese text, english voice") << u"你好，世界"_s << english << QList<QLocale>{german, chinese, english} << chinese;
    QTest::newRow("chinese text, chinese voice") << u"你好"_s << chinese << QList<QLocale>{english, chinese} << chinese;
    // Without a matching voice the current one stays, rather than the first in the list.
    QTest::newRow("chinese text, no chinese voice") << u"你好"_s << english << QList<QLocale>{english, german} << english;
    // The text starts with Latin letters, so looking at the first character would not be enough.
    QTest::newRow("mixed text counts as chinese") << u"Qt 的信号与槽"_s << english << QList<QLocale>{english, chinese} << chinese;
    // German is missing from the available voices and is still returned: text without Chinese
    // leaves the current voice alone.
    QTest::newRow("english text keeps the default") << u"Hello there"_s << german << QList<QLocale>{english, chinese} << german;
}

void TestSpeaker::locales()
{
    QFETCH(QString, text);
    QFETCH(QLocale, current);
    QFETCH(QList<QLocale>, available);
    QFETCH(QLocale, chosen);
    QCOMPARE(SystemSpeaker::localeFor(text, current, available), chosen);
}

void TestSpeaker::realEngineSpeaksOrSaysWhy()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the speech service's client library reads its voice list too slowly under AddressSanitizer");
#endif
    // Headless there is usually no speech service or audio device: then the user is told why instead
    // of hearing nothing. Either way the caller never waits for the engine.
    SystemSpeaker speaker;
    QStringList problems;
    // Set before say(), so a problem reported during that call is recorded too.
    speaker.onProblem = [&](const QString &problem) { problems.append(problem); };
    QElapsedTimer timer;
    timer.start();
    speaker.say(u"你好"_s);
    // Only say() itself is timed; waiting for the engine's answer happens below in the event loop.
    QVERIFY(timer.elapsed() < 200);
    QTRY_VERIFY_WITH_TIMEOUT(speaker.isSpeaking() || !problems.isEmpty(), 20000);
    speaker.stop();
    // No events are processed after stop(), so the state has to change within the call.
    QVERIFY(!speaker.isSpeaking());
    if (!problems.isEmpty())
        QVERIFY(problems.first().startsWith(u"无法朗读"_s) || problems.first() == SystemSpeaker::noEngineMessage());
}

QTEST_MAIN(TestSpeaker)
#include "test_speaker.moc"
