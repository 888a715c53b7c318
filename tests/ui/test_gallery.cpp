/*
 * Checks the building blocks of the gallery: scaling a size to pixels, capturing a widget,
 * encoding and writing PNG files, and recolouring the brand picture. The capture tests work on
 * small widgets made on the spot, the file tests on temporary directories that vanish with the
 * test. Failures are expected as exceptions of two kinds: GalleryError for a window that cannot be
 * captured and PlatformError for file system trouble.
 */
#include "gallery/GalleryCapture.h"
#include "gallery/GalleryError.h"
#include "gallery/NativeGallery.h"
#include "model/PlatformError.h"
#include "ui/ResourceBundle.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestGallery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pixelSize_data();
    void pixelSize();
    void captureIsTheClientArea();
    void captureOfAHiddenWindowFails();
    void picturesReplaceEarlierFiles();
    void picturesReportTheFileSystemsReason();
    void brandPictures();
};

void TestGallery::pixelSize_data()
{
    QTest::addColumn<QSize>("points");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("pixels");

    QTest::newRow("saved size") << QSize(1320, 848) << 1.0 << QSize(1320, 848);
    QTest::newRow("two pixels per point") << QSize(1320, 848) << 2.0 << QSize(2640, 1696);
    QTest::newRow("minimum at two") << QSize(960, 640) << 2.0 << QSize(1920, 1280);
    // 963 * 1.5 = 1444.5 gives 1445 and 641 * 1.5 = 961.5 gives 962, so both an even and an odd
    // whole part round up at the half.
    QTest::newRow("halves away from zero") << QSize(963, 641) << 1.5 << QSize(1445, 962);
    // 1321 * 1.25 = 1651.25 and 849 * 1.25 = 1061.25 lose their fraction, which rules out rounding
    // up throughout.
    QTest::newRow("below a half") << QSize(1321, 849) << 1.25 << QSize(1651, 1061);
}

void TestGallery::pixelSize()
{
    QFETCH(QSize, points);
    QFETCH(qreal, ratio);
    QFETCH(QSize, pixels);
    QCOMPARE(GalleryCapture::pixelSize(points, ratio), pixels);
}

void TestGallery::captureIsTheClientArea()
{
    QWidget window;
    // Lets the widget paint its palette's window colour itself, so that the pixel checks below
    // have a known colour to look for.
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
    window.setPalette(palette);
    window.resize(321, 203);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QImage image = GalleryCapture::capture(&window);
    // The expected size follows the screen's actual ratio, so the test holds on a scaled display
    // too.
    QCOMPARE(image.size(), GalleryCapture::pixelSize(window.size(), window.devicePixelRatioF()));
    QCOMPARE(image.pixelColor(0, 0), QColor(0x12, 0x34, 0x56));
    // Opposite corners carry the fill colour, so the picture has no frame, title bar or unpainted
    // margin at either end.
    QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1), QColor(0x12, 0x34, 0x56));

    const QImage decoded = QImage::fromData(GalleryCapture::encodePng(image), "PNG");
    QCOMPARE(decoded.size(), image.size());
}

void TestGallery::captureOfAHiddenWindowFails()
{
    QWidget window;
    window.resize(200, 100);
    try {
        GalleryCapture::capture(&window);
        // QFAIL returns from the test function instead of throwing, so the handler below sees just
        // what capture throws.
        QFAIL("a hidden window was captured");
    } catch (const GalleryError &error) {
        QCOMPARE(error.message, u"当前窗口不可见。"_s);
    }
}

void TestGallery::picturesReplaceEarlierFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString nested = dir.filePath(u"a/b"_s);
    GalleryCapture::createDirectory(nested);
    GalleryCapture::createDirectory(nested); // an existing directory is fine

    QFile old(nested + u"/chat-light.png"_s);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    GalleryCapture::writePicture(nested, u"chat-light"_s, "new bytes");
    QFile written(nested + u"/chat-light.png"_s);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("new bytes"));
    // Listing the directory also catches a leftover visible file, such as a temporary one used
    // while replacing the picture.
    QCOMPARE(QDir(nested).entryList(QDir::Files), QStringList{u"chat-light.png"_s});
}

void TestGallery::picturesReportTheFileSystemsReason()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile blocker(dir.filePath(u"file"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    try {
        // "file" is a regular file, so no directory can be created below it, whatever rights the
        // test runs with.
        GalleryCapture::createDirectory(dir.filePath(u"file/inside"_s));
        QFAIL("a directory was made under a file");
    } catch (const PlatformError &error) {
        QVERIFY(!error.description.isEmpty());
    }
    try {
        // writePicture is not expected to create the directory; callers have to run
        // createDirectory first.
        GalleryCapture::writePicture(dir.filePath(u"missing"_s), u"chat-light"_s, "x");
        QFAIL("a picture was written into a missing directory");
    } catch (const PlatformError &error) {
        QVERIFY(!error.description.isEmpty());
    }
}

void TestGallery::brandPictures()
{
    QFile source(ResourceBundle::file(u"brand-photo"_s, u"svg"_s));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray svg = source.readAll();
    // The swap only works on these exact spellings.
    QVERIFY(svg.contains("#513BCC"));
    QVERIFY(svg.contains("#F8F6EF"));

    const QByteArray reversed = NativeGallery::reversedBrandPicture(svg);
    // The colours move one step each: "#F8F6EF" becomes "#513BCC" and "#513BCC" becomes "#E2F49C".
    // Replacing them one after the other in the wrong order would carry the first group on to
    // "#E2F49C" as well, and these two counts would no longer match.
    QCOMPARE(reversed.count("#E2F49C"), svg.count("#513BCC"));
    QCOMPARE(reversed.count("#513BCC"), svg.count("#F8F6EF"));
    QVERIFY(!reversed.contains("#F8F6EF"));

    const MessageAttachment light = NativeGallery::brandAttachment(false);
    const MessageAttachment dark = NativeGallery::brandAttachment(true);
    QCOMPARE(light.name, u"Velto 标准标识"_s);
    QCOMPARE(dark.name, u"Velto 反白标识"_s);
    QCOMPARE(light.mimeType, u"image/png"_s);
    QCOMPARE(dark.mimeType, u"image/png"_s);
    QVERIFY(!light.id.isNull());
    // The two attachments need ids of their own, so that they can be told apart.
    QVERIFY(light.id != dark.id);

    const QImage lightImage = QImage::fromData(light.data, "PNG");
    const QImage darkImage = QImage::fromData(dark.data, "PNG");
    QCOMPARE(lightImage.size(), QSize(480, 320));
    QCOMPARE(darkImage.size(), QSize(480, 320));
    // The background was "#F8F6EF" and becomes "#513BCC" in the reversed picture.
    QCOMPARE(lightImage.pixelColor(4, 4), QColor(u"#F8F6EF"_s));
    QCOMPARE(darkImage.pixelColor(4, 4), QColor(u"#513BCC"_s));
}

QTEST_MAIN(TestGallery)
#include "test_gallery.moc"
