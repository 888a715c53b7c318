/*
 * Drives ScreenCapture from start() to its delivered result, first against shell scripts that
 * stand in for the screenshot tools, then against a fake portal on a private session bus. Tool
 * tests write a script, run a capture and read back what the script logged; portal tests start a
 * capture, wait for the fake to count the call and then answer it by hand. The tests share one
 * temporary directory and build on each other: pictures written for toolResults() are copied by
 * later scripts, and portalCapture() sets up the fake and the client connection that the portal
 * tests after it reuse.
 */
#include "ui/ScreenCapture.h"
#include "support/FakeScreenshotPortal.h"
#include "support/PrivateSessionBus.h"
#include "support/TestPictures.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

using TestPictures::isPng;
using TestPictures::pictureBytes;

} // namespace

// Qt Test runs these slots in the order they are declared. A new portal test belongs after
// portalCapture() and before withoutPortalOnTheBusToolsAreUsed(), which takes the portal down.
class TestScreenCapture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void picturesBecomePng();
    void regions_data();
    void regions();
    void toolsAreFoundOnlyInTheirDirectories();
    void toolResults_data();
    void toolResults();
    void oneCaptureAtATime();
    void toolThatCannotStart();
    void noToolAtAll();
    void grimTakesSlurpsRegion();
    void portalCapture();
    void portalCancelled();
    void portalIgnoresOtherSenders();
    void portalRefusesFilesThatAreNotLocal();
    void withoutPortalOnTheBusToolsAreUsed();

private:
    // A tool script named `name` in the test tool directory, running `body` with $out as the last argument.
    void writeTool(const QString &name, const QString &body);
    ScreenCapture::Result run(ScreenCapture &capture);
    // No connection is ever opened under this name, so Qt returns a disconnected one. Captures
    // given it cannot reach a portal and have to use the tools.
    QDBusConnection noBus() const { return QDBusConnection(u"velto-no-bus"_s); }

    // Holds the scripts, their log, the sample pictures and the marker files of all tests, so a
    // file one test leaves behind is visible to the next.
    QTemporaryDir m_dir;
    QString m_tools;
    PrivateSessionBus m_bus;
    // Null until portalCapture() creates it and again after the last test resets it.
    std::unique_ptr<FakeScreenshotPortal> m_portal;
};

void TestScreenCapture::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_tools = m_dir.filePath(u"tools"_s);
    QVERIFY(QDir().mkpath(m_tools));

    m_bus.start();
}

void TestScreenCapture::cleanupTestCase()
{
    // The fake goes before its connection, and the connections go before the bus they talk to. The
    // last test may already have closed "portal"; disconnecting a name that is no longer known
    // does nothing.
    m_portal.reset();
    QDBusConnection::disconnectFromBus(u"portal"_s);
    QDBusConnection::disconnectFromBus(u"client"_s);
    QDBusConnection::disconnectFromBus(u"intruder"_s);
    m_bus.stop();
}

void TestScreenCapture::writeTool(const QString &name, const QString &body)
{
    QFile file(QDir(m_tools).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The empty loop leaves the last argument in $out. The script then overwrites the log with its
    // own path and its arguments, one per line, so "maim -s /x/Velto-1.png" gives three lines.
    // Logging comes before the body, so the log is there even when the body fails or never
    // returns.
    const QString script = u"#!/bin/sh\nfor out; do :; done\nlog=\""_s + m_dir.filePath(u"log"_s)
        + u"\"\nprintf '%s\\n' \"$0\" \"$@\" > \"$log\"\n"_s + body + u'\n';
    file.write(script.toUtf8());
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Starts a capture and spins the event loop until its callback has fired. It suits only captures
// that finish by themselves; the portal tests have to answer in between and so call start()
// directly.
ScreenCapture::Result TestScreenCapture::run(ScreenCapture &capture)
{
    std::optional<ScreenCapture::Result> result;
    // Still false while start() is on the stack, which lets the callback detect a delivery that
    // comes too early.
    bool returned = false;
    const bool started = capture.start([&](ScreenCapture::Result r) {
        // Never delivered from inside start().
        [&] { QVERIFY(returned); }();
        result = std::move(r);
    });
    returned = true;
    // QVERIFY expands to a plain return on failure, which does not compile in a function with a
    // return value; the lambda gives it a void function to leave.
    [&] { QVERIFY(started); }();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000); }();
    // After a timeout the caller gets a Failed result to compare instead of an access to an empty
    // optional.
    return result.value_or(ScreenCapture::Result{ScreenCapture::Result::Failed, {}, u"no result"_s});
}

void TestScreenCapture::picturesBecomePng()
{
    // A picture that is already PNG must come back byte for byte, not encoded again.
    const QByteArray png = pictureBytes("PNG");
    QCOMPARE(ScreenCapture::toPng(png).value_or(QByteArray()), png);

    const std::optional<QByteArray> fromJpeg = ScreenCapture::toPng(pictureBytes("JPEG"));
    QVERIFY(fromJpeg);
    QVERIFY(isPng(*fromJpeg));
    QCOMPARE(QImage::fromData(*fromJpeg).size(), QSize(6, 4));

    // Unusable input gives no value rather than empty bytes. The halved PNG still begins with a
    // correct signature, so looking at the first bytes alone would not reject it.
    QVERIFY(!ScreenCapture::toPng(QByteArray()));
    QVERIFY(!ScreenCapture::toPng("not a picture at all"));
    QVERIFY(!ScreenCapture::toPng(png.left(png.size() / 2)));
}

void TestScreenCapture::regions_data()
{
    QTest::addColumn<QString>("region");
    QTest::addColumn<bool>("valid");
    // The accepted form is "x,y WxH". The origin may be negative, as for a monitor to the left of
    // the main one.
    QTest::newRow("plain") << u"10,20 300x200"_s << true;
    QTest::newRow("negative origin") << u"-1920,0 640x480"_s << true;
    // This row and the next begin with a valid region, so they pass only if the whole string is
    // matched, line breaks included.
    QTest::newRow("trailing text") << u"10,20 300x200; rm -rf ~"_s << false;
    QTest::newRow("trailing line") << u"10,20 300x200\n0,0 1x1"_s << false;
    QTest::newRow("option") << u"--help"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestScreenCapture::regions()
{
    QFETCH(QString, region);
    QFETCH(bool, valid);
    QCOMPARE(ScreenCapture::validRegion(region), valid);
}

void TestScreenCapture::toolsAreFoundOnlyInTheirDirectories()
{
    QTemporaryDir other;
    QVERIFY(other.isValid());
    ScreenCapture capture;
    // The directory is empty, so nothing may be found, even on a machine that has one of the tools
    // installed elsewhere.
    capture.setToolDirectories({other.path()});
    capture.setWayland(false);
    QVERIFY(!capture.availableTool());

    capture.setToolDirectories({m_tools});
    // Both X11 tools are present and maim must win. The directories were set before the scripts
    // existed, so the lookup has to read the disk when asked.
    writeTool(u"scrot"_s, u"exit 0"_s);
    writeTool(u"maim"_s, u"exit 0"_s);
    QCOMPARE(capture.availableTool().value_or(ScreenCapture::Tool{}).name, u"maim"_s);

    // On Wayland grim needs slurp for the region.
    capture.setWayland(true);
    writeTool(u"grim"_s, u"exit 0"_s);
    // maim and scrot are still in the directory here, so this also checks that they are no
    // fallback for an incomplete grim and slurp pair on Wayland.
    QVERIFY(!capture.availableTool());
    writeTool(u"slurp"_s, u"echo 0,0 1x1"_s);
    QCOMPARE(capture.availableTool().value_or(ScreenCapture::Tool{}).name, u"grim"_s);
    // Later tests use the same directory and must find only the scripts they write themselves.
    for (const QString &name : {u"scrot"_s, u"maim"_s, u"grim"_s, u"slurp"_s})
        QFile::remove(QDir(m_tools).filePath(name));
}

void TestScreenCapture::toolResults_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("png");

    // Both pictures stay in the shared directory. picture.png is copied again by the grim test and
    // by the last test, so neither passes without this function having run.
    QFile::remove(m_dir.filePath(u"picture.jpg"_s));
    QFile jpeg(m_dir.filePath(u"picture.jpg"_s));
    jpeg.open(QIODevice::WriteOnly);
    jpeg.write(pictureBytes("JPEG"));
    jpeg.close();
    QFile png(m_dir.filePath(u"picture.png"_s));
    png.open(QIODevice::WriteOnly);
    png.write(pictureBytes("PNG"));
    png.close();

    QTest::newRow("png written") << u"cp \""_s + png.fileName() + u"\" \"$out\""_s << int(ScreenCapture::Result::Captured) << true;
    // The output name ends in .png while the bytes are JPEG, so the conversion has to go by the
    // content.
    QTest::newRow("jpeg written") << u"cp \""_s + jpeg.fileName() + u"\" \"$out\""_s << int(ScreenCapture::Result::Captured) << true;
    QTest::newRow("cancelled") << u"exit 1"_s << int(ScreenCapture::Result::Cancelled) << false;
    // A tool that exits with 0 but leaves no usable picture counts as cancelled, the same as a
    // non-zero exit; this and the next two rows cover a missing, an empty and an unreadable file.
    QTest::newRow("nothing written") << u"exit 0"_s << int(ScreenCapture::Result::Cancelled) << false;
    QTest::newRow("empty file") << u": > \"$out\""_s << int(ScreenCapture::Result::Cancelled) << false;
    QTest::newRow("not a picture") << u"echo garbage > \"$out\""_s << int(ScreenCapture::Result::Cancelled) << false;
    // The exit code outweighs the file: a good picture followed by exit 2 is still not a capture.
    QTest::newRow("file then failure") << u"cp \""_s + png.fileName() + u"\" \"$out\"; exit 2"_s << int(ScreenCapture::Result::Cancelled) << false;
}

void TestScreenCapture::toolResults()
{
    QFETCH(QString, body);
    QFETCH(int, outcome);
    QFETCH(bool, png);

    writeTool(u"maim"_s, body);
    ScreenCapture capture;
    capture.setBus(noBus());
    capture.setToolDirectories({m_tools});
    capture.setWayland(false);
    const ScreenCapture::Result result = run(capture);
    QCOMPARE(int(result.outcome), outcome);
    // Checked for the cancelled rows too, where the result must not carry a picture.
    QCOMPARE(isPng(result.png), png);
    if (png)
        QCOMPARE(QImage::fromData(result.png).size(), QSize(6, 4));
    QVERIFY(!capture.isRunning());

    // Run with an argument list, into a private directory that is gone afterwards.
    QFile log(m_dir.filePath(u"log"_s));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // The lines are the script's path, "-s" and the output path. A fourth would mean an extra
    // argument or a path that was split.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(1), u"-s"_s);
    const QFileInfo output(lines.at(2));
    QVERIFY(output.fileName().startsWith(u"Velto-"_s));
    QVERIFY(output.fileName().endsWith(u".png"_s));
    QVERIFY(!output.dir().exists());
    QFile::remove(QDir(m_tools).filePath(u"maim"_s));
}

void TestScreenCapture::oneCaptureAtATime()
{
    // The body records the permissions of the output directory, then exec turns the shell into
    // sleep. Ending the process therefore ends the sleep itself and leaves no child running.
    writeTool(u"maim"_s, u"ls -ld \"$(dirname \"$out\")\" > \""_s + m_dir.filePath(u"mode"_s) + u"\"; exec sleep 30"_s);
    ScreenCapture capture;
    capture.setBus(noBus());
    capture.setToolDirectories({m_tools});
    capture.setWayland(false);
    int completions = 0;
    QVERIFY(capture.start([&](ScreenCapture::Result) { ++completions; }));
    // The second request is refused while the first runs, and its callback must not be called
    // either, which the count at the end covers.
    QVERIFY(!capture.start([&](ScreenCapture::Result) { ++completions; }));
    // A new QFileInfo is built on each try, so the size is not a cached one. Once this file has
    // content the log is complete as well, because the script writes it first.
    QTRY_VERIFY(QFileInfo(m_dir.filePath(u"mode"_s)).size() > 0);
    QFile mode(m_dir.filePath(u"mode"_s));
    QVERIFY(mode.open(QIODevice::ReadOnly));
    QVERIFY(mode.readAll().startsWith("drwx------"));

    QFile log(m_dir.filePath(u"log"_s));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Index 2 is the output path, after the script's path and "-s".
    const QString output = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts).value(2);
    QVERIFY(QFileInfo(output).dir().exists());

    // Stopping (as on quit) ends the tool and removes its directory, without a completion.
    capture.stop();
    QVERIFY(!capture.isRunning());
    QVERIFY(!QFileInfo(output).dir().exists());
    // Runs the event loop so that a late exit notice from the ended process would still reach the
    // callback and be counted.
    QTest::qWait(100);
    QCOMPARE(completions, 0);
    QFile::remove(QDir(m_tools).filePath(u"maim"_s));
    QFile::remove(m_dir.filePath(u"mode"_s));
}

void TestScreenCapture::toolThatCannotStart()
{
    QFile file(QDir(m_tools).filePath(u"maim"_s));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is executable and so is found as a tool, but the system cannot run it without its
    // interpreter. That must be reported as Failed with a text, unlike a tool that starts and
    // exits with an error. writeTool() cannot be used because it always begins with /bin/sh.
    file.write("#!/nonexistent/interpreter\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    ScreenCapture capture;
    capture.setBus(noBus());
    capture.setToolDirectories({m_tools});
    capture.setWayland(false);
    const ScreenCapture::Result result = run(capture);
    QCOMPARE(int(result.outcome), int(ScreenCapture::Result::Failed));
    QVERIFY(!result.error.isEmpty());
    QVERIFY(!capture.isRunning());
    QFile::remove(file.fileName());
}

void TestScreenCapture::noToolAtAll()
{
    QTemporaryDir empty;
    ScreenCapture capture;
    capture.setBus(noBus());
    capture.setToolDirectories({empty.path()});
    // start() still accepts the request here, as run() checks; the missing tool is reported
    // through the callback.
    const ScreenCapture::Result result = run(capture);
    QCOMPARE(int(result.outcome), int(ScreenCapture::Result::Failed));
    QCOMPARE(result.error, ScreenCapture::noToolMessage());
}

void TestScreenCapture::grimTakesSlurpsRegion()
{
    const QString png = m_dir.filePath(u"picture.png"_s);
    writeTool(u"slurp"_s, u"echo '12,34 560x78'"_s);
    writeTool(u"grim"_s, u"cp \""_s + png + u"\" \"$out\""_s);
    ScreenCapture capture;
    capture.setBus(noBus());
    capture.setToolDirectories({m_tools});
    capture.setWayland(true);
    ScreenCapture::Result result = run(capture);
    QCOMPARE(int(result.outcome), int(ScreenCapture::Result::Captured));
    QFile log(m_dir.filePath(u"log"_s));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // grim ran last, so the log holds its call and not slurp's. Skipping the script's path leaves
    // "-g" and the region, which must arrive as one argument despite its space.
    QCOMPARE(lines.mid(1, 2), (QStringList{u"-g"_s, u"12,34 560x78"_s}));
    log.close();

    // A selector answer that is not a plain region never reaches grim.
    QFile::remove(log.fileName());
    writeTool(u"slurp"_s, u"echo '12,34 560x78 --extra'"_s);
    QFile::remove(log.fileName());
    // If grim ran after all, it would leave the marker file and a valid picture, so both checks
    // below would notice.
    writeTool(u"grim"_s, u"echo ran > \""_s + m_dir.filePath(u"grim-ran"_s) + u"\"; cp \""_s + png + u"\" \"$out\""_s);
    result = run(capture);
    QCOMPARE(int(result.outcome), int(ScreenCapture::Result::Cancelled));
    QVERIFY(!QFile::exists(m_dir.filePath(u"grim-ran"_s)));
    QFile::remove(QDir(m_tools).filePath(u"slurp"_s));
    QFile::remove(QDir(m_tools).filePath(u"grim"_s));
}

void TestScreenCapture::portalCapture()
{
    // Portal and client each get a connection of their own, so the bus gives them different unique
    // names as it would two processes.
    QDBusConnection portalBus = QDBusConnection::connectToBus(m_bus.address(), u"portal"_s);
    QVERIFY(portalBus.isConnected());
    m_portal = std::make_unique<FakeScreenshotPortal>(portalBus);
    QVERIFY(portalBus.registerObject(u"/org/freedesktop/portal/desktop"_s, m_portal.get(),
                                     QDBusConnection::ExportAllSlots));
    // The name is claimed after the object is registered, so whoever sees the service on the bus
    // also finds the object.
    QVERIFY(portalBus.registerService(u"org.freedesktop.portal.Desktop"_s));
    QDBusConnection client = QDBusConnection::connectToBus(m_bus.address(), u"client"_s);
    QVERIFY(client.isConnected());

    // The user's picture, where the portal chose to keep it.
    const QString kept = m_dir.filePath(u"Screenshot.jpg"_s);
    QFile file(kept);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pictureBytes("JPEG"));
    file.close();

    ScreenCapture capture;
    capture.setBus(client);
    // Without tool directories a Captured result can only have come through the portal.
    capture.setToolDirectories({});
    std::optional<ScreenCapture::Result> result;
    // The fake counts calls across tests, so each test compares with the count before its own
    // start().
    const int calls = m_portal->calls;
    QVERIFY(capture.start([&](ScreenCapture::Result r) { result = std::move(r); }));
    // The request travels over the bus after start() has returned; answering before it arrives
    // would leave nothing to answer.
    QTRY_COMPARE(m_portal->calls, calls + 1);
    QCOMPARE(m_portal->options.value(u"interactive"_s).toBool(), true);
    m_portal->respond(0, {{u"uri"_s, QUrl::fromLocalFile(kept).toString()}});
    QTRY_VERIFY(result.has_value());
    QCOMPARE(int(result->outcome), int(ScreenCapture::Result::Captured));
    QVERIFY(isPng(result->png));
    QVERIFY(QFile::exists(kept)); // the user's file stays
}

void TestScreenCapture::portalCancelled()
{
    // Fails cleanly when this test is run by itself, without portalCapture() having created the
    // fake.
    QVERIFY(m_portal);
    ScreenCapture capture;
    capture.setBus(QDBusConnection(u"client"_s));
    capture.setToolDirectories({});
    std::optional<ScreenCapture::Result> result;
    const int calls = m_portal->calls;
    QVERIFY(capture.start([&](ScreenCapture::Result r) { result = std::move(r); }));
    QTRY_COMPARE(m_portal->calls, calls + 1);
    // Response code 1 is the portal's way of saying that the user cancelled; 0 means success.
    m_portal->respond(1, {});
    QTRY_VERIFY(result.has_value());
    QCOMPARE(int(result->outcome), int(ScreenCapture::Result::Cancelled));
    QVERIFY(result->error.isEmpty());
}

void TestScreenCapture::portalIgnoresOtherSenders()
{
    QVERIFY(m_portal);
    QDBusConnection intruder = QDBusConnection::connectToBus(m_bus.address(), u"intruder"_s);
    QVERIFY(intruder.isConnected());
    const QString planted = m_dir.filePath(u"planted.png"_s);
    QFile file(planted);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pictureBytes("PNG", Qt::red));
    file.close();
    const QString real = m_dir.filePath(u"real.png"_s);
    QFile realFile(real);
    QVERIFY(realFile.open(QIODevice::WriteOnly));
    realFile.write(pictureBytes("PNG", Qt::green));
    realFile.close();

    ScreenCapture capture;
    capture.setBus(QDBusConnection(u"client"_s));
    capture.setToolDirectories({});
    std::optional<ScreenCapture::Result> result;
    const int calls = m_portal->calls;
    QVERIFY(capture.start([&](ScreenCapture::Result r) { result = std::move(r); }));
    QTRY_COMPARE(m_portal->calls, calls + 1);
    // Lets messages still under way arrive, so the capture is already waiting when the foreign
    // response is sent.
    QTest::qWait(50);
    // The answer is well formed and successful but goes out over a third connection. The bus
    // itself fills in the sender, and that is the difference the capture has to notice.
    m_portal->respond(0, {{u"uri"_s, QUrl::fromLocalFile(planted).toString()}}, &intruder);
    QTest::qWait(200);
    QVERIFY(!result.has_value());
    m_portal->respond(0, {{u"uri"_s, QUrl::fromLocalFile(real).toString()}});
    QTRY_VERIFY(result.has_value());
    QCOMPARE(int(result->outcome), int(ScreenCapture::Result::Captured));
    // The planted picture is red and the real one green. PNG keeps colours exactly, so one pixel
    // tells which file was read.
    QCOMPARE(QImage::fromData(result->png).pixelColor(0, 0), QColor(Qt::green));
}

void TestScreenCapture::portalRefusesFilesThatAreNotLocal()
{
    QVERIFY(m_portal);
    const QString real = m_dir.filePath(u"real.png"_s);
    const QString link = m_dir.filePath(u"link.png"_s);
    QVERIFY(QFile::link(real, link));
    // The path after "otherhost" and the target of the link both lead to the valid real.png, so
    // only the host name and the link itself give a reason to refuse them. The third entry is a
    // directory.
    const QStringList uris{u"https://127.0.0.1:9/x.png"_s, QString(u"file://otherhost"_s + real),
                           QUrl::fromLocalFile(m_dir.path()).toString(), QUrl::fromLocalFile(link).toString()};
    for (const QString &uri : uris) {
        ScreenCapture capture;
        capture.setBus(QDBusConnection(u"client"_s));
        capture.setToolDirectories({});
        std::optional<ScreenCapture::Result> result;
        const int calls = m_portal->calls;
        QVERIFY(capture.start([&](ScreenCapture::Result r) { result = std::move(r); }));
        QTRY_COMPARE(m_portal->calls, calls + 1);
        // The code reports success, so a Cancelled outcome can come only from the address.
        m_portal->respond(0, {{u"uri"_s, uri}});
        QTRY_VERIFY(result.has_value());
        QVERIFY2(result->outcome == ScreenCapture::Result::Cancelled, qPrintable(uri));
    }
}

void TestScreenCapture::withoutPortalOnTheBusToolsAreUsed()
{
    // The fake is destroyed first because a connection closes only when nothing refers to it any
    // more; closing it makes the bus release the portal's name. The client connection stays up, so
    // unlike with noBus() the capture has a working bus with no portal on it.
    m_portal.reset();
    QDBusConnection::disconnectFromBus(u"portal"_s);
    writeTool(u"maim"_s, u"cp \""_s + m_dir.filePath(u"picture.png"_s) + u"\" \"$out\""_s);
    ScreenCapture capture;
    capture.setBus(QDBusConnection(u"client"_s));
    capture.setToolDirectories({m_tools});
    capture.setWayland(false);
    const ScreenCapture::Result result = run(capture);
    QCOMPARE(int(result.outcome), int(ScreenCapture::Result::Captured));
    QFile::remove(QDir(m_tools).filePath(u"maim"_s));
}

QTEST_MAIN(TestScreenCapture)
#include "test_screen_capture.moc"
