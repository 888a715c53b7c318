#include "actions/ActionWorkspace.h"
#include "app/BrandButton.h"
#include "app/MainWindow.h"
#include "app/WindowContentView.h"
#include "app/WindowPlacement.h"
#include "chat/workspace/ChatWorkspace.h"
#include "support/StoreTestSupport.h"
#include "ui/ResourceBundle.h"
#include "ui/StyleDecorator.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QWindow>

Q_DECLARE_METATYPE(WorkspaceSection)

using namespace Qt::StringLiterals;

namespace {

// Gives a new settings object on each call. Used as a temporary, it writes pending changes when
// destroyed at the end of the statement, so a later read or file check sees them.
QSettings preferences() { return QSettings(u"Velto"_s, u"Velto"_s); }

// Each window gets a store of its own, so changes made in one test do not reach the next. The
// preview flag also decides whether the sidebar preference is read and written.
std::unique_ptr<MainWindow> makeWindow(bool preview)
{
    // The screens work on a store; the preview samples keep the user's data out of it.
    return std::make_unique<MainWindow>(std::make_shared<VeltoStore>(true, std::make_shared<UnusedModelStreaming>()),
                                        preview);
}

// Runs pending deferred deletes, so replaced sidebar elements are gone.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Direct children only, so labels inside rows are left out. Hidden elements are included, unlike
// in the lookups below; call flushDeletes first when replaced ones would disturb the result.
QList<QWidget *> sidebarElements(const MainWindow &window)
{
    return window.root()->sidebar()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
}

// Returns null when there is no match, which tests use to prove a button is absent. Hidden buttons
// are skipped, so one that awaits deletion is not taken for its replacement.
VeltoButton *sidebarButton(const MainWindow &window, const QString &name)
{
    for (auto *button : window.root()->sidebar()->findChildren<VeltoButton *>(Qt::FindDirectChildrenOnly)) {
        if (!button->isHidden() && button->accessibleName() == name)
            return button;
    }
    return nullptr;
}

BrandButton *brand(const MainWindow &window)
{
    for (auto *mark : window.root()->sidebar()->findChildren<BrandButton *>(Qt::FindDirectChildrenOnly)) {
        if (!mark->isHidden())
            return mark;
    }
    return nullptr;
}

// Searches at any depth, because a row's title is a child of the row's button and not of the
// sidebar itself.
VeltoLabel *sidebarLabel(const MainWindow &window, const QString &text)
{
    for (auto *label : window.root()->sidebar()->findChildren<VeltoLabel *>()) {
        if (!label->isHidden() && label->text() == text)
            return label;
    }
    return nullptr;
}

// The nearly opaque pixels of the picture close to the colour.
int opaquePixelsNear(const QImage &image, const QColor &colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.alpha() > 200
                 && qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue()) < 24;
        }
    }
    return n;
}

// The order is that of the rows from top to bottom; sidebarGeometry adds up their positions while
// walking this list.
const QStringList rowTitles = {u"会话"_s, u"收藏"_s, u"AI 指令"_s, u"AI 模型"_s, u"设置"_s};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Closing a window here must not end the test's own application.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void init()
    {
        // Every test starts without a preferences file.
        QSettings settings = preferences();
        // The emptied settings are written out before the file is removed. Otherwise a pending
        // change could create the file again after the removal, and the tests that check for its
        // absence would fail.
        settings.clear();
        settings.sync();
        QFile::remove(settings.fileName());
    }

    void placement_data()
    {
        QTest::addColumn<QRect>("visible");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("smaller screen") << QRect(0, 0, 1280, 775) << QRect(0, 0, 1280, 775);
        // The window keeps its 1320 by 848 and is centred: (1920 - 1320) / 2 = 300 and (1080 -
        // 848) / 2 = 116.
        QTest::newRow("larger screen") << QRect(0, 0, 1920, 1080) << QRect(300, 116, 1320, 848);
        // Centring is relative to the visible area, so the panel's offset is added: 32 + (1048 -
        // 848) / 2 = 132.
        QTest::newRow("top panel") << QRect(0, 32, 1920, 1048) << QRect(300, 132, 1320, 848);
        QTest::newRow("second screen") << QRect(1920, 0, 2560, 1440) << QRect(2540, 296, 1320, 848);
        // Negative origins work the same way: -1440 + (1440 - 1320) / 2 = -1380 and 100 + (900 -
        // 848) / 2 = 126.
        QTest::newRow("screen left of primary") << QRect(-1440, 100, 1440, 900) << QRect(-1380, 126, 1320, 848);
        // Width and height are limited separately. The width shrinks to 1200 and starts at 0,
        // while the full height is still centred at (1000 - 848) / 2 = 76.
        QTest::newRow("narrower only") << QRect(0, 0, 1200, 1000) << QRect(0, 76, 1200, 848);
        // The minimum size wins; the window then starts at the visible area's edge.
        QTest::newRow("below minimum") << QRect(0, 0, 800, 600) << QRect(0, 0, 960, 640);
        // The two axes can follow different rules: the width is raised to the minimum 960, while
        // the height takes the available 700.
        QTest::newRow("narrower than minimum, offset") << QRect(100, 50, 900, 700) << QRect(100, 50, 960, 700);
        // Here the height is raised to 640 and starts at the top edge 50, while the width fits and
        // is centred at 100 + (1500 - 1320) / 2 = 190.
        QTest::newRow("lower than minimum, offset") << QRect(100, 50, 1500, 600) << QRect(190, 50, 1320, 640);
    }

    void placement()
    {
        QFETCH(QRect, visible);
        QFETCH(QRect, expected);
        QCOMPARE(WindowPlacement::frame(MainWindow::initialSize, visible, MainWindow::minimumContentSize), expected);
    }

    void builtInScreen_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<qsizetype>("index");
        QTest::newRow("none") << QStringList{} << qsizetype(-1);
        QTest::newRow("external only") << QStringList{u"HDMI-1"_s, u"DP-2"_s} << qsizetype(-1);
        QTest::newRow("eDP after HDMI") << QStringList{u"HDMI-1"_s, u"eDP-1"_s} << qsizetype(1);
        // Two names qualify, and the earlier one in the list wins.
        QTest::newRow("LVDS") << QStringList{u"DP-1"_s, u"LVDS1"_s, u"eDP-1"_s} << qsizetype(1);
        QTest::newRow("DSI") << QStringList{u"DSI-1"_s} << qsizetype(0);
        // The connector type must begin the name; finding it further inside does not count.
        QTest::newRow("not a prefix") << QStringList{u"HDMI-eDP"_s} << qsizetype(-1);
    }

    void builtInScreen()
    {
        QFETCH(QStringList, names);
        QFETCH(qsizetype, index);
        QCOMPARE(WindowPlacement::builtInIndex(names), index);
    }

    void windowGeometry()
    {
        auto window = makeWindow(false);
        QCOMPARE(window->windowTitle(), u"Velto"_s);
        QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(window->minimumSize(), QSize(960, 640));
        // The offscreen screen is smaller than the window: it is clamped, but never below the minimum.
        const QRect available = WindowPlacement::builtInScreen()->availableGeometry();
        // The expected frame is computed from the screen in use, so the check holds for whatever
        // size the platform reports.
        QCOMPARE(window->geometry(),
                 WindowPlacement::frame(MainWindow::initialSize, available, MainWindow::minimumContentSize));
        QCOMPARE(window->section(), WorkspaceSection::conversations);
        QVERIFY(!window->collapsed());
    }

    void windowButtons_data()
    {
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<int>("side");
        QTest::addColumn<QList<int>>("xs");
        // The buttons are 13 wide and start 18 apart, which leaves gaps of 5.
        QTest::newRow("expanded") << false << 13 << QList<int>{17, 35, 53};
        // At 10 wide and 11 apart the group spans 16 to 48, which centres it in the 64 wide
        // sidebar.
        QTest::newRow("collapsed") << true << 10 << QList<int>{16, 27, 38};
    }

    void windowButtons()
    {
        QFETCH(bool, collapsed);
        QFETCH(int, side);
        QFETCH(QList<int>, xs);
        auto window = makeWindow(true);
        // Layouts repeated (and a collapse toggled back and forth) never compound.
        window->setSidebarCollapsed(!collapsed);
        window->setSidebarCollapsed(collapsed);
        window->root()->layoutNow();
        for (const auto kind : {WindowButton::Close, WindowButton::Minimize, WindowButton::Zoom}) {
            const QRect frame = window->root()->windowButton(kind)->geometry();
            QCOMPARE(frame.size(), QSize(side, side));
            // The button kind doubles as the index into the positions, so the columns above must
            // keep the order close, minimize, zoom.
            QCOMPARE(frame.x(), xs.at(kind));
            // Centred 23 points below the root's top edge (to half a point).
            QVERIFY2(qAbs(frame.top() + side / 2.0 - 23) <= 0.5, qPrintable(QString::number(frame.top())));
        }
    }

    // A sidebar control pressed from the keyboard is made again with the sidebar: the focus stays
    // on it (or, for the collapse button that goes, on the brand mark that expands again) instead
    // of passing to whatever follows in the window.
    void sidebarKeyboardFocusSurvivesRebuild_data()
    {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QString>("focused");
        QTest::addColumn<bool>("collapsedAfter");
        QTest::addColumn<WorkspaceSection>("sectionAfter");
        QTest::newRow("collapse") << u"收起侧栏"_s << u"brand"_s << true << WorkspaceSection::conversations;
        QTest::newRow("brand expands") << u"brand"_s << u"brand"_s << false << WorkspaceSection::conversations;
        QTest::newRow("actions row") << u"AI 指令"_s << u"AI 指令"_s << false << WorkspaceSection::actions;
        QTest::newRow("conversations row") << u"会话"_s << u"会话"_s << false << WorkspaceSection::conversations;
    }

    void sidebarKeyboardFocusSurvivesRebuild()
    {
        QFETCH(QString, pressed);
        QFETCH(QString, focused);
        QFETCH(bool, collapsedAfter);
        QFETCH(WorkspaceSection, sectionAfter);
        auto window = makeWindow(true);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        if (pressed == u"brand"_s)
            window->setSidebarCollapsed(true);
        if (pressed == u"会话"_s)
            window->select(WorkspaceSection::actions);
        QWidget *control = pressed == u"brand"_s ? static_cast<QWidget *>(brand(*window))
                                                  : sidebarButton(*window, pressed);
        QVERIFY(control);
        control->setFocus(Qt::TabFocusReason);
        QVERIFY(control->hasFocus());
        QTest::keyClick(control, Qt::Key_Space);
        QCOMPARE(window->collapsed(), collapsedAfter);
        QCOMPARE(window->section(), sectionAfter);
        flushDeletes();
        QWidget *expected = focused == u"brand"_s ? static_cast<QWidget *>(brand(*window))
                                                   : sidebarButton(*window, focused);
        QVERIFY(expected);
        QCOMPARE(QApplication::focusWidget(), expected);
    }

    void windowButtonsStayInFullScreen()
    {
        auto window = makeWindow(true);
        const QRect expanded = window->root()->windowButton(WindowButton::Zoom)->geometry();
        window->setWindowState(Qt::WindowFullScreen);
        window->setSidebarCollapsed(true);
        // In full screen the buttons hold their place although the sidebar has collapsed; the
        // collapsed position is applied once the window is back to normal.
        QCOMPARE(window->root()->windowButton(WindowButton::Zoom)->geometry(), expanded);
        window->setWindowState(Qt::WindowNoState);
        window->root()->layoutNow();
        QCOMPARE(window->root()->windowButton(WindowButton::Zoom)->geometry().x(), 38);
    }

    void windowButtonsAct()
    {
        auto window = makeWindow(true);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::mouseClick(window->root()->windowButton(WindowButton::Zoom), Qt::LeftButton);
        // State changes pass through the window system and may arrive later, so these checks
        // retry. Closing takes effect within the click and is checked at once.
        QTRY_VERIFY(window->isMaximized());
        QTest::mouseClick(window->root()->windowButton(WindowButton::Zoom), Qt::LeftButton);
        QTRY_VERIFY(!window->isMaximized());
        QTest::mouseClick(window->root()->windowButton(WindowButton::Minimize), Qt::LeftButton);
        QTRY_VERIFY(window->isMinimized());
        // Must bring a minimized window back, not merely call it visible.
        window->showWindow();
        QVERIFY(!window->isMinimized());
        QVERIFY(window->isVisible());
        QTest::mouseClick(window->root()->windowButton(WindowButton::Close), Qt::LeftButton);
        QVERIFY(!window->isVisible());
    }

    // The frameless window offers resizing at its edges: the pointer shows it there, and only there.
    void edgeCursor_data()
    {
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<int>("shape");
        // The test window is 960 by 640, so these points lie within three pixels of an edge and
        // the corner points within two of both.
        QTest::newRow("left edge") << QPoint(2, 300) << int(Qt::SizeHorCursor);
        QTest::newRow("right edge") << QPoint(957, 300) << int(Qt::SizeHorCursor);
        QTest::newRow("bottom edge") << QPoint(500, 637) << int(Qt::SizeVerCursor);
        QTest::newRow("top-left corner") << QPoint(1, 1) << int(Qt::SizeFDiagCursor);
        QTest::newRow("top-right corner") << QPoint(958, 1) << int(Qt::SizeBDiagCursor);
        QTest::newRow("inside") << QPoint(500, 300) << int(Qt::ArrowCursor);
    }

    void edgeCursor()
    {
        QFETCH(QPoint, position);
        QFETCH(int, shape);
        auto window = makeWindow(true);
        window->setGeometry(0, 0, 960, 640);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QWindow *handle = window->windowHandle();
        // The pointer first goes to the left edge, so the "inside" row proves that the resize
        // cursor is taken back, not merely that it was never set.
        QTest::mouseMove(handle, QPoint(2, 300));
        QTest::mouseMove(handle, position);
        QCOMPARE(int(handle->cursor().shape()), shape);
    }

    void rootLayout_data()
    {
        QTest::addColumn<int>("rootWidth");
        QTest::addColumn<int>("sidebarWidth");
        QTest::addColumn<int>("workspaceWidth");
        QTest::newRow("expanded") << 1000 << 190 << 810;
        QTest::newRow("collapsed") << 1000 << 64 << 936;
        // The workspace gets what the sidebar leaves, 1000 - 190 = 810 in the first row, but never
        // a negative width: 50 - 190 gives 0. The sidebar keeps its 190 and runs past the root's
        // edge.
        QTest::newRow("narrower than the sidebar") << 50 << 190 << 0;
    }

    void rootLayout()
    {
        QFETCH(int, rootWidth);
        QFETCH(int, sidebarWidth);
        QFETCH(int, workspaceWidth);
        WindowContentView root;
        root.setSidebarWidth(sidebarWidth);
        root.resize(rootWidth, 500);
        // Applies the layout directly, since this view is not shown and the geometry is read right
        // away.
        root.layoutNow();
        QCOMPARE(root.sidebar()->geometry(), QRect(0, 0, sidebarWidth, 500));
        QCOMPARE(root.workspace()->geometry(), QRect(sidebarWidth, 0, workspaceWidth, 500));
    }

    void sidebarGeometry_data()
    {
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<QRect>("brandFrame");
        QTest::addColumn<int>("rowInset");
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<int>("avatarX");
        QTest::newRow("expanded") << false << QRect(18, 47, 113, 60) << 12 << 39 << 17;
        // The collapsed brand spans 14 to 50 and is centred in 64. The rows become squares: 64 - 2
        // * 6 = 52, equal to their height.
        QTest::newRow("collapsed") << true << QRect(14, 47, 36, 60) << 6 << 52 << 16;
    }

    void sidebarGeometry()
    {
        QFETCH(bool, collapsed);
        QFETCH(QRect, brandFrame);
        QFETCH(int, rowInset);
        QFETCH(int, rowHeight);
        QFETCH(int, avatarX);
        auto window = makeWindow(true);
        window->setSidebarCollapsed(collapsed);
        // Removes the elements of the replaced sidebar, because the avatar search below also looks
        // at hidden ones.
        flushDeletes();
        const QWidget *sidebar = window->root()->sidebar();
        const int width = collapsed ? 64 : 190;
        QCOMPARE(sidebar->width(), width);

        QVERIFY(brand(*window));
        QCOMPARE(brand(*window)->geometry(), brandFrame);

        // The first row starts at 118 and each next one follows after its height plus 5: expanded
        // 118, 162, 206, 250, 294, and collapsed 118, 175, 232, 289, 346.
        int top = 118;
        for (const QString &title : rowTitles) {
            VeltoButton *row = sidebarButton(*window, title);
            QVERIFY2(row, qPrintable(title));
            QCOMPARE(row->geometry(), QRect(rowInset, top, width - 2 * rowInset, rowHeight));
            // The title label only while expanded.
            QCOMPARE(row->findChild<VeltoLabel *>() != nullptr, !collapsed);
            top += rowHeight + 5;
        }

        VeltoButton *collapse = sidebarButton(*window, u"收起侧栏"_s);
        VeltoButton *account = sidebarButton(*window, u"本机账户"_s);
        VeltoLabel *name = sidebarLabel(*window, MainWindow::accountName(true));
        if (collapsed) {
            QVERIFY(!collapse);
            QVERIFY(!account);
            QVERIFY(!name);
        } else {
            QVERIFY(collapse && account && name);
            QCOMPARE(collapse->geometry(), QRect(width - 44, 10, 26, 26));
            QCOMPARE(account->geometry().size(), QSize(18, 24));
            // QRect::right() is the last column inside the rectangle, so one is added to get the
            // edge, 190 - 15 = 175.
            QCOMPARE(account->geometry().right() + 1, width - 15);
            // The name starts after the avatar: its x of 17, its width of 31 and a gap of 9.
            QCOMPARE(name->x(), 17 + 31 + 9);
        }

        // The avatar keeps its distance from the bottom when the window grows.
        window->resize(1100, 900);
        const QWidget *avatar = nullptr;
        for (const QWidget *element : sidebarElements(*window)) {
            // The avatar has no name to search for, so it is recognised by its fill. The selected
            // row also has a decorator, but with another fill.
            if (StyleDecorator::of(element) && StyleDecorator::of(element)->fill() == VeltoUI::nectar())
                avatar = element;
        }
        QVERIFY(avatar);
        // Measured from the bottom: 28 points of margin below the 31 point avatar. A position kept
        // from before the resize would fail here.
        QCOMPARE(avatar->geometry(), QRect(avatarX, sidebar->height() - 28 - 31, 31, 31));
        if (!collapsed)
            QCOMPARE(name->geometry().center().y(), avatar->geometry().center().y());
    }

    void rows_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("会话") << u"会话"_s << true << u"会话"_s;
        QTest::newRow("收藏") << u"收藏"_s << false << u"收藏（尚未开放）"_s;
        QTest::newRow("AI 指令") << u"AI 指令"_s << true << u"AI 指令"_s;
        QTest::newRow("AI 模型") << u"AI 模型"_s << false << u"AI 模型（尚未开放）"_s;
        QTest::newRow("设置") << u"设置"_s << false << u"设置（尚未开放）"_s;
    }

    // Runs through both selectable sections, so each row is seen selected and unselected where it
    // can be. The sidebar is rebuilt in between, which is why row, style and label are fetched
    // again in each round.
    void rows()
    {
        QFETCH(QString, title);
        QFETCH(bool, enabled);
        QFETCH(QString, toolTip);
        auto window = makeWindow(true);
        for (const auto section : {WorkspaceSection::conversations, WorkspaceSection::actions}) {
            window->select(section);
            flushDeletes();
            VeltoButton *row = sidebarButton(*window, title);
            QVERIFY(row);
            QCOMPARE(row->isEnabled(), enabled);
            QCOMPARE(row->toolTip(), toolTip);
            // The button itself carries no text; the child label draws the title. A text on both
            // would be painted twice.
            QCOMPARE(row->text(), QString());
            const bool selected = title == WorkspaceSections::rawValue(section);
            const StyleDecorator *style = StyleDecorator::of(row);
            // Having a decorator at all marks the selected row; an unselected one has none.
            QCOMPARE(style != nullptr, selected);
            if (style) {
                QCOMPARE(style->fill(), VeltoUI::tint());
                QCOMPARE(style->radius(), 12.0);
                QVERIFY(!style->border());
            }
            auto *label = row->findChild<VeltoLabel *>();
            QVERIFY(label);
            QCOMPARE(label->text(), title);
            QCOMPARE(label->color(), selected ? VeltoUI::accent() : VeltoUI::muted());
            QCOMPARE(label->font().weight(), selected ? QFont::Medium : QFont::Normal);
        }
    }

    void appearanceChangeRecolours()
    {
        auto window = makeWindow(true);
        Appearance::force(Appearance::Light);
        // Fetched once and used after the switch, so the same labels must repaint in the new
        // colours without a rebuild of the sidebar.
        VeltoLabel *selected = sidebarLabel(*window, u"会话"_s);
        VeltoLabel *name = sidebarLabel(*window, MainWindow::accountName(true));
        QVERIFY(selected && name);
        // The painted text takes the colour of the appearance in force.
        auto painted = [](QWidget *label, const QColor &colour) {
            // Grabbing renders the label anew each time. The count takes exact colour matches,
            // which the fully covered parts of the glyphs provide.
            const QImage image = label->grab().toImage();
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += image.pixelColor(x, y).rgb() == colour.rgb();
            return n;
        };
        QVERIFY(painted(selected, VeltoUI::accent().light) > 0);
        Appearance::force(Appearance::Dark);
        QVERIFY(painted(selected, VeltoUI::accent().dark) > 0);
        // No pixel may keep the old colour, which a cached rendering would show.
        QCOMPARE(painted(selected, VeltoUI::accent().light), 0);
        QVERIFY(painted(name, VeltoUI::ink().dark) > 0);
        Appearance::force(std::nullopt);
    }

    // The sidebar's glyphs as the window shows them after each appearance change, back and forth:
    // the selected row's in the accent, the others muted, each in the appearance in force.
    void appearanceChangeRepaintsGlyphs()
    {
        auto window = makeWindow(true);
        Appearance::force(Appearance::Light);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto glyphOf = [&](const QString &title) {
            VeltoButton *row = sidebarButton(*window, title);
            return row ? row->findChild<QWidget *>(u"glyph"_s, Qt::FindDirectChildrenOnly) : nullptr;
        };
        QWidget *selected = glyphOf(u"会话"_s);
        QWidget *other = glyphOf(u"AI 指令"_s);
        QVERIFY(selected && other);
        // The glyph's most covered pixel in the window's shown frame: the one farthest from the
        // row's background just left of it.
        auto ink = [&](const QImage &shown, QWidget *glyph) {
            const QRect area(glyph->mapTo(window.get(), QPoint(0, 0)), glyph->size());
            const QColor background = shown.pixelColor(area.left() - 2, area.center().y());
            auto distance = [](const QColor &a, const QColor &b) {
                return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
            };
            QColor best = background;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor pixel = shown.pixelColor(x, y);
                    if (distance(pixel, background) > distance(best, background))
                        best = pixel;
                }
            }
            return distance(best, background) > 0 ? best : QColor();
        };
        auto close = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
        };
        for (const auto mode : {Appearance::Light, Appearance::Dark, Appearance::Light, Appearance::Dark}) {
            Appearance::force(mode);
            const QColor accent = VeltoUI::accent().resolve(mode);
            const QColor muted = VeltoUI::muted().resolve(mode);
            QTRY_VERIFY(close(ink(window->screen()->grabWindow(window->winId()).toImage(), selected), accent));
            const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
            QVERIFY2(close(ink(shown, other), muted), qPrintable(ink(shown, other).name()));
        }
        Appearance::force(std::nullopt);
    }

    void selectSwitchesScreens()
    {
        auto window = makeWindow(true);
        window->show();
        QVERIFY(window->chat()->isVisible());
        QVERIFY(!window->actions()->isVisible());

        window->select(WorkspaceSection::actions);
        QCOMPARE(window->section(), WorkspaceSection::actions);
        QVERIFY(window->actions()->isVisible());
        QVERIFY(!window->chat()->isVisible());
        // The screen must sit inside the workspace and fill it; visibility alone would not show
        // that.
        QCOMPARE(window->actions()->parentWidget(), window->root()->workspace());
        QCOMPARE(window->actions()->geometry(), window->root()->workspace()->rect());

        window->select(WorkspaceSection::conversations);
        QVERIFY(window->chat()->isVisible());
        QVERIFY(!window->actions()->isVisible());
    }

    void selectSameSectionKeepsScreen()
    {
        auto window = makeWindow(true);
        window->show();
        flushDeletes();
        // The guarded pointer turns null when the button is deleted, which makes the rebuild below
        // observable.
        const QPointer<VeltoButton> oldRow = sidebarButton(*window, u"会话"_s);

        struct EventLog : QObject
        {
            QList<QEvent::Type> types;
            bool eventFilter(QObject *, QEvent *event) override
            {
                // A screen that is taken out and put back would pass through at least one of these
                // events, even if it ended up visible again.
                if (event->type() == QEvent::Hide || event->type() == QEvent::Show ||
                    event->type() == QEvent::ParentChange)
                    types.append(event->type());
                // Returning false lets the events go on to the chat screen, so the log does not
                // alter what it observes.
                return false;
            }
        } log;
        // Installed after the window is shown, so the first show event is not counted. The log is
        // declared after the window and is destroyed before it.
        window->chat()->installEventFilter(&log);
        window->select(WorkspaceSection::conversations);
        flushDeletes();
        QVERIFY(log.types.isEmpty());
        QVERIFY(window->chat()->isVisible());
        // The sidebar was drawn again all the same.
        QVERIFY(!oldRow);
        QVERIFY(sidebarButton(*window, u"会话"_s));
    }

    void preferenceReadAtStart_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("collapsed");
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("false") << QVariant(false) << false;
    }

    void preferenceReadAtStart()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, collapsed);
        // The "absent" row holds an invalid variant and writes nothing, so the window meets a
        // missing key. The value must be stored before the window is made, since it is read at
        // construction.
        if (stored.isValid())
            preferences().setValue(MainWindow::compactSidebarKey, stored);
        auto window = makeWindow(false);
        QCOMPARE(window->collapsed(), collapsed);
        QCOMPARE(window->root()->sidebarWidth(), collapsed ? 64 : 190);
        QCOMPARE(brand(*window)->collapsed(), collapsed);
    }

    void preferenceWrittenOnChange()
    {
        auto window = makeWindow(false);
        window->setSidebarCollapsed(true);
        // Read through a new settings object, so the value has to have left the window and reached
        // the shared settings.
        QCOMPARE(preferences().value(MainWindow::compactSidebarKey), QVariant(true));
        window->setSidebarCollapsed(false);
        QCOMPARE(preferences().value(MainWindow::compactSidebarKey), QVariant(false));
        window->setSidebarCollapsed(true);
        // The first window is gone before the next is made, so the state can come only from the
        // stored preference.
        window.reset();
        // A new window starts as the last one was left.
        QVERIFY(makeWindow(false)->collapsed());
    }

    void previewNeverTouchesPreference()
    {
        const QString path = preferences().fileName();
        // Stops the test before it writes if the settings file lies outside the test's
        // configuration directory.
        QVERIFY2(path.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")), "preferences outside the test's home");
        QVERIFY(!QFile::exists(path));
        // Several changes in a row must not even create the file, which init removed beforehand.
        auto window = makeWindow(true);
        window->setSidebarCollapsed(true);
        window->setSidebarCollapsed(false);
        window->setSidebarCollapsed(true);
        QVERIFY(!QFile::exists(path));

        // A stored collapsed state is not read in preview either.
        preferences().setValue(MainWindow::compactSidebarKey, true);
        preferences().sync();
        // The file's bytes are kept before the second window exists, so the comparison at the end
        // also covers its construction.
        const QByteArray before = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        auto second = makeWindow(true);
        QVERIFY(!second->collapsed());
        QCOMPARE(second->root()->sidebarWidth(), 190);
        // Would overwrite the stored true if the preview wrote its state. Comparing the bytes
        // catches that and any other rewrite.
        second->setSidebarCollapsed(false);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    void clicksRebuildSidebarSafely()
    {
        auto window = makeWindow(true);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        // The click rebuilds the sidebar that holds the clicked button. The old button must
        // outlive its own click handling, so deletion is deferred, and flushDeletes then carries
        // it out.
        QTest::mouseClick(sidebarButton(*window, u"AI 指令"_s), Qt::LeftButton);
        QCOMPARE(window->section(), WorkspaceSection::actions);
        flushDeletes();
        QVERIFY(window->actions()->isVisible());

        // A disabled row does nothing.
        QTest::mouseClick(sidebarButton(*window, u"设置"_s), Qt::LeftButton);
        QCOMPARE(window->section(), WorkspaceSection::actions);
        flushDeletes();

        // The brand mark does nothing while expanded.
        QPointer<BrandButton> mark = brand(*window);
        QTest::mouseClick(mark, Qt::LeftButton);
        QVERIFY(!window->collapsed());
        // The mark still exists, so the click did not rebuild the sidebar either.
        QVERIFY(mark);

        QTest::mouseClick(sidebarButton(*window, u"收起侧栏"_s), Qt::LeftButton);
        QVERIFY(window->collapsed());
        QCOMPARE(window->root()->sidebarWidth(), 64);
        flushDeletes();
        // After the collapse the old mark is deleted and the pointer is null; the next step has to
        // look up the new one.
        QVERIFY(!mark);
        QVERIFY(!sidebarButton(*window, u"收起侧栏"_s));

        QTest::mouseClick(brand(*window), Qt::LeftButton);
        QVERIFY(!window->collapsed());
        flushDeletes();

        QTest::mouseClick(sidebarButton(*window, u"会话"_s), Qt::LeftButton);
        QCOMPARE(window->section(), WorkspaceSection::conversations);
        flushDeletes();
        // Exactly one set of elements remains.
        int marks = 0;
        // Counts hidden elements too, so a leftover from one of the four rebuilds would show up as
        // a second mark.
        for (QWidget *element : sidebarElements(*window))
            marks += qobject_cast<BrandButton *>(element) ? 1 : 0;
        QCOMPARE(marks, 1);
    }

    void brandMark()
    {
        auto window = makeWindow(true);
        window->show();
        window->activateWindow();
        // The mark reacts to the pointer only in an active window, so the hover part below depends
        // on this wait.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));

        QCOMPARE(brand(*window)->image(), BrandButton::Image::lockup);
        QCOMPARE(brand(*window)->toolTip(), QString());
        QCOMPARE(brand(*window)->accessibleName(), u"Velto"_s);

        window->setSidebarCollapsed(true);
        // The lookup is repeated because collapsing replaced the mark. No flush is needed, as
        // hidden elements are skipped.
        BrandButton *mark = brand(*window);
        QCOMPARE(mark->image(), BrandButton::Image::bird);
        QCOMPARE(mark->toolTip(), u"展开侧栏"_s);
        QCOMPARE(mark->accessibleName(), u"展开侧栏"_s);

        // Enter and leave events are sent directly, which makes the hover independent of where the
        // real pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), mark->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(mark, &enter);
        QCOMPARE(mark->image(), BrandButton::Image::expandGlyph);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(mark, &leave);
        QCOMPARE(mark->image(), BrandButton::Image::bird);
    }

    // In dark the artwork is drawn in the dark accent, which reads on the dark window fill.
    void brandMarkInDark_data()
    {
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<bool>("dark");
        QTest::newRow("lockup, light") << false << false;
        QTest::newRow("lockup, dark") << false << true;
        QTest::newRow("bird, light") << true << false;
        QTest::newRow("bird, dark") << true << true;
    }

    void brandMarkInDark()
    {
        QFETCH(bool, collapsed);
        QFETCH(bool, dark);
        Appearance::force(dark ? Appearance::Dark : Appearance::Light);
        auto restore = qScopeGuard([] { Appearance::force(std::nullopt); });
        auto window = makeWindow(true);
        window->setSidebarCollapsed(collapsed);
        BrandButton *mark = brand(*window);
        QCOMPARE(mark->image(), collapsed ? BrandButton::Image::bird : BrandButton::Image::lockup);
        const QImage image = mark->grab().toImage();
        const int shown = opaquePixelsNear(image, dark ? VeltoUI::accent().dark : VeltoUI::accent().light);
        const int other = opaquePixelsNear(image, dark ? VeltoUI::accent().light : VeltoUI::accent().dark);
        QVERIFY2(shown > 100, qPrintable(QString::number(shown)));
        QCOMPARE(other, 0);
    }

    // The mark shown once follows later appearance changes, back and forth.
    void brandMarkFollowsAppearance()
    {
        auto window = makeWindow(true);
        BrandButton *mark = brand(*window);
        QVERIFY(mark);
        auto restore = qScopeGuard([] { Appearance::force(std::nullopt); });
        auto accentPixels = [mark](const QColor &colour) { return opaquePixelsNear(mark->grab().toImage(), colour); };
        for (const auto mode : {Appearance::Light, Appearance::Dark, Appearance::Light, Appearance::Dark}) {
            Appearance::force(mode);
            const auto other = mode == Appearance::Light ? Appearance::Dark : Appearance::Light;
            QVERIFY(accentPixels(VeltoUI::accent().resolve(mode)) > 100);
            QCOMPARE(accentPixels(VeltoUI::accent().resolve(other)), 0);
        }
    }

    // The window's icon is the bird, drawn from its picture at every size asked for.
    void windowIconIsTheBird_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("16") << 16 << 1.0;
        QTest::newRow("48") << 48 << 1.0;
        QTest::newRow("256") << 256 << 1.0;
        QTest::newRow("32 at 2x") << 32 << 2.0;
    }

    void windowIconIsTheBird()
    {
        QFETCH(int, side);
        QFETCH(qreal, scale);
        auto window = makeWindow(false);
        const QIcon icon = window->windowIcon();
        QVERIFY(!icon.isNull());
        const QImage shown = icon.pixmap(QSize(side, side), scale).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(shown.size(), QSize(side, side) * scale);
        QImage expected(QSize(side, side) * scale, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QSvgRenderer bird(ResourceBundle::file(u"bird"_s, u"svg"_s));
            QVERIFY(bird.isValid());
            QPainter painter(&expected);
            bird.render(&painter);
        }
        expected.setDevicePixelRatio(scale);
        QCOMPARE(shown, expected.convertToFormat(QImage::Format_ARGB32));
        int accent = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                accent += shown.pixelColor(x, y) == VeltoUI::accent().light;
        QVERIFY(accent > 0);
    }

    void darkArtworkSwapsKitColours()
    {
        // One colour appears in upper and in lower case, so the replacement has to ignore case.
        // Everything around the colours must come out unchanged.
        const QByteArray svg = R"(<svg><path fill="#513BCC"/><circle fill="#F8F6EF"/><g fill="#513bcc"/></svg>)";
        const QByteArray dark = BrandButton::darkArtwork(svg);
        QCOMPARE(dark, QByteArray(R"(<svg><path fill="#B19AEE"/><circle fill="#211E27"/><g fill="#B19AEE"/></svg>)"));
    }

    // The sidebar's texts truncate at the tail with "…" instead of being clipped.
    void sidebarTextsElide()
    {
        auto window = makeWindow(false);
        window->resize(1100, 800);
        VeltoLabel *name = sidebarLabel(*window, u"本机用户"_s);
        QVERIFY(name);
        QVERIFY(!name->isElided());
        QCOMPARE(name->displayedText(), u"本机用户"_s);
        VeltoButton *account = sidebarButton(*window, u"本机账户"_s);
        // The name must end before the account button begins, or the two would overlap.
        QVERIFY(name->geometry().right() < account->geometry().left());
        // Resizing the label directly forces the elision without a sidebar layout in between.
        name->resize(30, name->height());
        QVERIFY(name->isElided());
        QVERIFY(name->displayedText().endsWith(u'…'));
        VeltoLabel *row = sidebarLabel(*window, u"AI 指令"_s);
        QVERIFY(row);
        row->resize(20, row->height());
        QVERIFY(row->displayedText().endsWith(u'…'));
    }

    // The window is never shown and so is not active. The same enter event that changes the image
    // in brandMark must leave both the hover state and the image alone here.
    void hoverIgnoredWhileInactive()
    {
        auto window = makeWindow(true);
        window->setSidebarCollapsed(true);
        BrandButton *mark = brand(*window);
        QVERIFY(!mark->isActiveWindow());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(mark, &enter);
        QVERIFY(!mark->hovered());
        QCOMPARE(mark->image(), BrandButton::Image::bird);
    }

    void accountMenu()
    {
        auto window = makeWindow(false);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(sidebarLabel(*window, u"本机用户"_s) != nullptr, true);
        QTest::mouseClick(sidebarButton(*window, u"本机账户"_s), Qt::LeftButton);
        QMenu *menu = nullptr;
        // The popup may appear after the click returns, so the expression is retried. It assigns
        // on each try, and menu then holds the open popup.
        QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
        QCOMPARE(menu->actions().size(), 1);
        QAction *item = menu->actions().first();
        QCOMPARE(item->text(), u"本机用户"_s);
        // The single account is shown as the current one, by a check mark.
        QVERIFY(item->isCheckable() && item->isChecked());
        QVERIFY(item->shortcut().isEmpty());
        menu->close();
    }

    void previewAccount()
    {
        auto window = makeWindow(true);
        const QString name = MainWindow::accountName(true);
        QVERIFY(name != u"本机用户"_s);
        // Also shows that the sidebar takes its text from accountName, not from a copy of its own.
        QVERIFY(sidebarLabel(*window, name));
        // The avatar shows the name's Latin initial.
        QVERIFY(sidebarLabel(*window, name.left(1)));
        // Requires an ASCII letter, because the avatar's initial is taken from the start of this
        // name.
        QVERIFY(name.at(0).isLetter() && name.at(0).unicode() < 0x80);
        // A preview window has no "V" label, while a normal one does, although its account name
        // has no Latin letter. Each temporary window lives until the end of its check, so the
        // returned pointer is tested while still valid.
        QVERIFY(!sidebarLabel(*makeWindow(true), u"V"_s));
        QVERIFY(sidebarLabel(*makeWindow(false), u"V"_s));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
