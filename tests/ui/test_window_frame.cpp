/*
 * Starts the real application window on an offscreen screen and checks its content sizes, the
 * painting of the menu bar and the title buttons. main() describes the screen in a file that Qt
 * reads while QApplication is constructed, and initTestCase() then launches the delegate. The
 * tests share that one window, so each one puts back what it changes.
 */
#include "app/ApplicationDelegate.h"
#include "app/MainWindow.h"
#include "app/WindowContentView.h"
#include "ui/VeltoUI.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;

// QTest::addColumn() accepts only types declared to the metatype system.
Q_DECLARE_METATYPE(Appearance::Mode)

// The main window as start-up builds it, menu bar attached, on a screen large enough for its
// full size.
class TestWindowFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Closing a window must not end the event loop that the remaining tests wait in.
        QApplication::setQuitOnLastWindowClosed(false);
        // Stops here if the screen file was not applied, before the size checks fail for a less
        // obvious reason.
        QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1600, 1000));
        m_delegate.applicationDidFinishLaunching();
        QVERIFY(m_delegate.controller());
        QVERIFY(QTest::qWaitForWindowExposed(m_delegate.controller()));
    }

    // Runs after each data row, also after a failed one, so a forced mode does not leak into the
    // next test.
    void cleanup() { Appearance::force(std::nullopt); }

    // The bar comes on top of the content sizes.
    void contentSizes()
    {
        MainWindow *window = m_delegate.controller();
        QMenuBar *bar = window->menuBar();
        QVERIFY(bar && bar->isVisible());
        QVERIFY(bar->height() > 0);
        // Layout follows in later events, so the size is polled. With a bar 22 pixels high, the
        // window would be 870 high and the content would start at y 22.
        QTRY_COMPARE(window->root()->size(), QSize(1320, 848));
        QCOMPARE(window->height(), 848 + bar->height());
        QCOMPARE(window->root()->y(), bar->height());

        // The minimum includes the bar, which leaves 960 x 640 for the content.
        window->resize(window->minimumSize());
        QTRY_COMPARE(window->root()->size(), QSize(960, 640));
        // A request below the minimum is clamped, so the content keeps its size.
        window->resize(window->minimumSize() - QSize(100, 100));
        QTRY_COMPARE(window->root()->size(), QSize(960, 640));
        window->resize(1320, 848 + bar->height());
        QTRY_COMPARE(window->root()->size(), QSize(1320, 848));
    }

    // Nothing is drawn between the bar and the content: the bar's last row is the window fill.
    void noLineUnderMenuBar_data()
    {
        QTest::addColumn<Appearance::Mode>("mode");
        QTest::newRow("light") << Appearance::Light;
        QTest::newRow("dark") << Appearance::Dark;
    }

    void noLineUnderMenuBar()
    {
        QFETCH(Appearance::Mode, mode);
        Appearance::force(mode);
        MainWindow *window = m_delegate.controller();
        QMenuBar *bar = window->menuBar();
        const QImage image = bar->grab().toImage();
        const QColor paper = VeltoUI::paper().resolve(mode);
        // The screen is set up with a device pixel ratio of 1, so image rows are widget pixels; a
        // bar 22 high is checked in rows 20 and 21.
        for (int y : {image.height() - 2, image.height() - 1}) {
            int other = 0;
            for (int x = 0; x < image.width(); ++x)
                other += image.pixelColor(x, y).rgb() != paper.rgb();
            QVERIFY2(other == 0, qPrintable(u"row %1: %2 pixels"_s.arg(y).arg(other)));
        }
        // The titles are in ink.
        QCOMPARE(bar->palette().color(QPalette::WindowText), VeltoUI::ink().resolve(mode));
    }

    // Overlays that cover the whole window hide the title buttons and restore them.
    void windowButtonsHidden()
    {
        MainWindow *window = m_delegate.controller();
        QVERIFY(!window->windowButtonsHidden());
        window->setWindowButtonsHidden(true);
        QVERIFY(window->windowButtonsHidden());
        // Collapsing and expanding the sidebar must not bring the hidden buttons back.
        window->setSidebarCollapsed(true);
        window->setSidebarCollapsed(false);
        for (const auto kind : {WindowButton::Close, WindowButton::Minimize, WindowButton::Zoom})
            QVERIFY(!window->root()->windowButton(kind)->isVisible());
        window->setWindowButtonsHidden(false);
        QVERIFY(!window->windowButtonsHidden());
        for (const auto kind : {WindowButton::Close, WindowButton::Minimize, WindowButton::Zoom})
            QVERIFY(window->root()->windowButton(kind)->isVisible());
    }

private:
    // Constructed together with the test object, so main() creates that only after QApplication
    // exists and configure() has run.
    ApplicationDelegate m_delegate;
};

int main(int argc, char *argv[])
{
    // The offscreen platform's default screen (800 x 800) is smaller than the window.
    const QString config = QDir::tempPath() + u"/velto-window-frame-screen.json"_s;
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 2;
    file.write(R"({"screens": [{"name": "eDP-1", "x": 0, "y": 0, "width": 1600, "height": 1000,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    // Has to be set before QApplication is constructed, because that is when the platform plugin
    // is chosen and given its options. This is why QTEST_MAIN is not used here.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    ApplicationDelegate::configure();
    // Declared after app and therefore destroyed before it, as widgets must not outlive
    // QApplication.
    TestWindowFrame test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_frame.moc"
