#include "app/ApplicationDelegate.h"
#include "app/MainWindow.h"
#include "app/WindowContentView.h"
#include "support/ShotPath.h"
#include "ui/VeltoUI.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(Appearance::Mode)
Q_DECLARE_METATYPE(QList<WorkspaceSection>)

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

    // The workspace panel keeps its rounded corners and its hairline border over whichever screen
    // it shows, also after switching sections and back.
    void workspaceCornersAfterSwitching_data()
    {
        QTest::addColumn<Appearance::Mode>("mode");
        QTest::addColumn<QList<WorkspaceSection>>("sections");
        const QList<WorkspaceSection> there{WorkspaceSection::actions, WorkspaceSection::conversations};
        QTest::newRow("light, at start") << Appearance::Light << QList<WorkspaceSection>();
        QTest::newRow("light, actions and back") << Appearance::Light << there;
        QTest::newRow("dark, actions and back") << Appearance::Dark << there;
        QTest::newRow("light, on actions") << Appearance::Light << QList<WorkspaceSection>{WorkspaceSection::actions};
        QTest::newRow("dark, twice") << Appearance::Dark << (there + there);
    }

    void workspaceCornersAfterSwitching()
    {
        QFETCH(Appearance::Mode, mode);
        QFETCH(QList<WorkspaceSection>, sections);
        Appearance::force(mode);
        MainWindow *window = m_delegate.controller();
        for (const WorkspaceSection section : sections)
            window->select(section);
        QCoreApplication::processEvents();
        const QImage image = window->grab().toImage();
        const QRect panel = window->root()->workspace()->geometry().translated(window->root()->pos());
        const QColor paper = VeltoUI::paper().resolve(mode);
        const QColor line = VeltoUI::line().resolve(mode);
        const auto near = [&](QPoint at, const QColor &expected) {
            const QColor found = image.pixelColor(at);
            const int distance = std::abs(found.red() - expected.red()) + std::abs(found.green() - expected.green())
                                 + std::abs(found.blue() - expected.blue());
            return distance <= 6 ? QString() : u"(%1, %2) is %3, not %4"_s.arg(at.x()).arg(at.y()).arg(
                                                    found.name(), expected.name());
        };
        // Just inside each corner of the panel's frame, outside its 16-point rounding: the window fill.
        const QList<QPoint> corners{panel.topLeft() + QPoint(2, 2), panel.topRight() + QPoint(-2, 2),
                                    panel.bottomLeft() + QPoint(2, -2), panel.bottomRight() + QPoint(-2, -2)};
        for (const QPoint &corner : corners) {
            const QString wrong = near(corner, paper);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
        // The hairline along the middle of each edge.
        const QPoint centre = panel.center();
        const QList<QPoint> edges{{centre.x(), panel.top()}, {centre.x(), panel.bottom()},
                                  {panel.left(), centre.y()}, {panel.right(), centre.y()}};
        for (const QPoint &edge : edges) {
            const QString wrong = near(edge, line);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
        const QString name = u"window-"_s + QString::fromUtf8(QTest::currentDataTag()).replace(u", "_s, u"-"_s).replace(u' ', u'-');
        if (const std::optional<QString> shot = shotPath(name + u".png"_s))
            image.save(*shot);
        window->select(WorkspaceSection::conversations);
    }

    // Tab reaches the window's own buttons, one after the other, and the focused one shows a ring
    // in the accent colour around it.
    void windowButtonsFocusRing_data()
    {
        QTest::addColumn<Appearance::Mode>("mode");
        QTest::addColumn<bool>("collapsed");
        QTest::newRow("light") << Appearance::Light << false;
        QTest::newRow("dark") << Appearance::Dark << false;
        QTest::newRow("light, sidebar collapsed") << Appearance::Light << true;
    }

    void windowButtonsFocusRing()
    {
        QFETCH(Appearance::Mode, mode);
        QFETCH(bool, collapsed);
        Appearance::force(mode);
        MainWindow *window = m_delegate.controller();
        window->setSidebarCollapsed(collapsed);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        WindowContentView *root = window->root();
        const QColor accent = VeltoUI::accent().resolve(mode);
        // Accent pixels in a band just outside the button's circle, above and below it (beside it,
        // a neighbour's ring may reach).
        const auto ringPixels = [&](WindowButton *button) {
            const QImage image = root->grab().toImage();
            const QPointF centre = QRectF(button->geometry()).center();
            const qreal radius = button->width() / 2.0;
            int found = 0;
            for (int y = 0; y < image.height() && y < 60; ++y) {
                for (int x = 0; x < 80; ++x) {
                    const qreal distance = std::hypot(x + 0.5 - centre.x(), y + 0.5 - centre.y());
                    if (distance < radius + 0.5 || distance > radius + 4 || std::abs(x + 0.5 - centre.x()) > radius / 2)
                        continue;
                    const QColor pixel = image.pixelColor(x, y);
                    found += std::abs(pixel.red() - accent.red()) + std::abs(pixel.green() - accent.green())
                                 + std::abs(pixel.blue() - accent.blue())
                             < 40;
                }
            }
            return found;
        };
        const QList<WindowButton *> buttons{root->windowButton(WindowButton::Close),
                                            root->windowButton(WindowButton::Minimize),
                                            root->windowButton(WindowButton::Zoom)};
        for (WindowButton *button : buttons) {
            QVERIFY(!button->hasFocus());
            QCOMPARE(ringPixels(button), 0);
        }
        // Backwards from the window's focus (at first the search field), past the sidebar's controls.
        QVERIFY(QApplication::focusWidget());
        for (int presses = 0; QApplication::focusWidget() != buttons.first() && presses < 40; ++presses)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        for (int i = 0; i < buttons.size(); ++i) {
            if (i > 0)
                QTest::keyClick(buttons.at(i - 1), Qt::Key_Tab);
            QTRY_VERIFY(buttons.at(i)->hasFocus());
            for (int j = 0; j < buttons.size(); ++j) {
                if (j == i)
                    QVERIFY2(ringPixels(buttons.at(j)) > 0, qPrintable(buttons.at(j)->accessibleName()));
                else
                    QCOMPARE(ringPixels(buttons.at(j)), 0);
            }
            if (i == 0) {
                const QString name = u"window-button-focus-"_s
                                     + QString::fromUtf8(QTest::currentDataTag()).replace(u", "_s, u"-"_s).replace(u' ', u'-');
                if (const std::optional<QString> shot = shotPath(name + u".png"_s))
                    window->grab().save(*shot);
            }
        }
        // The ring goes with the focus.
        QTest::keyClick(buttons.last(), Qt::Key_Tab);
        QTRY_VERIFY(!buttons.last()->hasFocus());
        for (WindowButton *button : buttons)
            QCOMPARE(ringPixels(button), 0);
        window->setSidebarCollapsed(false);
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
