// A styled view (rounded fill and hairline border) repainted in part, as a child's change or a
// hover asks for: the window then shows what a full paint shows, border and corners included.
// A view whose style covers it hides what lies under it; one whose style does not (translucent,
// rounded, restyled so) shows it.
#include "ui/VeltoUI.h"

#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

class TestKitStyleRepaint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void partialRepaintMatchesFullPaint_data()
    {
        QTest::addColumn<QRect>("dirty");
        QTest::newRow("across the top edge") << QRect(100, 0, 60, 20);
        QTest::newRow("across the left edge") << QRect(0, 80, 20, 40);
        QTest::newRow("a rounded corner") << QRect(0, 0, 30, 30);
        QTest::newRow("inside") << QRect(60, 60, 80, 40);
        QTest::newRow("across the bottom edge") << QRect(120, 180, 40, 20);
    }

    void partialRepaintMatchesFullPaint()
    {
        QFETCH(QRect, dirty);
        QWidget window;
        window.resize(260, 220);
        auto *styled = new QWidget(&window);
        styled->setGeometry(10, 10, 240, 200);
        VeltoUI::style(&window, VeltoUI::paper(), 0);
        VeltoUI::style(styled, VeltoUI::surface(), 22, VeltoUI::line());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Something else was painted over the view's area; only the dirty part is painted again.
        const QImage before = window.grab().toImage();
        styled->repaint(dirty);
        QWindow *handle = window.windowHandle();
        const QImage shown = handle->screen()->grabWindow(handle->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown, before.convertToFormat(QImage::Format_RGB32));
    }

    void viewShowsWhatLiesUnderItsStyle_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("restyled");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<qreal>("radius");
        const QColor translucent = VeltoUI::overlay().light;
        QTest::newRow("translucent") << int(Appearance::Light) << false << translucent << 0.0;
        QTest::newRow("rounded") << int(Appearance::Light) << false << VeltoUI::surface().light << 22.0;
        QTest::newRow("square, then translucent") << int(Appearance::Light) << true << translucent << 0.0;
        QTest::newRow("square, then rounded") << int(Appearance::Dark) << true << VeltoUI::surface().dark << 22.0;
        QTest::newRow("square, opaque") << int(Appearance::Dark) << true << VeltoUI::surface().dark << 0.0;
    }

    void viewShowsWhatLiesUnderItsStyle()
    {
        QFETCH(int, mode);
        QFETCH(bool, restyled);
        QFETCH(QColor, fill);
        QFETCH(qreal, radius);
        Appearance::force(Appearance::Mode(mode));
        QWidget window;
        window.resize(260, 220);
        auto *view = new QWidget(&window);
        view->setGeometry(10, 10, 240, 200);
        VeltoUI::style(&window, VeltoUI::paper(), 0);
        if (restyled)
            VeltoUI::style(view, VeltoUI::surface(), 0);
        VeltoUI::style(view, fill, radius);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // What the window shows where it lies under the view: in the view's middle, and at its
        // corner, outside a rounding.
        const QColor paper = VeltoUI::paper().resolve(Appearance::Mode(mode));
        QImage expected(1, 1, QImage::Format_RGB32);
        expected.fill(paper);
        QPainter(&expected).fillRect(expected.rect(), fill);
        const QImage shown =
            window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.pixelColor(130, 110), expected.pixelColor(0, 0));
        QCOMPARE(shown.pixelColor(10, 10), radius > 0 ? paper : expected.pixelColor(0, 0));
        Appearance::force(std::nullopt);
    }
};

QTEST_MAIN(TestKitStyleRepaint)
#include "test_kit_style_repaint.moc"
