// A styled view (rounded fill and hairline border) repainted in part, as a child's change or a
// hover asks for: the window then shows what a full paint shows, border and corners included.
#include "ui/VeltoUI.h"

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
};

QTEST_MAIN(TestKitStyleRepaint)
#include "test_kit_style_repaint.moc"
