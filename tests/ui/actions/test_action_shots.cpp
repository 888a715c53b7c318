// Renders the actions screen on the preview actions in both appearances (two open tabs with a
// hovered row, then the list collapsed), checks the fills at fixed places of the layout, and
// writes the pictures to $VELTO_SHOT_DIR when it is set.

#include "actions/ActionClickable.h"
#include "actions/ActionWorkspace.h"
#include "actions/workspace/ActionListPane.h"
#include "actions/workspace/ActionListRow.h"
#include "actions/workspace/ActionTabs.h"
#include "support/FakeDialogService.h"
#include "support/ShotPath.h"
#include "support/StoreTestSupport.h"
#include "ui/Appearance.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoStyle.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QPointer>
#include <QTest>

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
        const QString suffix = mode == Appearance::Light ? u"light"_s : u"dark"_s;
        Appearance::force(mode);
        FakeDialogService dialogs;
        const QString path = m_root.storePath(suffix);
        VeltoState state;
        state.actions = ActionDefinition::previewCatalog();
        writeStoreFile(path, state);
        std::shared_ptr<VeltoStore> store = openStore(path);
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
        QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
        QCoreApplication::sendEvent(hovered, &enter);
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
};

QTEST_MAIN(TestActionShots)
#include "test_action_shots.moc"
