// The actions screen in the real window on a store that holds actions: it reports its tabs from
// the start, makes its panes and the editor of its first tab only when it is first shown, and
// they then show the actions as the store holds them at that moment, with the title buttons still
// last in the Tab order.
#include "actions/ActionEditor.h"
#include "actions/ActionWorkspace.h"
#include "actions/workspace/ActionListPane.h"
#include "actions/workspace/ActionListRow.h"
#include "actions/workspace/ActionTabs.h"
#include "app/MainWindow.h"
#include "app/WindowButton.h"
#include "app/WindowContentView.h"
#include "support/FakeDialogService.h"
#include "support/StoreTestSupport.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

ActionDefinition custom(const QString &name, double createdAt)
{
    ActionDefinition action;
    action.name = name;
    action.summary = u"摘要 "_s + name;
    action.createdAt = VeltoDate{createdAt};
    return action;
}

// The sidebar's navigation row with this title.
VeltoButton *navigationRow(const MainWindow &window, const QString &title)
{
    for (auto *button : window.root()->sidebar()->findChildren<VeltoButton *>(Qt::FindDirectChildrenOnly)) {
        if (!button->isHidden() && button->accessibleName() == title)
            return button;
    }
    return nullptr;
}

QLineEdit *nameField(ActionEditor *editor)
{
    for (QLineEdit *field : editor->findChildren<QLineEdit *>()) {
        if (field->placeholderText() == u"填写名称"_s)
            return field;
    }
    return nullptr;
}

} // namespace

class TestActionScreenFirstShow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    int m_run = 0;

    std::shared_ptr<VeltoStore> store(const QList<ActionDefinition> &actions)
    {
        const QString path = m_root.path() + u"/run%1/workspace.json"_s.arg(++m_run);
        VeltoState state;
        state.actions = actions;
        writeStoreFile(path, state);
        return openStore(path);
    }

private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // How the store's first action changes while the window shows the conversations screen.
    void editorShowsActionAsStoredWhenScreenShows_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("unchanged") << QString();
        QTest::newRow("switched off") << u"enabled"_s;
        QTest::newRow("deleted") << u"deleted"_s;
    }

    void editorShowsActionAsStoredWhenScreenShows()
    {
        QFETCH(QString, change);
        FakeDialogService dialogs;
        auto shared = store({custom(u"较早的指令"_s, 10), custom(u"最新的指令 · Straße"_s, 20)});
        const QList<ActionDefinition> all = shared->actions();
        MainWindow window(shared, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ActionWorkspace *actions = window.actions();

        // Before the screen shows, its tabs are there already; no pane and no editor is made.
        QCOMPARE(actions->opened(), QList<QUuid>{all.first().id});
        QCOMPARE(actions->selected(), std::optional<QUuid>(all.first().id));
        QVERIFY(actions->findChildren<ActionEditor *>().isEmpty());
        QVERIFY(actions->findChildren<ActionListPane *>().isEmpty());
        QVERIFY(actions->findChildren<ActionTabs *>().isEmpty());
        QVERIFY(!actions->hasUnsavedChanges());

        ActionDefinition expected = all.first();
        std::optional<QUuid> expectedSelection = expected.id;
        if (change == u"enabled"_s) {
            expected.enabled = false;
            shared->upsertAction(expected);
        } else if (change == u"deleted"_s) {
            shared->deleteAction(expected.id);
            expectedSelection = std::nullopt;
        }

        VeltoButton *row = navigationRow(window, u"AI 指令"_s);
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QVERIFY(actions->isVisible());
        QCOMPARE(actions->selected(), expectedSelection);
        QCOMPARE(actions->opened().size(), expectedSelection ? 1 : 0);

        // The list holds what the store holds now, newest first, the open action selected; the
        // tab bar holds its tab.
        QStringList names;
        QList<QUuid> selectedRows;
        for (ActionListRow *listRow : actions->listPane()->rows()) {
            QVERIFY(listRow->isVisible());
            names.append(listRow->action().name);
            QCOMPARE(listRow->action().enabled, listRow->action().id != expected.id || expected.enabled);
            if (listRow->isSelected())
                selectedRows.append(listRow->action().id);
        }
        QStringList expectedNames{all.at(1).name};
        if (change != u"deleted"_s)
            expectedNames.prepend(all.first().name);
        QCOMPARE(names, expectedNames);
        QCOMPARE(selectedRows, expectedSelection ? QList<QUuid>{*expectedSelection} : QList<QUuid>());
        QStringList tabs;
        for (ActionClickable *tab : actions->detailPane()->tabViews())
            tabs.append(tab->accessibleName());
        QCOMPARE(tabs, expectedSelection ? QStringList{expected.name} : QStringList());

        // Backwards from the first title button the focus goes into the screen; forwards from the
        // last it leaves the window's end and comes back in the sidebar.
        WindowButton *close = window.root()->windowButton(WindowButton::Close);
        WindowButton *zoom = window.root()->windowButton(WindowButton::Zoom);
        close->setFocus(Qt::TabFocusReason);
        QTest::keyClick(close, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(QApplication::focusWidget());
        QVERIFY2(actions->isAncestorOf(QApplication::focusWidget()),
                 QApplication::focusWidget()->metaObject()->className());
        zoom->setFocus(Qt::TabFocusReason);
        QTest::keyClick(zoom, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget());
        QVERIFY(window.root()->sidebar()->isAncestorOf(QApplication::focusWidget()));

        auto *shown = qobject_cast<ActionEditor *>(actions->detailPane()->shownEditor());
        if (!expectedSelection) {
            QCOMPARE(shown, nullptr);
            QVERIFY(actions->detailPane()->emptyText()->isVisible());
            return;
        }
        QVERIFY(shown);
        QVERIFY(shown->isVisible());
        QVERIFY(!actions->detailPane()->emptyText()->isVisible());
        QCOMPARE(shown->draft(), expected);
        QVERIFY(!shown->dirty());
        QVERIFY(!actions->hasUnsavedChanges());
        QLineEdit *name = nameField(shown);
        QVERIFY(name);
        QVERIFY(name->isVisible());
        QCOMPARE(name->text(), expected.name);

        // Back and forth keeps the same editor and the same tabs.
        QTest::mouseClick(navigationRow(window, u"会话"_s), Qt::LeftButton);
        QTest::mouseClick(navigationRow(window, u"AI 指令"_s), Qt::LeftButton);
        QCOMPARE(actions->detailPane()->shownEditor(), shown);
        QCOMPARE(actions->opened(), QList<QUuid>{expected.id});
        QVERIFY(dialogs.requests.isEmpty());
    }
};

QTEST_MAIN(TestActionScreenFirstShow)
#include "test_action_screen_first_show.moc"
