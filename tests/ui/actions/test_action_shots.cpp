// Renders the actions screen on the preview actions in both appearances (two open tabs with a
// hovered row, then the list collapsed), checks the fills at fixed places of the layout, and
// writes the pictures to $VELTO_SHOT_DIR when it is set.

#include "actions/ActionClickable.h"
#include "actions/ActionWorkspace.h"
#include "actions/workspace/ActionListPane.h"
#include "actions/workspace/ActionListRow.h"
#include "actions/workspace/ActionTabs.h"
#include "app/MainWindow.h"
#include "support/FakeDialogService.h"
#include "support/ShotPath.h"
#include "support/StoreTestSupport.h"
#include "ui/Appearance.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoStyle.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

void save(const QImage &image, const QString &name)
{
    if (const std::optional<QString> path = shotPath(name))
        QVERIFY(image.save(*path));
}

QColor pixel(const QImage &image, QPoint at) { return image.pixelColor(at * image.devicePixelRatio()); }

double meanLightness(const QImage &image)
{
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            sum += double(image.pixelColor(x, y).lightnessF());
            ++count;
        }
    }
    return sum / count;
}

} // namespace

class TestActionShots : public QObject
{
    Q_OBJECT

    TemporaryStore m_root;

    // Shows `mode` and opens a store of its own holding `actions`; `suffix` names the pictures.
    std::shared_ptr<VeltoStore> storeIn(Appearance::Mode mode, const QString &name,
                                        const QList<ActionDefinition> &actions, QString &suffix)
    {
        suffix = mode == Appearance::Light ? u"light"_s : u"dark"_s;
        Appearance::force(mode);
        const QString path = m_root.storePath(name + suffix);
        VeltoState state;
        state.actions = actions;
        writeStoreFile(path, state);
        return openStore(path);
    }

private Q_SLOTS:
    // The application's own style, as in the running app (transient scroll bars).
    void initTestCase() { QApplication::setStyle(new VeltoStyle); }

    void cleanup() { Appearance::force(std::nullopt); }

    void actionsScreen_data()
    {
        QTest::addColumn<Appearance::Mode>("mode");
        QTest::newRow("light") << Appearance::Light;
        QTest::newRow("dark") << Appearance::Dark;
    }

    void actionsScreen()
    {
        QFETCH(Appearance::Mode, mode);
        FakeDialogService dialogs;
        QString suffix;
        std::shared_ptr<VeltoStore> store = storeIn(mode, QString(), ActionDefinition::previewCatalog(), suffix);
        QUuid sample;
        QUuid builtIn;
        for (const ActionDefinition &action : store->actions()) {
            if (action.name == u"双语摘译"_s)
                sample = action.id;
            if (action.name == u"总结要点"_s)
                builtIn = action.id;
        }
        QVERIFY(!sample.isNull() && !builtIn.isNull());

        ActionWorkspace workspace(store);
        workspace.resize(1130, 848);
        workspace.show();
        workspace.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&workspace));
        workspace.setOpenActions({sample, builtIn}, sample);
        ActionListRow *hovered = workspace.listPane()->rows().at(2);
        QVERIFY(!hovered->isSelected());
        // The pointer rests on the row where the list's layout put it.
        QTest::qWait(50);
        QCursor::setPos(hovered->mapToGlobal(QPoint(20, 20)));
        QTest::qWait(50);

        QImage open = workspace.grab().toImage();
        save(open, u"actions-tabs-"_s + suffix + u".png"_s);
        const QColor surface = VeltoUI::surface().resolve(mode);
        // The list pane is 320 wide; the hairline after it is the line colour over the surface.
        QCOMPARE(pixel(open, QPoint(5, 840)), surface);
        QVERIFY(pixel(open, QPoint(320, 600)) != surface);
        // The hovered row is filled with the paper colour, the selected one with the tint.
        const QPoint hoveredLeft = hovered->mapTo(&workspace, QPoint(4, ActionListRow::rowHeight / 2));
        QCOMPARE(pixel(open, hoveredLeft), VeltoUI::paper().resolve(mode));
        ActionListRow *selected = workspace.listPane()->row(sample);
        QVERIFY(selected && selected->isSelected());
        QCOMPARE(pixel(open, selected->mapTo(&workspace, QPoint(4, ActionListRow::rowHeight / 2))),
                 VeltoUI::tint().resolve(mode));
        // The selected tab, 180 wide, has its fill; the other, 150 wide, none.
        ActionClickable *tab = workspace.detailPane()->tab(sample);
        ActionClickable *other = workspace.detailPane()->tab(builtIn);
        QVERIFY(tab && other);
        QCOMPARE(tab->mapTo(&workspace, QPoint(0, 0)), QPoint(320 + 1 + 16, 10));
        QCOMPARE(tab->width(), 180);
        QCOMPARE(other->width(), 150);
        QVERIFY(pixel(open, tab->mapTo(&workspace, QPoint(90, 2))) != surface);
        QCOMPARE(pixel(open, other->mapTo(&workspace, QPoint(75, 2))), surface);

        const QPointer<ActionClickable> oldTab = tab;
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(hovered, &leave);
        workspace.setListCollapsed(true);
        QTest::qWait(50);
        QImage collapsed = workspace.grab().toImage();
        save(collapsed, u"actions-collapsed-"_s + suffix + u".png"_s);
        VeltoButton *expand = workspace.detailPane()->expandButton();
        QVERIFY(expand);
        QCOMPARE(expand->mapTo(&workspace, QPoint(0, 0)), QPoint(16, 10));
        QVERIFY(!oldTab); // the tab bar was rebuilt
        ActionClickable *moved = workspace.detailPane()->tab(sample);
        QCOMPARE(moved->mapTo(&workspace, QPoint(0, 0)), QPoint(16 + 28 + 8, 10));

        if (mode == Appearance::Dark)
            QVERIFY(meanLightness(open) < 0.4);
        else
            QVERIFY(meanLightness(open) > 0.7);
    }

    // Nine tabs overflow the bar of the 1320-wide window: every tab still opens on a click
    // anywhere in it, its lower half included, and the strip scrolls by the wheel.
    void nineTabsOpenByClicksInTheirLowerHalf_data() { actionsScreen_data(); }

    void nineTabsOpenByClicksInTheirLowerHalf()
    {
        QFETCH(Appearance::Mode, mode);
        FakeDialogService dialogs;
        QList<ActionDefinition> nine;
        for (int i = 1; i <= 9; ++i) {
            ActionDefinition action;
            action.name = u"第 %1 条指令"_s.arg(i);
            action.createdAt = VeltoDate{double(100 - i)}; // listed in this order
            nine.append(action);
        }
        QString suffix;
        std::shared_ptr<VeltoStore> store = storeIn(mode, u"nine-"_s, nine, suffix);
        MainWindow window(store, false);
        window.show();
        window.resize(MainWindow::initialSize);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(window.width(), 1320);
        window.select(WorkspaceSection::actions);
        ActionWorkspace *workspace = window.actions();
        QList<QUuid> ids;
        for (const ActionDefinition &action : store->actions()) {
            if (action.name.startsWith(u"第 "_s))
                ids.append(action.id);
        }
        QCOMPARE(ids.size(), 9);
        workspace->setOpenActions(ids, ids.first());
        QTest::qWait(50);
        ActionTabs *bar = workspace->detailPane();
        QCOMPARE(bar->tabViews().size(), ids.size());
        QVERIFY(bar->tabScroll()->widget()->width() > bar->tabScroll()->viewport()->width()); // they overflow

        QImage shot = window.grab().toImage();
        save(shot, u"actions-nine-tabs-"_s + suffix + u".png"_s);

        // From the second tab to the last, then back to the first: each is clicked in its lower
        // half, as low as its bottom row; one that is out of view is reached by the wheel first.
        QList<QUuid> order = ids.mid(1);
        order.append(ids.first());
        bool lastShown = false;
        const int lows[] = {ActionTabs::tabHeight / 2, ActionTabs::tabHeight - 7, ActionTabs::tabHeight - 1};
        int round = 0;
        for (const QUuid &id : order) {
            const int y = lows[round++ % 3];
            // Every click rebuilds the bar.
            QWidget *viewport = bar->tabScroll()->viewport();
            ActionClickable *tab = nullptr;
            QRect shown;
            for (int turn = 0; turn < 30; ++turn) {
                tab = bar->tab(id);
                QVERIFY(tab);
                const QRect frame(tab->mapTo(viewport, QPoint(0, 0)), tab->size());
                shown = frame.intersected(viewport->rect());
                if (shown.width() >= 60)
                    break;
                // One notch of a mouse wheel towards the tab.
                const bool right = frame.center().x() > viewport->width() / 2;
                const QPoint over = viewport->rect().center();
                QWheelEvent wheel(over, viewport->mapToGlobal(over), QPoint(), QPoint(0, right ? -120 : 120),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(viewport, &wheel);
                QCoreApplication::processEvents();
            }
            QVERIFY2(shown.width() >= 60, "the wheel brings every tab into view");
            const QPoint inViewport(shown.center().x(), tab->mapTo(viewport, QPoint(0, y)).y());
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, viewport->mapTo(&window, inViewport));
            QVERIFY2(workspace->selected() == std::optional<QUuid>(id),
                     qPrintable(u"tab %1 clicked %2 points below its top"_s.arg(ids.indexOf(id) + 1).arg(y)));
            QTest::qWait(10); // the selected tab scrolls into view
            if (id == ids.last() && !lastShown) {
                lastShown = true;
                save(window.grab().toImage(), u"actions-nine-tabs-last-"_s + suffix + u".png"_s);
            }
        }
    }
};

QTEST_MAIN(TestActionShots)
#include "test_action_shots.moc"
