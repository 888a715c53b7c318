#include "model/ActionDefinition.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestPictures.h"
#include "ui/ActionIconView.h"
#include "ui/GlyphIconEngine.h"
#include "ui/SafeSvg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int side = 16;
const QColor tintColour(0x51, 0x3B, 0xCC);
const QString invalidTip = u"请输入 图标集:图标名，例如 lucide:languages"_s;
const QString failedTip = u"图标暂不可用，已显示默认图标"_s;
const QByteArray squareSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1em" height="1em" viewBox="0 0 24 24"><path fill="currentColor" d="M4 4h16v16H4z"/></svg>)";
const QByteArray scriptSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><script>alert(1)</script><path d="M4 4h16v16H4z"/></svg>)";

ActionDefinition action(const QString &iconName)
{
    ActionDefinition definition;
    definition.iconName = iconName;
    return definition;
}

QImage picture(const QIcon &icon)
{
    QImage image = TestPictures::filled(side, side, Qt::transparent, QImage::Format_ARGB32);
    QPainter painter(&image);
    icon.paint(&painter, QRect(0, 0, side, side));
    painter.end();
    return image;
}

QImage bundled(const QString &stem)
{
    // The reference for a glyph that ships with the application, tinted like the views under test.
    return picture(VeltoUI::stemVector(stem, side, tintColour));
}

QImage remote(const QByteArray &svg)
{
    // The loaded picture is dereferenced without a check, so pass just SVG data that SafeSvg
    // accepts.
    return GlyphIconEngine::render(*SafeSvg::load(svg), QSize(side, side), 1, tintColour)
        .convertToFormat(QImage::Format_ARGB32);
}

// A valid SVG of exactly `size` bytes; `filler` is repeated inside a comment.
QByteArray paddedSvg(qsizetype size, QByteArray head = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)")
{
    const QByteArray tail = R"(<path d="M4 4h16v16H4z"/></svg>)";
    QByteArray body = head + "<!--";
    // The filler takes what is left after the head with "<!--", the 3 bytes of "-->" and the tail,
    // so the total is exactly the requested size. The size therefore must be at least that of
    // these fixed parts.
    body += QByteArray(size - body.size() - 3 - tail.size(), 'a');
    body += "-->" + tail;
    Q_ASSERT(body.size() == size);
    return body;
}

QString cachePath(const QString &fileName)
{
    // Worked out anew on each call, so it follows a changed XDG_CACHE_HOME. The file name is the
    // icon name with its colon replaced, "tabler:cat" becoming "tabler_cat.svg".
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u"/Velto/Icons/"_s + fileName;
}

} // namespace

class TestIconView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void validName_data();
    void validName();
    void names_data();
    void names();
    void fetchShowsTintedAndCaches();
    void quickChangesFetchOnlyTheLast();
    void acceptance_data();
    void acceptance();
    void undecodableAnswerAskedForOnce_data();
    void undecodableAnswerAskedForOnce();
    void fileCacheAnswersWithoutRequest_data();
    void fileCacheAnswersWithoutRequest();
    void memoryCacheAnswersWithoutTimer();
    void viewDeletedWhileWaiting();
    void viewDeletedDuringRequest();
    void newSetDuringRequestDropsOldAnswer();
    void viewsOfOneNameShareTheRequest();
    void unwritableCacheStillShows();
    void glyphView();

private:
    LoopbackHttpServer m_server;
    // Answers by request path; a path without an entry gets a 404.
    QHash<QString, LoopbackHttpServer::Response> m_answers;
};

void TestIconView::initTestCase()
{
    // The handler looks the answer up at request time, so a test can add entries long after the
    // server was set up.
    m_server.setHandler([this](const LoopbackHttpServer::Request &request) {
        return m_answers.value(request.path(), LoopbackHttpServer::Response(404));
    });
    QString base = m_server.url().toString();
    base.chop(1);
    // Set before the first view exists, so that no lookup goes to the real service.
    qputenv("VELTO_ICON_SERVICE_URL", base.toUtf8());
}

void TestIconView::init()
{
    // Resets the prepared answers alone; icons already cached by an earlier test would still be
    // found.
    m_answers.clear();
}

void TestIconView::validName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("simple") << u"mdi:home"_s << true;
    QTest::newRow("words and digits") << u"mdi:home-variant-2"_s << true;
    QTest::newRow("underscore") << u"mdi_home"_s << false;
    QTest::newRow("no name") << u"mdi:"_s << false;
    QTest::newRow("no set") << u":home"_s << false;
    QTest::newRow("trailing hyphen") << u"mdi:home-"_s << false;
    QTest::newRow("double colon") << u"mdi::home"_s << false;
    QTest::newRow("upper case") << u"mdi:Home"_s << false;
    QTest::newRow("dot") << u"mdi:home.svg"_s << false;
    QTest::newRow("slash") << u"mdi:../home"_s << false;
    QTest::newRow("120 characters") << (QString(58, u'a') + u':' + QString(61, u'b')) << true;
    QTest::newRow("121 characters") << (QString(58, u'a') + u':' + QString(62, u'b')) << false;
    QTest::newRow("trailing newline") << u"mdi:home\n"_s << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("leading hyphen") << u"mdi:-home"_s << false;
    QTest::newRow("double hyphen") << u"mdi:home--2"_s << false;
    QTest::newRow("hyphen before colon") << u"mdi-:home"_s << false;
    QTest::newRow("two colons apart") << u"mdi:home:2"_s << false;
    QTest::newRow("full-width digit") << u"mdi:home\uFF12"_s << false;
    QTest::newRow("accented letter") << u"mdi:caf\u00E9"_s << false;
}

void TestIconView::validName()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(ActionIconView::validName(name), valid);
}

void TestIconView::names_data()
{
    QTest::addColumn<QString>("iconName");
    QTest::addColumn<QString>("shownStem"); // bundled glyph shown at once, empty: no image
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("requestPath"); // empty: nothing is fetched

    QTest::newRow("no icon") << QString() << u"wand-sparkles"_s << QString() << QString();
    // Letter case is ignored for the lookup, and a bundled glyph needs no request.
    QTest::newRow("upper case lucide") << u"LUCIDE:Languages"_s << u"languages"_s << QString() << QString();
    QTest::newRow("lucide pencil is not aliased") << u"lucide:pencil"_s << u"pencil"_s << QString() << QString();
    QTest::newRow("lucide trash is not aliased") << u"lucide:trash"_s << u"trash"_s << QString() << QString();
    QTest::newRow("lucide folder is not aliased") << u"lucide:folder"_s << u"folder"_s << QString() << QString();
    QTest::newRow("system symbol") << u"sf:star"_s << u"star"_s << QString() << QString();
    // No system symbols here: a symbol without a glyph row shows the default action glyph.
    QTest::newRow("unknown system symbol") << u"sf:nothing.here"_s << u"wand-sparkles"_s << QString() << QString();
    QTest::newRow("filled symbol without row") << u"sf:heart.fill"_s << u"wand-sparkles"_s << QString() << QString();
    // A malformed name shows the default glyph with a hint on the format and is not looked up.
    QTest::newRow("invalid") << u"mdi_home"_s << u"wand-sparkles"_s << invalidTip << QString();
    QTest::newRow("lucide path escape") << u"lucide:../../x"_s << u"wand-sparkles"_s << invalidTip << QString();
    // The colon turns into a slash and ".svg" is appended to form the path; the default glyph
    // fills the gap meanwhile.
    QTest::newRow("remote") << u"mdi:home-variant-2"_s << u"wand-sparkles"_s << QString() << u"/mdi/home-variant-2.svg"_s;
    // A lucide name that is valid but not bundled is fetched like one of any other set.
    QTest::newRow("lucide glyph not bundled")
        << u"lucide:not-in-the-bundle"_s << u"wand-sparkles"_s << QString() << u"/lucide/not-in-the-bundle.svg"_s;
}

void TestIconView::names()
{
    QFETCH(QString, iconName);
    QFETCH(QString, shownStem);
    QFETCH(QString, tooltip);
    QFETCH(QString, requestPath);
    if (!requestPath.isEmpty())
        m_answers.insert(requestPath, LoopbackHttpServer::Response(200).write(squareSvg));
    // The server keeps its requests across rows, so just the difference to this count tells
    // something.
    const qsizetype before = m_server.requests().size();

    ActionIconView view(action(iconName), side, tintColour);
    // Checked before events are processed, so this is the picture shown straight after
    // construction.
    QCOMPARE(picture(view.icon()), bundled(shownStem));
    QCOMPARE(view.toolTip(), tooltip);
    QCOMPARE(view.hasPendingLookup(), !requestPath.isEmpty());
    QCOMPARE(view.sizeHint(), QSize(side, side));

    if (requestPath.isEmpty()) {
        // Waits past the lookup delay, so that a request started by mistake would have arrived by
        // now.
        QTest::qWait(ActionIconView::lookupDelayMs + 100);
        QCOMPARE(m_server.requests().size(), before);
        return;
    }
    QTRY_VERIFY(!view.hasPendingLookup());
    QCOMPARE(m_server.requests().size(), before + 1);
    QCOMPARE(m_server.requests().constLast().path(), requestPath);
    QCOMPARE(m_server.requests().constLast().method, "GET");
    QCOMPARE(picture(view.icon()), remote(squareSvg));
    QCOMPARE(view.toolTip(), QString());
}

void TestIconView::fetchShowsTintedAndCaches()
{
    m_answers.insert(u"/tabler/cat.svg"_s, LoopbackHttpServer::Response(200).write(squareSvg));
    ActionIconView view(action(u"tabler:cat"_s), side, tintColour);
    QTRY_VERIFY(!view.hasPendingLookup());
    const QImage shown = picture(view.icon());
    // The square's inside is fully covered in the tint; its anti-aliased edge keeps the hue.
    QCOMPARE(shown.pixelColor(side / 2, side / 2), tintColour);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const QRgb p = shown.pixel(x, y);
            // Faint edge pixels are skipped, since rounding distorts their colour; the rest may be
            // off by 4 per channel.
            if (qAlpha(p) >= 128)
                QVERIFY(qAbs(qRed(p) - tintColour.red()) <= 4 && qAbs(qGreen(p) - tintColour.green()) <= 4
                        && qAbs(qBlue(p) - tintColour.blue()) <= 4);
        }
    }

    QFile file(cachePath(u"tabler_cat.svg"_s));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The cache holds the bytes as received, untinted, so the colour is applied when the icon is
    // drawn.
    QCOMPARE(file.readAll(), squareSvg);
}

void TestIconView::quickChangesFetchOnlyTheLast()
{
    for (const char *name : {"/ph/one.svg", "/ph/two.svg", "/ph/three.svg"})
        m_answers.insert(QString::fromLatin1(name), LoopbackHttpServer::Response(200).write(squareSvg));
    const qsizetype before = m_server.requests().size();
    QElapsedTimer clock;
    clock.start();
    ActionIconView view(action(u"ph:one"_s), side, tintColour);
    // The names follow at about 0, 150 and 300 ms, each change inside the delay of the one before.
    QTest::qWait(150);
    view.set(action(u"ph:two"_s));
    QTest::qWait(150);
    view.set(action(u"ph:three"_s));
    QTest::qWait(200);
    // The pause restarts on every change: past the first name's 400 ms, nothing is asked yet.
    QCOMPARE(m_server.requests().size(), before);
    QTRY_VERIFY(!view.hasPendingLookup());
    // The last name was set after at least 300 ms, and the full delay has to pass from there.
    QVERIFY(clock.elapsed() >= 300 + ActionIconView::lookupDelayMs);
    // Leaves time for a stray second request to show up before counting.
    QTest::qWait(100);
    QCOMPARE(m_server.requests().size(), before + 1);
    QCOMPARE(m_server.requests().constLast().path(), u"/ph/three.svg"_s);
    QVERIFY(!QFile::exists(cachePath(u"ph_one.svg"_s)));
    QVERIFY(!QFile::exists(cachePath(u"ph_two.svg"_s)));
}

void TestIconView::acceptance_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("accepted");
    // An answer that passes the checks is cached as it came, also when it does not decode.
    QTest::addColumn<bool>("written");

    QTest::newRow("200 svg") << 200 << squareSvg << true << true;
    QTest::newRow("404 svg") << 404 << squareSvg << false << false;
    QTest::newRow("500") << 500 << QByteArray("oops") << false << false;
    QTest::newRow("511,999 bytes") << 200 << paddedSvg(511999) << true << true;
    QTest::newRow("512,000 bytes") << 200 << paddedSvg(512000) << false << false;
    QTest::newRow("no <svg in the first 256 bytes")
        << 200 << paddedSvg(2000, QByteArray("<!--") + QByteArray(300, ' ') + "-->"
                                      + R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)")
        << false << false;
    // A three-byte character at offsets 254..256 is cut by the 256-byte prefix; at 253..255 it is not.
    const auto characterAt = [](qsizetype offset) {
        QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><!--)";
        svg += QByteArray(offset - svg.size(), 'a') + "中-->" + R"(<path d="M4 4h16v16H4z"/></svg>)";
        return svg;
    };
    QTest::newRow("prefix cut inside a character") << 200 << characterAt(254) << false << false;
    QTest::newRow("character ends the prefix") << 200 << characterAt(253) << true << true;
    QTest::newRow("html") << 200 << QByteArray("<html><body><svg></body></html>") << false << true;
    QTest::newRow("truncated svg") << 200 << squareSvg.left(squareSvg.size() - 10) << false << true;
    QTest::newRow("external image")
        << 200
        << QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 24 24">)"
                      R"(<image xlink:href="file:///etc/hostname" width="24" height="24"/></svg>)")
        << false << true;
    QTest::newRow("script") << 200 << scriptSvg << false << true;
    QTest::newRow("entity declaration")
        << 200
        << QByteArray(R"(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY x SYSTEM "file:///etc/hostname">]>)"
                      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><text>&x;</text></svg>)")
        << false << true;
}

void TestIconView::acceptance()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, accepted);
    QFETCH(bool, written);
    static int serial = 0;
    const QString name = u"acc%1"_s.arg(++serial);
    m_answers.insert(u"/test/"_s + name + u".svg"_s, LoopbackHttpServer::Response(status).write(body));

    ActionIconView view(action(u"test:"_s + name), side, tintColour);
    const QImage placeholder = picture(view.icon());
    QTRY_VERIFY(!view.hasPendingLookup());
    const QString file = cachePath(u"test_"_s + name + u".svg"_s);
    if (accepted) {
        QCOMPARE(view.toolTip(), QString());
        QCOMPARE(picture(view.icon()), remote(body));
    } else {
        QCOMPARE(view.toolTip(), failedTip);
        QCOMPARE(picture(view.icon()), placeholder);
    }
    if (written) {
        QFile cached(file);
        QVERIFY(cached.open(QIODevice::ReadOnly));
        QCOMPARE(cached.readAll(), body);
    } else {
        QVERIFY(!QFile::exists(file));
        QVERIFY(!QFile::exists(QFileInfo(file).path()) || QDir(QFileInfo(file).path()).entryList({u"test_"_s + name + u"*"_s}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }
}

void TestIconView::undecodableAnswerAskedForOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("broken XML") << u"once:broken"_s
                                << QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M4 4h16v16H4z"></svg>)");
    QTest::newRow("script") << u"once:script"_s << scriptSvg;
    QTest::newRow("external reference")
        << u"once:use-remote"_s
        << QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><use href="http://127.0.0.1:9/x.svg#a"/></svg>)");
}

// An answer that passes the checks but does not decode is asked for once: every later view, in
// this run and in the next starts, reads it from the file cache and shows the failure.
void TestIconView::undecodableAnswerAskedForOnce()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, body);
    const QString path = u'/' + QString(name).replace(u':', u'/') + u".svg"_s;
    m_answers.insert(path, LoopbackHttpServer::Response(200).write(body));
    const auto asked = [&] {
        qsizetype count = 0;
        for (const LoopbackHttpServer::Request &request : m_server.requests())
            count += request.path() == path;
        return count;
    };

    for (int start = 0; start < 2; ++start) {
        QProcess later;
        later.start(QStringLiteral(VELTO_TEST_BIN_DIR "/icon_lookup_helper"), {name});
        QVERIFY(later.waitForStarted());
        // The server answers from this event loop: wait by spinning it.
        QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, 15000);
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.exitCode(), 0);
        const QString out = QString::fromUtf8(later.readAllStandardOutput());
        QCOMPARE(out, u"tooltip "_s + failedTip + u"\nplaceholder\n"_s);
        QCOMPARE(asked(), 1);
    }
    for (int view = 0; view < 2; ++view) {
        ActionIconView again(action(name), side, tintColour);
        const QImage placeholder = picture(again.icon());
        QTRY_VERIFY(!again.hasPendingLookup());
        QCOMPARE(again.toolTip(), failedTip);
        QCOMPARE(picture(again.icon()), placeholder);
    }
    QCOMPARE(asked(), 1);
    QFile cached(cachePath(QString(name).replace(u':', u'_') + u".svg"_s));
    QVERIFY(cached.open(QIODevice::ReadOnly));
    QCOMPARE(cached.readAll(), body);
}

void TestIconView::fileCacheAnswersWithoutRequest_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("shows");
    QTest::newRow("decodable") << u"disk:cached"_s << squareSvg << true;
    QTest::newRow("undecodable") << u"disk:broken"_s << QByteArray("<svg><path") << false;
    // Cached bytes are read back only through the safe reader: nothing in them runs or is loaded.
    QTest::newRow("script") << u"disk:script"_s << scriptSvg << false;
    QTest::newRow("external image")
        << u"disk:image"_s
        << QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><image href="file:///etc/hostname" width="24" height="24"/></svg>)")
        << false;
}

void TestIconView::fileCacheAnswersWithoutRequest()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, stored);
    QFETCH(bool, shows);
    const QString path = cachePath(QString(name).replace(u':', u'_') + u".svg"_s);
    // The directory may not exist yet when this test runs by itself.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(stored);
    file.close();
    // The server could deliver a good picture, so falling back to it would show up in the request
    // count and in the icon.
    m_answers.insert(u'/' + QString(name).replace(u':', u'/') + u".svg"_s, LoopbackHttpServer::Response(200).write(squareSvg));
    const qsizetype before = m_server.requests().size();

    ActionIconView view(action(name), side, tintColour);
    const QImage placeholder = picture(view.icon());
    QTRY_VERIFY(!view.hasPendingLookup());
    QCOMPARE(m_server.requests().size(), before);
    QCOMPARE(picture(view.icon()), shows ? remote(stored) : placeholder);
    QCOMPARE(view.toolTip(), shows ? QString() : failedTip);
}

void TestIconView::memoryCacheAnswersWithoutTimer()
{
    // This first view fills the memory cache and is destroyed before the second is made, so the
    // entry has to outlive its view.
    m_answers.insert(u"/mem/first.svg"_s, LoopbackHttpServer::Response(200).write(squareSvg));
    {
        ActionIconView first(action(u"mem:first"_s), side, tintColour);
        QTRY_VERIFY(!first.hasPendingLookup());
    }
    const qsizetype before = m_server.requests().size();
    // With the file gone, just the memory cache can answer without a request.
    QFile::remove(cachePath(u"mem_first.svg"_s));
    // Upper case in the action reads as the same name.
    ActionIconView second(action(u"MEM:First"_s), side, tintColour);
    // The answer is there on construction, without going through the delay.
    QVERIFY(!second.hasPendingLookup());
    QCOMPARE(picture(second.icon()), remote(squareSvg));
    QTest::qWait(ActionIconView::lookupDelayMs + 100);
    QCOMPARE(m_server.requests().size(), before);
}

void TestIconView::viewDeletedWhileWaiting()
{
    m_answers.insert(u"/gone/waiting.svg"_s, LoopbackHttpServer::Response(200).write(squareSvg));
    const qsizetype before = m_server.requests().size();
    auto *view = new ActionIconView(action(u"gone:waiting"_s), side, tintColour);
    // 100 ms lie well inside the delay, so the view is deleted before its request starts.
    QTest::qWait(100);
    delete view;
    // Waits longer than the full delay, so a timer that survived the view would have fired.
    QTest::qWait(ActionIconView::lookupDelayMs + 200);
    QCOMPARE(m_server.requests().size(), before);
    QVERIFY(!QFile::exists(cachePath(u"gone_waiting.svg"_s)));
}

void TestIconView::viewDeletedDuringRequest()
{
    // The long pause keeps the request open while the view is deleted.
    m_answers.insert(u"/gone/fetching.svg"_s, LoopbackHttpServer::Response(200).pause(3000).write(squareSvg));
    const qsizetype before = m_server.requests().size();
    const int closedBefore = m_server.closedConnections();
    auto *view = new ActionIconView(action(u"gone:fetching"_s), side, tintColour);
    QVERIFY(m_server.waitForRequests(int(before) + 1));
    delete view;
    // The transfer is aborted: the connection closes long before the answer would come.
    QVERIFY(m_server.waitForClosedConnections(closedBefore + 1, 2000));
    // A short grace period in which a late cache write could still happen.
    QTest::qWait(50);
    QVERIFY(!QFile::exists(cachePath(u"gone_fetching.svg"_s)));
}

void TestIconView::newSetDuringRequestDropsOldAnswer()
{
    m_answers.insert(u"/late/answer.svg"_s, LoopbackHttpServer::Response(200).pause(300).write(squareSvg));
    const qsizetype before = m_server.requests().size();
    ActionIconView view(action(u"late:answer"_s), side, tintColour);
    QVERIFY(m_server.waitForRequests(int(before) + 1));
    // The new name is bundled and needs no lookup, so the view stops waiting at once while the old
    // request is still open.
    view.set(action(u"lucide:languages"_s));
    QVERIFY(!view.hasPendingLookup());
    // Twice the server's pause, so the old answer has had time to arrive and to be wrongly
    // applied.
    QTest::qWait(600);
    QCOMPARE(picture(view.icon()), bundled(u"languages"_s));
    QCOMPARE(view.toolTip(), QString());
}

void TestIconView::viewsOfOneNameShareTheRequest()
{
    m_answers.insert(u"/shared/icon.svg"_s, LoopbackHttpServer::Response(200).pause(300).write(squareSvg));
    const qsizetype before = m_server.requests().size();
    // A raw pointer, because this view is deleted in the middle of the test while the other five
    // stay.
    auto *leaving = new ActionIconView(action(u"shared:icon"_s), side, tintColour);
    std::vector<std::unique_ptr<ActionIconView>> staying;
    for (int i = 0; i < 5; ++i)
        staying.push_back(std::make_unique<ActionIconView>(action(u"shared:icon"_s), side, tintColour));
    // One request is awaited although six views ask for the same name.
    QVERIFY(m_server.waitForRequests(int(before) + 1));
    // One waiter leaving does not end the transfer for the others.
    delete leaving;
    for (const auto &view : staying)
        QTRY_VERIFY(!view->hasPendingLookup());
    for (const auto &view : staying) {
        QCOMPARE(picture(view->icon()), remote(squareSvg));
        QCOMPARE(view->toolTip(), QString());
    }
    // Counted at the end, so a second request made after the first view left would be noticed too.
    QCOMPARE(m_server.requests().size(), before + 1);
}

void TestIconView::unwritableCacheStillShows()
{
    // "Velto" is a file here, so the cache directory cannot be made.
    QTemporaryDir blocked;
    // Opening for writing creates the file; the temporary QFile closes it again right away.
    QVERIFY(QFile(blocked.filePath(u"Velto"_s)).open(QIODevice::WriteOnly));
    const QByteArray previous = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", blocked.path().toUtf8());
    // A failed check returns from the function early, so a guard puts the variable back for the
    // tests that follow.
    auto restore = qScopeGuard([&] { qputenv("XDG_CACHE_HOME", previous); });

    m_answers.insert(u"/nowrite/icon.svg"_s, LoopbackHttpServer::Response(200).write(squareSvg));
    ActionIconView view(action(u"nowrite:icon"_s), side, tintColour);
    QTRY_VERIFY(!view.hasPendingLookup());
    // Failing to store the icon is not an error for the user: the picture appears and no hint is
    // set.
    QCOMPARE(view.toolTip(), QString());
    QCOMPARE(picture(view.icon()), remote(squareSvg));
    QVERIFY(!QFileInfo(blocked.filePath(u"Velto"_s)).isDir());
}

void TestIconView::glyphView()
{
    // glyph returns a plain pointer and the view has no parent here, so the test takes ownership.
    std::unique_ptr<GlyphView> view(ActionIconView::glyph(u"chevron.down"_s, 13, tintColour));
    QCOMPARE(view->size(), QSize(13, 13));
    // Equal minimum and maximum sizes keep a layout from stretching the glyph.
    QCOMPARE(view->minimumSize(), QSize(13, 13));
    QCOMPARE(view->maximumSize(), QSize(13, 13));
    QVERIFY(!view->icon().isNull());
    std::unique_ptr<GlyphView> missing(ActionIconView::glyph(u"no.such.symbol"_s, 13, tintColour));
    // An unknown symbol leaves this view's icon null, whereas an action's icon falls back to the
    // default glyph.
    QVERIFY(missing->icon().isNull());
}

QTEST_MAIN(TestIconView)
#include "test_icon_view.moc"
