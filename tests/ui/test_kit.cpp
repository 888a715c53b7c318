#include "support/TestPictures.h"
#include "ui/GlyphIconEngine.h"
#include "ui/PinLayout.h"
#include "ui/Rounding.h"
#include "ui/StyleDecorator.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoStyle.h"
#include "ui/VeltoUI.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Paints in logical coordinates onto a bitmap of device pixels, so side 16 at ratio 1.5 gives a 24
// by 24 image. The final conversion undoes premultiplication, which lets tests compare red, green
// and blue directly with the requested colour even where a pixel is translucent.
QImage paintIcon(const QIcon &icon, int side, qreal dpr)
{
    QImage image(qCeil(side * dpr), qCeil(side * dpr), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, QRect(0, 0, side, side));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Reference render in plain black, bypassing QIcon; its alpha channel is the glyph's coverage. The
// result of glyphImage() is dereferenced unchecked, so pass only stems that exist. The format
// matches paintIcon(), so the two images can be compared whole.
QImage untinted(const QString &stem, int side, qreal dpr)
{
    return GlyphIconEngine::render(*VeltoUI::glyphImage(stem), QSize(side, side), dpr, Qt::black)
        .convertToFormat(QImage::Format_ARGB32);
}

// Counts pixels with any alpha at all, so faint antialiased edges are included.
int visiblePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

} // namespace

class TestKit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and data row, including failed ones, so a forced
    // appearance cannot leak into the next test.
    void cleanup() { Appearance::force(std::nullopt); }

    void colours_data();
    void colours();
    void appearanceWalksParents();
    void appearanceGoesWithItsWidget();
    void appearanceChangeIsSignalled();
    void appearanceChangeRepaints();
    void appearanceFollowsPalette();

    void textFaces_data();
    void textFaces();
    void monoFace();
    void fontFilesRegisterByName();

    void aliases_data();
    void aliases();
    void stemForms_data();
    void stemForms();
    void invalidStemsGiveNoImage_data();
    void invalidStemsGiveNoImage();
    void tinting_data();
    void tinting();
    void tintFollowsAppearanceAtPaintTime();

    void buttons();
    void buttonShowsKeyboardFocus();
    void styleSecondCallReplacesFirst();
    void pinDoesNotReAddChild();
    void scrollBarsTakeNoWidth();

    void outwardRounding_data();
    void outwardRounding();
};

void TestKit::colours_data()
{
    QTest::addColumn<VeltoUI::Color>("colour");
    QTest::addColumn<QRgb>("light");
    QTest::addColumn<QRgb>("dark");
    // qRgba(r, g, b, alpha byte)
    QTest::newRow("ink") << VeltoUI::ink() << qRgba(0x30, 0x26, 0x5B, 255) << qRgba(0xF4, 0xF0, 0xFF, 255);
    QTest::newRow("muted") << VeltoUI::muted() << qRgba(0x56, 0x53, 0x5F, 255) << qRgba(0xBB, 0xB6, 0xC9, 255);
    QTest::newRow("accent") << VeltoUI::accent() << qRgba(0x51, 0x3B, 0xCC, 255) << qRgba(0xB1, 0x9A, 0xEE, 255);
    QTest::newRow("paper") << VeltoUI::paper() << qRgba(0xF8, 0xF6, 0xEF, 255) << qRgba(0x21, 0x1E, 0x27, 255);
    // The same value in both appearances, as with nectar below, so this row pins the colour but
    // cannot show that switching works.
    QTest::newRow("lilac") << VeltoUI::lilac() << qRgba(0xB1, 0x9A, 0xEE, 255) << qRgba(0xB1, 0x9A, 0xEE, 255);
    QTest::newRow("surface") << VeltoUI::surface() << qRgba(0xFF, 0xFF, 0xFF, 255) << qRgba(0x26, 0x23, 0x2D, 255);
    QTest::newRow("tint") << VeltoUI::tint() << qRgba(0xF2, 0xEF, 0xFB, 255) << qRgba(0x39, 0x32, 0x46, 255);
    QTest::newRow("line") << VeltoUI::line() << qRgba(0xD4, 0xD0, 0xC6, 255) << qRgba(0x53, 0x4E, 0x61, 255);
    QTest::newRow("nectar") << VeltoUI::nectar() << qRgba(0xE2, 0xF4, 0x9C, 255) << qRgba(0xE2, 0xF4, 0x9C, 255);
    // Alpha differs between appearances as well as hue: 48/255 is about 19% in light, 102/255 is
    // 40% in dark.
    QTest::newRow("overlay") << VeltoUI::overlay() << qRgba(0x30, 0x26, 0x5B, 48) << qRgba(0, 0, 0, 102);
    QTest::newRow("shadow") << VeltoUI::shadow() << qRgba(0x30, 0x26, 0x5B, 16) << qRgba(0, 0, 0, 48);
}

// Resolves the colour by widget, by null widget and by explicit appearance. With no override set,
// the first two must both follow the forced appearance.
void TestKit::colours()
{
    QFETCH(VeltoUI::Color, colour);
    QFETCH(QRgb, light);
    QFETCH(QRgb, dark);
    QWidget widget;
    Appearance::force(Appearance::Light);
    QCOMPARE(colour.resolve(&widget).rgba(), light);
    QCOMPARE(colour.resolve(nullptr).rgba(), light);
    Appearance::force(Appearance::Dark);
    QCOMPARE(colour.resolve(&widget).rgba(), dark);
    // Dark is still forced here, so getting the light value shows that an explicitly passed
    // appearance beats the forced one.
    QCOMPARE(colour.resolve(Appearance::Light).rgba(), light);
}

// The nearest override on the way up the parent chain decides, and the forced appearance applies
// only when none is found. The sibling check shows that an override stays within its own subtree.
void TestKit::appearanceWalksParents()
{
    Appearance::force(Appearance::Light);
    QWidget top;
    auto *dimmed = new QWidget(&top);
    auto *inner = new QWidget(dimmed);
    auto *sibling = new QWidget(&top);
    Appearance::setOverride(dimmed, Appearance::Dark);
    QCOMPARE(Appearance::of(inner), Appearance::Dark);
    QCOMPARE(Appearance::of(sibling), Appearance::Light);
    QCOMPARE(VeltoUI::ink().resolve(inner), VeltoUI::ink().dark);

    // An override nearer the widget wins over one further up.
    Appearance::setOverride(inner, Appearance::Light);
    QCOMPARE(Appearance::of(inner), Appearance::Light);

    // Passing nullopt removes an override. Inner resolved to Light until now, so the Dark result
    // below can only come from falling through to the forced value.
    Appearance::setOverride(dimmed, std::nullopt);
    Appearance::setOverride(inner, std::nullopt);
    Appearance::force(Appearance::Dark);
    QCOMPARE(Appearance::of(inner), Appearance::Dark);
}

void TestKit::appearanceGoesWithItsWidget()
{
    Appearance::force(Appearance::Light);
    // A widget made where one with its own appearance was takes the application's.
    for (int round = 0; round < 8; ++round) {
        auto *dark = new QWidget;
        Appearance::setOverride(dark, Appearance::Dark);
        QCOMPARE(Appearance::of(dark), Appearance::Dark);
        delete dark;
        std::unique_ptr<QWidget> fresh(new QWidget);
        QCOMPARE(Appearance::overrideOf(fresh.get()), std::nullopt);
        QCOMPARE(Appearance::of(fresh.get()), Appearance::Light);
    }
    // Removed and given again, it holds.
    QWidget widget;
    Appearance::setOverride(&widget, Appearance::Dark);
    Appearance::setOverride(&widget, std::nullopt);
    QCOMPARE(Appearance::of(&widget), Appearance::Light);
    Appearance::setOverride(&widget, Appearance::Dark);
    Appearance::setOverride(&widget, Appearance::Light);
    Appearance::force(Appearance::Dark);
    QCOMPARE(Appearance::of(&widget), Appearance::Light);
}

void TestKit::appearanceChangeIsSignalled()
{
    // Done before the spy exists, so a change signal from reaching this known starting point is
    // not counted.
    Appearance::force(Appearance::Light);
    QSignalSpy spy(Appearance::instance(), &Appearance::changed);
    Appearance::force(Appearance::Light);
    QCOMPARE(spy.size(), 0);
    Appearance::force(Appearance::Dark);
    QCOMPARE(spy.size(), 1);
    QWidget widget;
    Appearance::setOverride(&widget, Appearance::Dark);
    // The widget already resolved to Dark through the forced value, yet the signal fires because
    // its stored override went from none to Dark. Storing the same override again is silent.
    QCOMPARE(spy.size(), 2);
    Appearance::setOverride(&widget, Appearance::Dark);
    QCOMPARE(spy.size(), 2);
}

void TestKit::appearanceChangeRepaints()
{
    // Records the colour resolved at its last paint. It never calls update() itself, so a new
    // value in painted proves that the appearance change triggered the repaint.
    struct Swatch : QWidget
    {
        QColor painted;
        void paintEvent(QPaintEvent *) override
        {
            painted = VeltoUI::surface().resolve(this);
            QPainter(this).fillRect(rect(), painted);
        }
    };
    Appearance::force(Appearance::Light);
    QWidget top;
    top.resize(40, 40);
    auto *swatch = new Swatch;
    swatch->setParent(&top);
    swatch->resize(20, 20);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    // Repaints arrive through the event loop, so these checks poll instead of comparing once.
    QTRY_COMPARE(swatch->painted, VeltoUI::surface().light);
    // Nothing but the appearance changes, and the widget paints again in the new colours.
    Appearance::force(Appearance::Dark);
    QTRY_COMPARE(swatch->painted, VeltoUI::surface().dark);
    Appearance::force(Appearance::Light);
    QTRY_COMPARE(swatch->painted, VeltoUI::surface().light);
    // The override is set on the parent while the swatch is the child, so the repaint has to reach
    // descendants too.
    Appearance::setOverride(&top, Appearance::Dark);
    QTRY_COMPARE(swatch->painted, VeltoUI::surface().dark);
}

void TestKit::appearanceFollowsPalette()
{
    // No portal on this bus-less run: the palette's lightness decides.
    Appearance::force(std::nullopt);
    const QPalette original = QApplication::palette();
    // The palette is application-wide and a failing check returns early, so the guard restores it
    // on every way out.
    auto restore = qScopeGuard([&] { QApplication::setPalette(original); });
    // Needs a light starting palette; otherwise the change to dark below would not be a transition
    // and the signal counts would be off.
    QCOMPARE(Appearance::current(), Appearance::Light);
    QSignalSpy spy(Appearance::instance(), &Appearance::changed);
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x24));
    QApplication::setPalette(dark);
    QTRY_COMPARE(Appearance::current(), Appearance::Dark);
    QCOMPARE(spy.size(), 1);
    // Restored by hand as well as by the guard, because the way back to light is itself tested and
    // must add exactly one signal.
    QApplication::setPalette(original);
    QTRY_COMPARE(Appearance::current(), Appearance::Light);
    QCOMPARE(spy.size(), 2);
}

// Maps requested weights to the four faces expected. Weights below Normal settle on Regular and
// Black settles on Bold, while 550, halfway between Medium (500) and DemiBold (600), must give
// Medium.
void TestKit::textFaces_data()
{
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("faceWeight");
    QTest::newRow("thin") << int(QFont::Thin) << u"Regular"_s << int(QFont::Normal);
    QTest::newRow("light") << int(QFont::Light) << u"Regular"_s << int(QFont::Normal);
    QTest::newRow("regular") << int(QFont::Normal) << u"Regular"_s << int(QFont::Normal);
    QTest::newRow("medium") << int(QFont::Medium) << u"Medium"_s << int(QFont::Medium);
    QTest::newRow("between medium and semibold") << 550 << u"Medium"_s << int(QFont::Medium);
    QTest::newRow("semibold") << int(QFont::DemiBold) << u"SemiBold"_s << int(QFont::DemiBold);
    QTest::newRow("bold") << int(QFont::Bold) << u"Bold"_s << int(QFont::Bold);
    QTest::newRow("black") << int(QFont::Black) << u"Bold"_s << int(QFont::Bold);
}

void TestKit::textFaces()
{
    QFETCH(int, weight);
    QFETCH(QString, face);
    QFETCH(int, faceWeight);
    const QFont font = VeltoUI::font(13, QFont::Weight(weight));
    QCOMPARE(font.pixelSize(), 13);
    // QFont only holds the request; QFontInfo reports the font actually matched, so a missing
    // family shows up here as a substitute.
    const QFontInfo info(font);
    QCOMPARE(info.family(), u"Noto Sans SC"_s);
    QCOMPARE(info.styleName(), face);
    QCOMPARE(info.weight(), faceWeight);
    QCOMPARE(info.pixelSize(), 13);
}

void TestKit::monoFace()
{
    // Bold is requested on purpose: the result must still be the Regular face.
    const QFont font = VeltoUI::monoFont(11, QFont::Bold);
    const QFontInfo info(font);
    QCOMPARE(info.family(), u"IBM Plex Mono"_s);
    QCOMPARE(info.pixelSize(), 11);
    QCOMPARE(info.styleName(), u"Regular"_s);
}

// registerFont() takes a name without a space, while the font database knows the family as
// "Instrument Sans". An unknown name returns false.
void TestKit::fontFilesRegisterByName()
{
    QVERIFY(!VeltoUI::registerFont(u"NoSuchFont"_s));
    QVERIFY(VeltoUI::registerFont(u"InstrumentSans"_s));
    QVERIFY(VeltoUI::registerFont(u"InstrumentSans"_s)); // asked again: still available
    QVERIFY(QFontDatabase::hasFamily(u"Instrument Sans"_s));
    QFont avatar(u"Instrument Sans"_s);
    avatar.setWeight(QFont::Medium);
    QCOMPARE(QFontInfo(avatar).styleName(), u"Medium"_s);
}

// Pairs a symbol-style name with the glyph stem it must resolve to. Several names may share one
// stem, as the two download rows do.
void TestKit::aliases_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sameAs");
    QTest::newRow("trash") << u"trash"_s << u"trash-2"_s;
    QTest::newRow("square.and.arrow.down") << u"square.and.arrow.down"_s << u"download"_s;
    QTest::newRow("arrow.down.to.line") << u"arrow.down.to.line"_s << u"download"_s;
    QTest::newRow("doc.on.doc") << u"doc.on.doc"_s << u"copy"_s;
    QTest::newRow("square.on.square") << u"square.on.square"_s << u"copy"_s;
    QTest::newRow("pencil") << u"pencil"_s << u"feather"_s;
    QTest::newRow("collapse") << u"arrow.right.and.line.vertical.and.arrow.left"_s << u"collapse"_s;
    QTest::newRow("stop.fill") << u"stop.fill"_s << u"square"_s;
    QTest::newRow("arrow.up.right") << u"arrow.up.right"_s << u"arrow-up-right"_s;
}

// Compares the alias with its target and then with a direct render. Exact equality is possible
// because the tint is opaque black, the same colour untinted() uses.
void TestKit::aliases()
{
    QFETCH(QString, name);
    QFETCH(QString, sameAs);
    const QIcon aliased = VeltoUI::vector(name, 16, QColor(Qt::black));
    const QIcon direct = VeltoUI::vector(sameAs, 16, QColor(Qt::black));
    QVERIFY(!aliased.isNull());
    QVERIFY(!direct.isNull());
    const QImage a = paintIcon(aliased, 16, 1);
    // Two blank images would compare equal, so first make sure something was drawn.
    QVERIFY(visiblePixels(a) > 0);
    QCOMPARE(a, paintIcon(direct, 16, 1));
    QCOMPARE(a, untinted(sameAs, 16, 1));
}

void TestKit::invalidStemsGiveNoImage_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("unknown") << u"no-such-glyph"_s;
    QTest::newRow("upper case") << u"Trash-2"_s;
    QTest::newRow("parent path") << u"../lucide-x"_s;
    QTest::newRow("slash") << u"x/../x"_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("double hyphen") << u"trash--2"_s;
    // In Perl-style patterns a plain $ also matches just before a final newline, so this row
    // catches a name check that relies on it.
    QTest::newRow("trailing newline") << u"trash-2\n"_s;
}

void TestKit::stemForms_data()
{
    QTest::addColumn<QString>("stem");
    QTest::addColumn<bool>("valid");
    QTest::newRow("one word") << u"x"_s << true;
    QTest::newRow("words and digits") << u"arrow-up-1-0"_s << true;
    QTest::newRow("digits") << u"2"_s << true;
    QTest::newRow("leading hyphen") << u"-x"_s << false;
    QTest::newRow("trailing hyphen") << u"x-"_s << false;
    QTest::newRow("lone hyphen") << u"-"_s << false;
    QTest::newRow("space") << u"arrow up"_s << false;
    QTest::newRow("underscore") << u"arrow_up"_s << false;
    QTest::newRow("dot") << u"x.svg"_s << false;
    QTest::newRow("accented letter") << u"caf\u00e9"_s << false;
    QTest::newRow("full-width digit") << u"x-\uff12"_s << false;
    QTest::newRow("full-width letter") << u"\uff41"_s << false;
    QTest::newRow("NUL") << u"x\0y"_s << false;
}

void TestKit::stemForms()
{
    QFETCH(QString, stem);
    QFETCH(bool, valid);
    QCOMPARE(VeltoUI::validStem(stem), valid);
}

// Bad names must fail in the same way through all three entry points: null icons from vector() and
// icon(), and an empty result from glyphImage().
void TestKit::invalidStemsGiveNoImage()
{
    QFETCH(QString, name);
    QVERIFY(VeltoUI::vector(name, 16, VeltoUI::ink()).isNull());
    QVERIFY(VeltoUI::icon(name, 16, VeltoUI::ink()).isNull());
    QVERIFY(!VeltoUI::glyphImage(name));
}

void TestKit::tinting_data()
{
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("dpr 1 accent") << 1.0 << VeltoUI::accent().light;
    QTest::newRow("dpr 2 accent") << 2.0 << VeltoUI::accent().light;
    QTest::newRow("dpr 2 overlay (translucent)") << 2.0 << VeltoUI::overlay().light;
    QTest::newRow("dpr 1.5 white") << 1.5 << QColor(Qt::white);
}

void TestKit::tinting()
{
    QFETCH(qreal, dpr);
    QFETCH(QColor, colour);
    const int side = 16;
    const QImage image = paintIcon(VeltoUI::vector(u"trash"_s, side, colour), side, dpr);
    const QImage mask = untinted(u"trash-2"_s, side, dpr);
    // Rendered at device resolution, not scaled up from a 1x bitmap.
    QCOMPARE(mask.size(), QSize(qCeil(side * dpr), qCeil(side * dpr)));
    QCOMPARE(image.size(), mask.size());
    // A pixmap asked of the icon has the same pixels, shown at the logical size.
    const QPixmap pixmap = VeltoUI::vector(u"trash"_s, side, colour).pixmap(QSize(side, side), dpr);
    QCOMPARE(pixmap.size(), mask.size());
    QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(side, side));
    int visible = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int glyphAlpha = qAlpha(mask.pixel(x, y));
            // The glyph's coverage times the colour's alpha.
            QVERIFY2(qAbs(qAlpha(p) - glyphAlpha * colour.alpha() / 255) <= 1,
                     qPrintable(u"alpha at %1,%2"_s.arg(x).arg(y)));
            if (qAlpha(p) < 64)
                continue;
            ++visible;
            QVERIFY2(qAbs(qRed(p) - colour.red()) <= 4 && qAbs(qGreen(p) - colour.green()) <= 4
                         && qAbs(qBlue(p) - colour.blue()) <= 4,
                     qPrintable(u"colour at %1,%2"_s.arg(x).arg(y)));
        }
    }
    if (colour.alpha() == 255)
        QVERIFY(visible > 20);
}

void TestKit::tintFollowsAppearanceAtPaintTime()
{
    const QIcon icon = VeltoUI::vector(u"plus"_s, 16, VeltoUI::accent());
    // The colour of the most covered pixel, made opaque.
    auto opaqueColour = [](const QImage &image) {
        QRgb best = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > qAlpha(best))
                    best = image.pixel(x, y);
        return QColor::fromRgb(qRed(best), qGreen(best), qBlue(best));
    };
    Appearance::force(Appearance::Light);
    QCOMPARE(opaqueColour(paintIcon(icon, 16, 1)), VeltoUI::accent().light);
    Appearance::force(Appearance::Dark);
    QCOMPARE(opaqueColour(paintIcon(icon, 16, 1)), VeltoUI::accent().dark);

    // Painted on a widget, the glyph takes that widget's own appearance.
    Appearance::force(Appearance::Light);
    QWidget host;
    host.resize(16, 16);
    Appearance::setOverride(&host, Appearance::Dark);
    const QImage onWidget = [&] {
        struct Canvas : QWidget
        {
            QIcon glyph;
            using QWidget::QWidget;
            void paintEvent(QPaintEvent *) override
            {
                QPainter p(this);
                glyph.paint(&p, rect());
            }
        };
        auto *canvas = new Canvas(&host);
        canvas->glyph = icon;
        canvas->resize(16, 16);
        return TestPictures::rendered(*canvas, QImage::Format_ARGB32);
    }();
    QCOMPARE(opaqueColour(onWidget), VeltoUI::accent().dark);
}

void TestKit::buttons()
{
    int runs = 0;
    VeltoButton *glyphOnly = VeltoUI::button(QString(), u"xmark"_s, [&] { ++runs; });
    // The button has no parent, so the test owns it. It is declared after runs, which its handler
    // captures by reference, and is therefore destroyed first.
    std::unique_ptr<VeltoButton> holdA(glyphOnly);
    QVERIFY(!glyphOnly->icon().isNull());
    QCOMPARE(glyphOnly->accessibleName(), QString());
    QCOMPARE(glyphOnly->iconSize(), QSize(14, 14));
    glyphOnly->resize(glyphOnly->sizeHint());
    QTest::mouseClick(glyphOnly, Qt::LeftButton);
    QCOMPARE(runs, 1);
    // The tint recolours the symbol's glyph, but not an image the caller put in its place.
    const qint64 symbolIcon = glyphOnly->icon().cacheKey();
    glyphOnly->setContentTint(VeltoUI::paper());
    QVERIFY(glyphOnly->icon().cacheKey() != symbolIcon);
    const QIcon replaced = VeltoUI::icon(u"xmark"_s, 9, VeltoUI::muted());
    glyphOnly->setIcon(replaced);
    glyphOnly->setContentTint(VeltoUI::accent());
    QCOMPARE(glyphOnly->icon().cacheKey(), replaced.cacheKey());

    std::unique_ptr<VeltoButton> titled(VeltoUI::button(u"展开全文"_s, QString(), {}));
    QVERIFY(titled->icon().isNull());
    QCOMPARE(titled->accessibleName(), u"展开全文"_s);
    QCOMPARE(titled->font().pixelSize(), 13);
    QCOMPARE(QFontInfo(titled->font()).family(), u"Noto Sans SC"_s);
    // The title gives way in tight layouts.
    QVERIFY(titled->minimumSizeHint().width() < titled->sizeHint().width());
    titled->resize(titled->sizeHint());
    QTest::mouseClick(titled.get(), Qt::LeftButton); // no handler: nothing happens, no crash

    // The title is drawn in the content tint.
    Appearance::force(Appearance::Light);
    // Looks for one pixel of the exact muted colour, since antialiased edges blend with the
    // background. No tint was set on this button, so this also fixes muted as the default.
    const QImage picture = titled->grab().toImage();
    bool mutedInk = false;
    for (int y = 0; y < picture.height() && !mutedInk; ++y)
        for (int x = 0; x < picture.width() && !mutedInk; ++x)
            mutedInk = picture.pixelColor(x, y) == VeltoUI::muted().light;
    QVERIFY(mutedInk);
}

void TestKit::buttonShowsKeyboardFocus()
{
    Appearance::force(Appearance::Dark);
    QWidget window;
    window.resize(200, 80);
    // A plain focusable widget that holds focus first, so that Tab has somewhere to move from and
    // Backtab somewhere to return to.
    auto *first = new QWidget(&window);
    first->setFocusPolicy(Qt::StrongFocus);
    first->setGeometry(0, 0, 10, 10);
    VeltoButton *button = VeltoUI::button(u"复制"_s, u"doc.on.doc"_s, {});
    button->setParent(&window);
    button->setGeometry(20, 20, 90, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    first->setFocus();
    const QColor accent = VeltoUI::accent().dark;
    // Captures the button variable by reference, so pointing it at another button later makes the
    // same lambda measure that one.
    auto accentPixels = [&] {
        const QImage image = button->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y).rgb() == accent.rgb();
        return n;
    };
    // The zero baseline shows that the button's normal drawing has no accent pixels, so any found
    // later belong to the focus ring.
    QCOMPARE(accentPixels(), 0);
    QTest::keyClick(&window, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), button);
    // A ring around the button: at least its two long sides.
    QVERIFY2(accentPixels() > 2 * 80, qPrintable(QString::number(accentPixels())));
    QTest::keyClick(&window, Qt::Key_Backtab);
    QTRY_COMPARE(QApplication::focusWidget(), first);
    QCOMPARE(accentPixels(), 0);

    // The focus a window hands its first control when it is activated is not shown.
    QWidget other;
    other.resize(200, 80);
    VeltoButton *only = VeltoUI::button(u"复制"_s, QString(), {});
    only->setParent(&other);
    only->setGeometry(20, 20, 90, 30);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTRY_COMPARE(QApplication::focusWidget(), only);
    // Redirects accentPixels() to the second window's button.
    button = only;
    QCOMPARE(accentPixels(), 0);
}

// Samples a 40 by 30 view at its centre (20, 15), the middle of its top edge (20, 0) and its
// corner (0, 0), which tell fill, border and rounding apart. Restyling must reuse or replace the
// single decorator, never stack another.
void TestKit::styleSecondCallReplacesFirst()
{
    Appearance::force(Appearance::Light);
    QWidget view;
    view.resize(40, 30);
    VeltoUI::style(&view, VeltoUI::paper(), 6);
    VeltoUI::style(&view, VeltoUI::tint(), 6, VeltoUI::accent());
    QCOMPARE(view.findChildren<StyleDecorator *>().size(), 1);

    QImage image = view.grab().toImage();
    QCOMPARE(image.pixelColor(20, 15), VeltoUI::tint().light);
    QCOMPARE(image.pixelColor(20, 0), VeltoUI::accent().light); // hairline border
    // Rounded corners leave the very corner unpainted.
    QVERIFY(image.pixelColor(0, 0) != VeltoUI::tint().light);

    // No new style() call is made, so the decorator has to resolve its colours again when it
    // paints.
    Appearance::force(Appearance::Dark);
    image = view.grab().toImage();
    QCOMPARE(image.pixelColor(20, 15), VeltoUI::tint().dark);
    QCOMPARE(image.pixelColor(20, 0), VeltoUI::accent().dark);

    // Without a border the fill reaches the edge.
    VeltoUI::style(&view, VeltoUI::surface(), 0);
    image = view.grab().toImage();
    QCOMPARE(image.pixelColor(20, 0), VeltoUI::surface().dark);
    QCOMPARE(image.pixelColor(0, 0), VeltoUI::surface().dark);
    QCOMPARE(view.findChildren<StyleDecorator *>().size(), 1);
}

// Pinning the same child twice updates its insets without a second layout item, and pinning a
// parentless widget makes it a child of the container.
void TestKit::pinDoesNotReAddChild()
{
    QWidget container;
    container.resize(200, 100);
    auto *child = new QWidget(&container);
    auto *other = new QWidget;
    VeltoUI::pin(child, &container, QMargins(4, 2, 8, 6)); // left, top, right, bottom
    VeltoUI::pin(child, &container, QMargins(10, 5, 20, 15));
    VeltoUI::pin(other, &container, {});
    QCOMPARE(other->parentWidget(), &container);
    QCOMPARE(container.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
    auto *layout = qobject_cast<PinLayout *>(container.layout());
    QVERIFY(layout);
    QCOMPARE(layout->count(), 2);
    QCOMPARE(layout->insetsOf(child), QMargins(10, 5, 20, 15));

    container.show();
    QVERIFY(QTest::qWaitForWindowExposed(&container));
    // The second set of insets applies: width 200 - 10 - 20 = 170 and height 100 - 5 - 15 = 80.
    // After the resize below, the same sums give 270 and 130.
    QCOMPARE(child->geometry(), QRect(10, 5, 170, 80));
    QCOMPARE(other->geometry(), QRect(0, 0, 200, 100));
    container.resize(300, 150);
    QTRY_COMPARE(child->geometry(), QRect(10, 5, 270, 130));
}

void TestKit::scrollBarsTakeNoWidth()
{
    // setStyle() does not take ownership, so the style is declared before the area and outlives
    // it.
    VeltoStyle style;
    QScrollArea area;
    area.setStyle(&style);
    // A style set on a widget is not passed on to its children, so the scroll bar needs its own
    // call.
    area.verticalScrollBar()->setStyle(&style);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget;
    content->setMinimumSize(100, 2000);
    area.setWidget(content);
    // Without a frame, only a scroll bar that reserves space could make the viewport narrower than
    // 200.
    area.setFrameShape(QFrame::NoFrame);
    area.resize(200, 300);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QVERIFY(area.verticalScrollBar()->isVisible());
    // The bar overlays the content instead of narrowing the viewport.
    QCOMPARE(area.viewport()->width(), 200);
    // The transient hint is what makes Qt's scroll area lay the bar over the viewport.
    QCOMPARE(style.styleHint(QStyle::SH_ScrollBar_Transient), 1);
}

void TestKit::outwardRounding_data()
{
    QTest::addColumn<QRectF>("frame");
    QTest::addColumn<QRect>("rounded");
    QTest::newRow("whole") << QRectF(10, 20, 30, 40) << QRect(10, 20, 30, 40);
    QTest::newRow("fractions widen") << QRectF(0.5, 0.25, 10, 10) << QRect(0, 0, 11, 11);
    QTest::newRow("right edge half way") << QRectF(0, 0, 10.5, 0.5) << QRect(0, 0, 11, 1);
    // 0.82 × 800 − 1e-9 lies just left of 656, and so does the right edge just left of 820.
    QTest::newRow("origin just under a whole point") << QRectF(0.82 * 800 - 1e-9, 0, 0.82 * 200, 20)
                                                     << QRect(655, 0, 165, 20);
    QTest::newRow("edge just under a whole point") << QRectF(0, 0, 0.82 * 800, 19.999999999) << QRect(0, 0, 656, 20);
    QTest::newRow("edge just over a whole point") << QRectF(0, 0, 100.000001, 20) << QRect(0, 0, 101, 20);
    QTest::newRow("negative width") << QRectF(5, 5, -3, 10) << QRect(5, 5, 0, 10);
    QTest::newRow("negative height") << QRectF(5, 5, 10, -0.5) << QRect(5, 5, 10, 0);
    QTest::newRow("negative origin") << QRectF(-2.5, -1, 4, 2) << QRect(-3, -1, 5, 2);
}

// Frames laid by hand are rounded outward: they cover the exact frame, whatever arithmetic noise.
void TestKit::outwardRounding()
{
    QFETCH(QRectF, frame);
    QFETCH(QRect, rounded);
    QCOMPARE(Rounding::outward(frame), rounded);
    QCOMPARE(Rounding::outward(frame.x(), frame.y(), frame.width(), frame.height()), rounded);
}

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestKit)
#include "test_kit.moc"
