#include "chat/ChatFade.h"
#include "chat/ChatImageCache.h"
#include "chat/ChatImageTile.h"
#include "chat/ChatPhotoStrip.h"
#include "support/TestPictures.h"
#include "ui/VeltoButton.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace {

using TestPictures::png;

MessageAttachment attachment(const QByteArray &data, const QString &name = u"图.png"_s)
{
    return TestPictures::pngAttachment(data, name);
}

// Wide picture: a uniform red frame around a blue middle.
QImage framed(int w, int h)
{
    QImage image = TestPictures::filled(w, h, QColor(255, 0, 0));
    QPainter p(&image);
    p.fillRect(QRect(w / 4, h / 4, w / 2, h / 2), QColor(0, 0, 255));
    return image;
}

// Red, blue and green thirds side by side: corners differ.
QImage thirds(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, w / 3, h), QColor(255, 0, 0));
    p.fillRect(QRect(w / 3, 0, w / 3, h), QColor(0, 0, 255));
    // Takes whatever width the first two bands leave. The image is not filled beforehand, so the
    // bands have to cover it; at width 300 they start at 0, 100 and 200.
    p.fillRect(QRect(2 * w / 3, 0, w - 2 * w / 3, h), QColor(0, 255, 0));
    return image;
}

QImage grab(QWidget &w) { return TestPictures::rendered(w); }

// Paints its colour in paintEvent, which still runs in grab, whereas a background set through the
// palette would be left out there.
class Ground : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 200, 0)); }
};

// Allows each channel to differ by up to 39, which leaves room for smoothing when a picture is
// scaled. Against a red of 255, 216 passes and 215 does not. Alpha is ignored.
bool near(QRgb a, QColor b) { return std::abs(qRed(a) - b.red()) < 40 && std::abs(qGreen(a) - b.green()) < 40 && std::abs(qBlue(a) - b.blue()) < 40; }

} // namespace

class TestChatPhotos : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void backdropRule_data();
    void backdropRule();
    void tileDrawsWholeOnBackdropOrCentreCrop();
    void twoColourPictureKeepsItsColours();
    void undecodableShowsOnlyTheFill();
    void decodedOncePerAttachment();
    void tilePressOpensButRemoveOnlyRemoves();
    void tileTextsArePlain();
    void stripFrames();
    void stripFades();
    void stripTurnsTheWheelSideways();
    void stripReleasedFromItsOwnCallback();
};

// Qt Test calls this first and then runs backdropRule once for each row. A backdrop needs both
// matching corners and a picture that is not square, so rows that fail just one condition are
// included.
void TestChatPhotos::backdropRule_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("hasBackdrop");
    QTest::newRow("wide uniform corners") << framed(300, 100) << true;
    QTest::newRow("tall uniform corners") << framed(40, 90) << true;
    QTest::newRow("square uniform corners") << framed(100, 100) << false;
    QTest::newRow("corners differ") << thirds(300, 100) << false;
    // All corners are red here, so it is the size alone that has to rule the backdrop out.
    QTest::newRow("tiny") << framed(1, 5) << false;
    QTest::newRow("null") << QImage() << false;
}

void TestChatPhotos::backdropRule()
{
    QFETCH(QImage, image);
    QFETCH(bool, hasBackdrop);
    const auto backdrop = ChatImageTile::backdropOf(image);
    // On a mismatch this leaves the test, so the backdrop below is only read when it exists.
    QCOMPARE(backdrop.has_value(), hasBackdrop);
    if (hasBackdrop)
        QCOMPARE(backdrop->rgb(), QColor(255, 0, 0).rgb());
}

void TestChatPhotos::tileDrawsWholeOnBackdropOrCentreCrop()
{
    // Whole on the corner colour: the blue middle (a quarter of the width) is drawn small.
    ChatImageTile wide(attachment(png(framed(300, 100))), {});
    wide.resize(68, 68);
    QVERIFY(wide.backdrop().has_value());
    // Fitted to a width of 68, the picture is about 23 high and sits between y 23 and 45, with its
    // blue part starting at x = 17. So y = 8 lies above the picture, and x = 12 lies in its red
    // frame.
    QImage shot = grab(wide);
    QVERIFY(near(shot.pixel(34, 8), QColor(255, 0, 0)));  // letterbox takes the backdrop
    QVERIFY(near(shot.pixel(34, 34), QColor(0, 0, 255))); // the middle of the picture
    QVERIFY(near(shot.pixel(12, 34), QColor(255, 0, 0))); // the picture's own frame

    // Corners differ: the centred square (the blue third) fills the tile.
    ChatImageTile cropped(attachment(png(thirds(300, 100))), {});
    cropped.resize(68, 68);
    QVERIFY(!cropped.backdrop().has_value());
    shot = grab(cropped);
    // The centred 100 x 100 square covers x 100 to 199, which is just the blue band. Drawn whole,
    // the picture would show red at x = 10 and green at x = 57.
    QVERIFY(near(shot.pixel(10, 34), QColor(0, 0, 255)));
    QVERIFY(near(shot.pixel(57, 34), QColor(0, 0, 255)));

    // A square picture is cropped even with uniform corners: its frame fills the edges.
    ChatImageTile square(attachment(png(framed(100, 100))), {});
    square.resize(68, 68);
    shot = grab(square);
    // The frame is a quarter of the width, 17 pixels in the tile, so x = 8 falls inside it.
    QVERIFY(near(shot.pixel(8, 34), QColor(255, 0, 0)));
    QVERIFY(near(shot.pixel(34, 34), QColor(0, 0, 255)));
    // Rounded: the very corner is the tile's fill, not the picture.
    QVERIFY(!near(shot.pixel(0, 0), QColor(255, 0, 0)));
}

// A 1-bit picture (a two-colour PNG, as scans and line art often are) read smaller than stored
// shows its own colours, not a black-and-white dither of them.
void TestChatPhotos::twoColourPictureKeepsItsColours()
{
    QImage picture(300, 200, QImage::Format_Mono);
    picture.setColorTable({QColor(255, 165, 0).rgb(), QColor(0, 0, 255).rgb()});
    picture.fill(0);
    for (int y = 80; y < 120; ++y)
        for (int x = 130; x < 170; ++x)
            picture.setPixel(x, y, 1);
    const QByteArray bytes = png(picture);
    QCOMPARE(QImage::fromData(bytes).format(), QImage::Format_Mono);

    const QImage small = ChatImageCache::decode(bytes, QSize(75, 50));
    QCOMPARE(small.size(), QSize(75, 50));
    for (const QPoint point : {QPoint(10, 10), QPoint(11, 10), QPoint(60, 40), QPoint(61, 41)})
        QVERIFY2(near(small.pixel(point), QColor(255, 165, 0)), qPrintable(QColor(small.pixel(point)).name()));
    QVERIFY(near(small.pixel(37, 25), QColor(0, 0, 255)));

    ChatImageTile tile(attachment(bytes), {});
    tile.resize(68, 68);
    const QImage shot = grab(tile);
    for (const QPoint point : {QPoint(10, 34), QPoint(11, 34), QPoint(57, 34)})
        QVERIFY2(near(shot.pixel(point), QColor(255, 165, 0)), qPrintable(QColor(shot.pixel(point)).name()));
}

void TestChatPhotos::undecodableShowsOnlyTheFill()
{
    // The expected paper colour depends on the appearance, so it is fixed for this test. The
    // setting is shared by the whole process and is given back at the end.
    Appearance::force(Appearance::Light);
    ChatImageTile broken(attachment("not a picture"_ba), {});
    broken.resize(68, 68);
    QVERIFY(broken.image().isNull());
    QVERIFY(!broken.backdrop().has_value());
    const QImage shot = grab(broken);
    const QColor paper = VeltoUI::paper().resolve(&broken);
    QVERIFY(near(shot.pixel(34, 34), paper));
    Appearance::force(std::nullopt);
}

void TestChatPhotos::decodedOncePerAttachment()
{
    const MessageAttachment a = attachment(png(framed(60, 30)));
    // The counter also includes decodes from earlier tests, so only the difference counts. Two
    // single tiles and three in the strip use the same attachment and may add just one.
    const int before = ChatImageCache::decodeCount();
    ChatImageTile one(a, {});
    ChatImageTile two(a, {});
    ChatPhotoStrip strip({a, a, a}, 68, VeltoUI::surface(), {});
    QCOMPARE(ChatImageCache::decodeCount(), before + 1);
    QCOMPARE(two.image().size(), QSize(60, 30));

    // An oversized picture is refused by the size limit instead of being decoded.
    const MessageAttachment huge = attachment(png(QImage(12000, 12000, QImage::Format_Mono)));
    QVERIFY(ChatImageCache::image(huge).isNull());
}

void TestChatPhotos::tilePressOpensButRemoveOnlyRemoves()
{
    int opened = 0;
    int removed = 0;
    ChatImageTile tile(attachment(png(framed(80, 40))), [&] { ++opened; }, [&] { ++removed; });
    tile.resize(68, 68);
    tile.show();
    QVERIFY(tile.removeControl());
    // The control is 17 wide and sits 3 from the top and right edges: 68 - 17 - 3 = 48.
    QCOMPARE(tile.removeControl()->geometry(), QRect(48, 3, 17, 17));
    QCOMPARE(tile.removeControl()->toolTip(), u"移除图片"_s);

    // Only a press is sent, without a release, so opening must not wait for a full click.
    QTest::mousePress(&tile, Qt::LeftButton, {}, QPoint(20, 40));
    QCOMPARE(opened, 1);
    QTest::mouseDClick(&tile, Qt::LeftButton, {}, QPoint(20, 40)); // any click count
    // The double click helper sends more than one press, so only a lower bound is checked.
    QVERIFY(opened >= 2);
    const int openedBefore = opened;
    // The control is a child of the tile, and its press must not reach the tile as well, or
    // removing a picture would also open it.
    QTest::mouseClick(tile.removeControl(), Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(removed, 1);
    QCOMPARE(opened, openedBefore);

    ChatImageTile noRemove(attachment(png(framed(80, 40))), {});
    QVERIFY(!noRemove.removeControl());
}

void TestChatPhotos::tileTextsArePlain()
{
    ChatImageTile tile(attachment(png(framed(80, 40)), u"<img src=/etc/passwd>"_s), {});
    // Accessible names are plain text and keep the file name as it is. Tooltips are shown as rich
    // text when they look like markup, so there the angle brackets must be escaped.
    QCOMPARE(tile.accessibleName(), u"预览 <img src=/etc/passwd>"_s);
    QVERIFY(tile.toolTip().contains(u"&lt;img src=/etc/passwd&gt;"_s));
}

void TestChatPhotos::stripFrames()
{
    const MessageAttachment a = attachment(png(framed(80, 40)));
    ChatPhotoStrip strip({a, a, a}, 68, VeltoUI::tint(), {});
    // Each tile takes 76, 68 for itself and 8 for the gap, with no gap after the last: 3 * 76 - 8
    // = 220. The third tile starts at 2 * 76 = 152.
    QCOMPARE(strip.contentWidth(), 3 * 76 - 8);
    QCOMPARE(strip.content()->size(), QSize(220, 68));
    QCOMPARE(strip.tiles().at(2)->geometry(), QRect(152, 0, 68, 68));
    strip.resize(300, 68);
    // The strip is not shown, and Qt holds back the resize event of a hidden widget, so the layout
    // has to be asked for.
    strip.layoutNow();
    QCOMPARE(strip.scroll()->geometry(), QRect(0, 0, 300, 68));
    QCOMPARE(strip.leftFade()->geometry(), QRect(0, 0, 18, 68));
    QCOMPARE(strip.rightFade()->geometry(), QRect(282, 0, 18, 68));
    QVERIFY(strip.leftFade()->isReversed());
    QVERIFY(!strip.rightFade()->isReversed());
    QCOMPARE(strip.leftFade()->color(), VeltoUI::tint());

    ChatPhotoStrip empty({}, 68, VeltoUI::tint(), {});
    // Without tiles the formula would give 0 * 76 - 8 = -8, so the empty strip needs a width of 0
    // of its own.
    QCOMPARE(empty.contentWidth(), 0);
}

void TestChatPhotos::stripFades()
{
    const MessageAttachment a = attachment(png(framed(80, 40)));
    ChatPhotoStrip strip({a, a, a, a, a, a}, 68, VeltoUI::surface(), {});
    strip.resize(200, 68);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    QScrollBar *bar = strip.scroll()->horizontalScrollBar();
    // Six tiles are 448 wide and 200 of that is in view, which leaves 248 to scroll.
    QCOMPARE(bar->maximum(), 6 * 76 - 8 - 200);

    // A fade marks a side with more pictures beyond it: only the right one at the start, both in
    // the middle, only the left one at the end.
    QVERIFY(strip.leftFade()->isHidden());
    QVERIFY(!strip.rightFade()->isHidden());
    bar->setValue(100);
    QVERIFY(!strip.leftFade()->isHidden());
    QVERIFY(!strip.rightFade()->isHidden());
    bar->setValue(bar->maximum());
    QVERIFY(!strip.leftFade()->isHidden());
    QVERIFY(strip.rightFade()->isHidden());

    ChatPhotoStrip fits({a, a}, 68, VeltoUI::surface(), {});
    fits.resize(300, 68);
    fits.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fits));
    QVERIFY(fits.leftFade()->isHidden());
    QVERIFY(fits.rightFade()->isHidden());

    // Placed while hidden inside a parent that is shown later (as in a card), on a coloured ground:
    // no fades, and nothing but the tiles covers the ground.
    Ground host; // paints its own colour; the palette stays the application's
    host.resize(320, 80);
    auto *inside = new ChatPhotoStrip({a, a}, 68, VeltoUI::surface(), {}, {}, &host);
    inside->setGeometry(0, 0, 300, 68);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QVERIFY(inside->rightFade()->isHidden());
    // Two tiles end at 2 * 76 - 8 = 144 and the gap between them covers x 68 to 75. So x = 72 lies
    // in the gap, and x = 200 is past the tiles but still inside the 300 wide strip.
    const QImage shot = grab(host);
    QVERIFY(near(shot.pixel(1, 1), QColor(0, 200, 0)));  // outside the first tile's rounded corner
    QVERIFY(near(shot.pixel(72, 30), QColor(0, 200, 0))); // the gap between the tiles
    QVERIFY(near(shot.pixel(200, 30), QColor(0, 200, 0))); // beyond the last tile
}

void TestChatPhotos::stripTurnsTheWheelSideways()
{
    const MessageAttachment a = attachment(png(framed(80, 40)));
    ChatPhotoStrip strip({a, a, a, a, a, a}, 68, VeltoUI::surface(), {});
    strip.resize(200, 68);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    QScrollBar *bar = strip.scroll()->horizontalScrollBar();
    QWidget *viewport = strip.scroll()->viewport();
    const QPointF at(50, 30);

    // One wheel step with a vertical delta only. Any sideways movement must therefore come from
    // the strip. The event goes to the viewport, where a scroll area receives its wheel events.
    QWheelEvent down(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &down);
    QVERIFY(bar->value() > 0);
    QVERIFY(down.isAccepted());
    QVERIFY(!strip.leftFade()->isHidden());

    // At the start, a turn backwards is left to the views beneath.
    bar->setValue(0);
    QWheelEvent up(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &up);
    QCOMPARE(bar->value(), 0);
}

void TestChatPhotos::stripReleasedFromItsOwnCallback()
{
    const MessageAttachment a = attachment(png(framed(80, 40)));
    QWidget host;
    host.resize(300, 100);
    int opened = -1;
    // Clears itself when the strip is deleted, so the test can ask whether it is gone without
    // touching the raw pointer. The callbacks capture it by reference because it is set only after
    // the strip has been built.
    QPointer<ChatPhotoStrip> strip;
    auto *first = new ChatPhotoStrip(
        {a, a}, 68, VeltoUI::surface(),
        [&](int i) {
            // Recorded before the delete, since destroying the strip can take this callback with
            // it. The tile's press handler is still running at that point and must not touch the
            // tile afterwards.
            opened = i;
            delete strip.data();
        },
        [&](int) { delete strip.data(); }, &host);
    strip = first;
    first->setGeometry(0, 0, 300, 68);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QTest::mousePress(first->tiles().at(1), Qt::LeftButton, {}, QPoint(20, 40));
    QCOMPARE(opened, 1);
    QVERIFY(strip.isNull());

    auto *second = new ChatPhotoStrip({a}, 68, VeltoUI::surface(), {}, [&](int) { delete strip.data(); }, &host);
    strip = second;
    second->setGeometry(0, 0, 300, 68);
    // The host is already visible, and a child added to a visible parent stays hidden until it is
    // shown.
    second->show();
    // Covers the same deletion through the remove button, where the strip goes away while its
    // button is still handling the click.
    QTest::mouseClick(second->tiles().at(0)->removeControl(), Qt::LeftButton, {}, QPoint(8, 8));
    QVERIFY(strip.isNull());
}

// Brings a main of its own, so these tests build as a separate program from the other test
// classes.
QTEST_MAIN(TestChatPhotos)
#include "test_chat_photos.moc"
