#include "app/ApplicationDelegate.h"
#include "ui/ApplicationTheme.h"
#include "ui/VeltoStyle.h"
#include "ui/VeltoUI.h"

#include <QApplication>
#include <QFontInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(Appearance::Mode)

namespace {

QMenu *topMenu(QMenuBar *bar, const QString &title)
{
    for (QAction *top : bar->actions()) {
        if (top->text() == title)
            return top->menu();
    }
    return nullptr;
}

QImage picture(QWidget *widget)
{
    widget->ensurePolished();
    widget->resize(widget->sizeHint());
    return widget->grab().toImage();
}

// How many pixels of the image have exactly that colour.
int count(const QImage &image, const QColor &color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y).rgb() == color.rgb();
    return n;
}

// Pixels whose colour is close to the given one (anti-aliased text).
int near(const QImage &image, const QColor &color, int tolerance = 40)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += qAbs(c.red() - color.red()) + qAbs(c.green() - color.green()) + qAbs(c.blue() - color.blue())
                 <= tolerance;
        }
    }
    return n;
}

bool hasKitFont(const QFont &font)
{
    return QFontInfo(font).family() == u"Noto Sans SC"_s && font.pixelSize() == 13;
}

QMessageBox *shownAboutBox()
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(top); box && box->isVisible())
            return box;
    }
    return nullptr;
}

} // namespace

// Qt's own widgets (menus, tooltips, dialogs) take the kit's colours for the appearance and the
// kit's fonts.
class TestAppTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setStyle(new VeltoStyle);
        ApplicationTheme::install();
    }

    void cleanup() { Appearance::force(std::nullopt); }

    void applicationFont()
    {
        QVERIFY(hasKitFont(QApplication::font()));
        QMenu menu;
        QVERIFY(hasKitFont(menu.font()));
        QCOMPARE(QFontInfo(QToolTip::font()).family(), u"Noto Sans SC"_s);
    }

    void modes_data()
    {
        QTest::addColumn<Appearance::Mode>("mode");
        QTest::newRow("light") << Appearance::Light;
        QTest::newRow("dark") << Appearance::Dark;
    }

    // Menus made before the appearance changes follow it, and menus made later start in it.
    void menus_data() { modes_data(); }
    void menus()
    {
        QFETCH(Appearance::Mode, mode);
        const Appearance::Mode other = mode == Appearance::Dark ? Appearance::Light : Appearance::Dark;
        Appearance::force(other);
        ApplicationDelegate delegate;
        delegate.installMenus();
        QMenu *edit = topMenu(delegate.menuBar(), u"编辑"_s);
        QVERIFY(edit);
        Appearance::force(mode);

        QMenu later;
        QAction *checked = later.addAction(u"本机用户"_s);
        checked->setCheckable(true);
        checked->setChecked(true);
        later.addAction(u"另一项"_s);

        const QColor surface = VeltoUI::surface().resolve(mode);
        const QColor ink = VeltoUI::ink().resolve(mode);
        const QColor tint = VeltoUI::tint().resolve(mode);
        for (QMenu *menu : {edit, &later}) {
            // As before a menu is shown.
            menu->ensurePolished();
            QCOMPARE(menu->palette().color(QPalette::Window), surface);
            QCOMPARE(menu->palette().color(QPalette::Text), ink);
            menu->setActiveAction(menu->actions().constFirst());
            const QImage image = picture(menu);
            // Mostly the surface, the current item on a tint plate, text in ink; never white in dark,
            // never Fusion's blue.
            QVERIFY2(count(image, surface) > image.width() * image.height() / 3, qPrintable(menu->title()));
            QVERIFY(count(image, tint) > 100);
            QVERIFY(near(image, ink) > 20);
            QCOMPARE(near(image, QColor(0x30, 0x8C, 0xC6), 60), 0);
            if (mode == Appearance::Dark)
                QCOMPARE(count(image, Qt::white), 0);
            menu->setActiveAction(nullptr);
        }
        // The check mark is the kit's, in accent.
        QVERIFY(near(picture(&later), VeltoUI::accent().resolve(mode), 30) > 5);
    }

    void tooltips_data() { modes_data(); }
    void tooltips()
    {
        QFETCH(Appearance::Mode, mode);
        Appearance::force(mode);
        QCOMPARE(QToolTip::palette().color(QPalette::ToolTipBase), VeltoUI::surface().resolve(mode));
        QCOMPARE(QToolTip::palette().color(QPalette::ToolTipText), VeltoUI::ink().resolve(mode));
        QWidget anchor;
        anchor.resize(100, 40);
        anchor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&anchor));
        QToolTip::showText(anchor.mapToGlobal(QPoint(10, 10)), u"收起侧栏"_s, &anchor);
        QWidget *tip = nullptr;
        QTRY_VERIFY((tip = [] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->inherits("QTipLabel") && top->isVisible())
                    return top;
            return static_cast<QWidget *>(nullptr);
        }()));
        const QImage image = tip->grab().toImage();
        QVERIFY(count(image, VeltoUI::surface().resolve(mode)) > image.width() * image.height() / 2);
        // Thin anti-aliased strokes of a small font.
        QVERIFY(near(image, VeltoUI::ink().resolve(mode), 100) > 10);
        QToolTip::hideText();
    }

    // The about box: the name and version, a Chinese button, the kit's colours; it does not block.
    void aboutBox_data() { modes_data(); }
    void aboutBox()
    {
        QFETCH(Appearance::Mode, mode);
        Appearance::force(mode);
        ApplicationDelegate::showAbout(nullptr);
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = shownAboutBox()));
        QVERIFY(box->text().contains(u"Velto"_s));
        QCOMPARE(box->windowTitle(), u"关于 Velto"_s);
        const QList<QAbstractButton *> buttons = box->buttons();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->text(), u"好"_s);
        QVERIFY(hasKitFont(buttons.first()->font()));
        // The bird as the sidebar shows it in this appearance.
        const QImage icon = box->iconPixmap().toImage();
        QVERIFY(near(icon, VeltoUI::accent().resolve(mode), 24) > 100);
        QCOMPARE(box->palette().color(QPalette::Window), VeltoUI::paper().resolve(mode));
        QCOMPARE(box->palette().color(QPalette::WindowText), VeltoUI::ink().resolve(mode));
        // An open box follows a later change.
        const Appearance::Mode other = mode == Appearance::Dark ? Appearance::Light : Appearance::Dark;
        Appearance::force(other);
        QCOMPARE(box->palette().color(QPalette::Window), VeltoUI::paper().resolve(other));
        const QImage image = box->grab().toImage();
        QVERIFY(count(image, VeltoUI::paper().resolve(other)) > image.width() * image.height() / 3);
        buttons.first()->click();
        QTRY_VERIFY(!shownAboutBox());
    }

    void scrollBarsShowOnlyWhileTheUserScrolls()
    {
        // A list too long for its area: shown, laid out, resized and scrolled by the program, its
        // bar stays hidden; the user's own scrolling shows it, and it fades again.
        QScrollArea area;
        area.setFrameShape(QFrame::NoFrame);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        auto *content = new QWidget;
        content->setFixedSize(200, 900);
        area.setWidget(content);
        area.resize(220, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QScrollBar *bar = area.verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        const auto barPixels = [&] {
            const QImage image = area.grab().toImage();
            const QColor background = image.pixelColor(5, 5);
            int differing = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = image.width() - 16; x < image.width(); ++x)
                    differing += image.pixelColor(x, y) != background ? 1 : 0;
            }
            return differing;
        };
        QTest::qWait(300);
        QCOMPARE(barPixels(), 0);
        area.resize(230, 240);
        bar->setValue(bar->maximum());
        QTest::qWait(300);
        QCOMPARE(barPixels(), 0);

        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QTest::qWait(50);
        QVERIFY(barPixels() > 0);
        QTRY_COMPARE_WITH_TIMEOUT(barPixels(), 0, 3000);
    }
};

QTEST_MAIN(TestAppTheme)
#include "test_app_theme.moc"
