#include "actions/ActionClickable.h"
#include "actions/ActionEditor.h"
#include "actions/ActionSwitch.h"
#include "actions/ActionWorkspace.h"
#include "actions/workspace/ActionListPane.h"
#include "actions/workspace/ActionListRow.h"
#include "actions/workspace/ActionTabs.h"
#include "support/FakeDialogService.h"
#include "support/StoreTestSupport.h"
#include "ui/StyleDecorator.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

QStringList rowNames(ActionWorkspace &workspace)
{
    QStringList names;
    for (ActionListRow *row : workspace.listPane()->rows())
        names.append(row->action().name);
    return names;
}

QStringList tabTitles(ActionWorkspace &workspace)
{
    QStringList titles;
    for (ActionClickable *tab : workspace.detailPane()->tabViews())
        titles.append(tab->accessibleName());
    return titles;
}

// Clicks the editor's "取消".
void cancel(ActionEditor *editor)
{
    for (VeltoButton *button : editor->findChildren<VeltoButton *>()) {
        if (button->text() == u"取消"_s) {
            // Leaves right after the click, because it can replace or close the editor whose
            // buttons this loop walks through.
            button->click();
            return;
        }
    }
    // QFAIL marks the test as failed but returns only from this helper; the calling test runs on.
    QFAIL("no cancel button");
}

// createdAt counts seconds from the reference date and decides the place in the list, newest
// first. The summary always contains 摘要, which searchMatchesNamesOnly() relies on.
ActionDefinition custom(const QString &name, double createdAt, bool enabled = true)
{
    ActionDefinition action;
    action.name = name;
    action.summary = u"摘要 "_s + name;
    action.enabled = enabled;
    action.createdAt = VeltoDate{createdAt};
    return action;
}

// Types text into a widget key by key, as a user would (QTest::keyClicks takes ASCII only).
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        // The key code is 0 because a line edit inserts the event's text, whatever the code says.
        // That is what makes Chinese characters possible here.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        // sendEvent() delivers at once, so the field holds the text when typeText() returns,
        // without the event loop.
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(widget, &release);
    }
}

// Edits the name field of an editor as a user would, which makes it dirty.
void typeIntoName(ActionEditor *editor, const QString &text)
{
    QLineEdit *field = nullptr;
    for (QLineEdit *candidate : editor->findChildren<QLineEdit *>()) {
        // Either mark is enough to recognise the name field among the editor's line edits.
        if (candidate->accessibleName() == u"指令名称"_s || candidate->placeholderText() == u"填写名称"_s) {
            field = candidate;
            break;
        }
    }
    // On failure this returns from the helper before the null pointer is used, but the calling
    // test goes on.
    QVERIFY(field);
    field->setFocus();
    // Puts the cursor behind the present name without selecting it, so the text is appended:
    // typing 改 into 甲 gives 甲改.
    field->end(false);
    typeText(field, text);
}

// Runs the deferred deletes of replaced rows, tabs and editors.
void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

class TestActionWorkspace : public QObject
{
    Q_OBJECT

    TemporaryStore m_root;
    // The file of the latest store() call. refuseWrites() writes to it, so that has to come after
    // store() in the same test.
    QString m_path;
    // Raised before each use, so every store() call gets a directory of its own (run1, run2, …)
    // and no test reads another's file.
    int m_run = 0;

    // A store on a fresh file holding `actions`.
    std::shared_ptr<VeltoStore> store(const QList<ActionDefinition> &actions)
    {
        m_path = m_root.storePath(u"run%1"_s.arg(++m_run));
        VeltoState state;
        state.actions = actions;
        writeStoreFile(m_path, state);
        return openStore(m_path);
    }

    std::shared_ptr<VeltoStore> builtInStore() { return store(ActionDefinition::builtIns()); }

    // "指令 0" to "指令 39", created in that order (so listed from "指令 39"), all enabled but
    // the one numbered `disabled`.
    std::shared_ptr<VeltoStore> fortyActions(int disabled = -1)
    {
        QList<ActionDefinition> many;
        for (int i = 0; i < 40; ++i)
            many.append(custom(u"指令 %1"_s.arg(i), i, i != disabled));
        return store(many);
    }

    // Shows the workspace as a 1000 × 700 window and makes it the active one.
    static bool showActive(ActionWorkspace &workspace)
    {
        workspace.resize(1000, 700);
        workspace.show();
        workspace.activateWindow();
        return QTest::qWaitForWindowActive(&workspace);
    }

    // Another instance writes the file, so `store` refuses every later write.
    void refuseWrites()
    {
        // This second store loads the same file and saves one more action. The file then differs
        // from what the first store knows, and that store's next save fails with the message
        // checked in refusedToggleSnapsBack().
        auto other = openStore(m_path);
        other->upsertAction(custom(u"别处"_s, 1));
    }

private Q_SLOTS:
    void emptyStoreShowsEmptyTexts()
    {
        // Created before the workspace here and in the other tests, so it is destroyed after it.
        FakeDialogService dialogs;
        ActionWorkspace workspace(store({}));
        QVERIFY(workspace.listPane()->rows().isEmpty());
        QVERIFY(workspace.listPane()->emptyText());
        QCOMPARE(workspace.listPane()->emptyText()->text(), u"没有符合条件的指令"_s);
        QVERIFY(workspace.opened().isEmpty());
        QCOMPARE(workspace.selected(), std::nullopt);
        // isHidden() reads the widget's own flag and so works in a workspace that was never shown,
        // where isVisible() would be false in any case.
        QVERIFY(!workspace.detailPane()->emptyText()->isHidden());
        QCOMPARE(workspace.detailPane()->emptyText()->text(), u"选择或新建一条指令"_s);
        QCOMPARE(workspace.detailPane()->shownEditor(), nullptr);
        QVERIFY(dialogs.requests.isEmpty());
    }

    void startOpensNewestAction()
    {
        FakeDialogService dialogs;
        ActionWorkspace workspace(store({custom(u"旧"_s, 10), custom(u"新"_s, 20)}));
        QCOMPARE(rowNames(workspace), (QStringList{u"新"_s, u"旧"_s}));
        QCOMPARE(workspace.opened().size(), 1);
        QCOMPARE(tabTitles(workspace), QStringList{u"新"_s});
        QVERIFY(workspace.listPane()->rows().first()->isSelected());
        QVERIFY(!workspace.listPane()->rows().last()->isSelected());
        // What the detail pane holds is what the screen shows once it is shown.
        workspace.show();
        QVERIFY(QTest::qWaitForWindowExposed(&workspace));
        QCOMPARE(workspace.opened().size(), 1);
        QCOMPARE(workspace.detailPane()->shownEditor(), workspace.editor(*workspace.selected()));
        QVERIFY(workspace.detailPane()->emptyText()->isHidden());
    }

    void searchMatchesNamesOnly()
    {
        FakeDialogService dialogs;
        ActionWorkspace workspace(store({custom(u"Meeting 会议"_s, 3), custom(u"访谈"_s, 2), custom(u"草稿"_s, 1)}));
        QLineEdit *search = workspace.listPane()->search();
        typeText(search, u"   "_s);
        QCOMPARE(rowNames(workspace), (QStringList{u"Meeting 会议"_s, u"访谈"_s, u"草稿"_s}));
        // clear() signals the text change as typing does, so the list is filtered anew before the
        // next word is typed.
        search->clear();
        typeText(search, u"MEET"_s);
        QCOMPARE(rowNames(workspace), QStringList{u"Meeting 会议"_s});
        search->clear();
        typeText(search, u"摘要"_s); // every summary holds it
        QVERIFY(workspace.listPane()->rows().isEmpty());
        QCOMPARE(workspace.listPane()->emptyText()->text(), u"没有符合条件的指令"_s);
        search->clear();
        QCOMPARE(workspace.listPane()->rows().size(), 3);
        // In the list the empty text exists only while there are no rows, so this is null. The
        // detail pane keeps its label and hides it instead.
        QCOMPARE(workspace.listPane()->emptyText(), nullptr);
    }

    // The list folds as the conversation search does: full case folding after composition.
    void searchFoldsLikeEverySearch_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("sharp s against double s") << u"STRASSE"_s << QStringList{u"Straße 街道"_s};
        QTest::newRow("double s against sharp s") << u"straße"_s << QStringList{u"Straße 街道"_s};
        QTest::newRow("decomposed accent") << u"e\u0301cole"_s << QStringList{u"\u00e9cole 学校"_s};
        QTest::newRow("capital accent") << u"\u00c9COLE"_s << QStringList{u"\u00e9cole 学校"_s};
        QTest::newRow("ligature") << u"FILE"_s << QStringList{u"\ufb01le 文件"_s};
        QTest::newRow("no match") << u"strase"_s << QStringList{};
    }

    void searchFoldsLikeEverySearch()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        FakeDialogService dialogs;
        ActionWorkspace workspace(store({custom(u"Straße 街道"_s, 3), custom(u"\u00e9cole 学校"_s, 2),
                                         custom(u"\ufb01le 文件"_s, 1)}));
        workspace.resize(1000, 700);
        workspace.show();
        QVERIFY(QTest::qWaitForWindowExposed(&workspace));
        QLineEdit *field = workspace.listPane()->search();
        field->setFocus();
        typeText(field, search);
        QCOMPARE(field->text(), search);
        QCOMPARE(rowNames(workspace), expected);
    }

    void longListMakesRowsWhenScrolledTo()
    {
        FakeDialogService dialogs;
        QList<ActionDefinition> many;
        // The date rises with i, so 指令 119 is the newest and stands on top, while 指令 0 is at the
        // bottom.
        for (int i = 0; i < 120; ++i)
            many.append(custom(u"指令 %1"_s.arg(i), i));
        ActionWorkspace workspace(store(many));
        workspace.resize(1000, 700);
        workspace.show();
        QVERIFY(QTest::qWaitForWindowExposed(&workspace));
        ActionListPane *list = workspace.listPane();
        // Only a first batch of rows has widgets at this point; scrolling makes the others.
        QCOMPARE(list->rows().size(), ActionListPane::initialRows);
        QCOMPARE(list->rows().first()->action().name, u"指令 119"_s);
        QScrollBar *bar = list->scrollArea()->verticalScrollBar();
        // The distance between the tops of two rows, so row i starts at i * pitch. A scroll bar's
        // maximum plus the viewport height is the height of the whole content, which is how the
        // checks below measure the document.
        const int pitch = ActionListRow::rowHeight + ActionListPane::rowSpacing;
        // The document is as tall as all rows together, made or not.
        QTRY_COMPARE(bar->maximum() + list->scrollArea()->viewport()->height(), 120 * pitch - 2 + 10);
        // A jump to the end has to make all the remaining rows within this call, since the next
        // line compares without waiting.
        bar->setValue(bar->maximum());
        QCOMPARE(list->rows().size(), 120);
        QCOMPARE(list->rows().last()->action().name, u"指令 0"_s);
        // The last of 120 rows has index 119. Its position comes from the layout, which may run
        // later, hence the wait.
        QTRY_COMPARE(list->rows().last()->y(), 119 * pitch);
        QTRY_COMPARE(bar->maximum() + list->scrollArea()->viewport()->height(), 120 * pitch - 2 + 10);
        // A search starts from the top again.
        typeText(list->search(), u"指令 11"_s);
        // The search finds parts of names: 指令 11 occurs in 指令 110 to 指令 119 and in 指令 11 itself,
        // so eleven rows remain, still newest first.
        QCOMPARE(rowNames(workspace), (QStringList{u"指令 119"_s, u"指令 118"_s, u"指令 117"_s, u"指令 116"_s,
                                                   u"指令 115"_s, u"指令 114"_s, u"指令 113"_s, u"指令 112"_s,
                                                   u"指令 111"_s, u"指令 110"_s, u"指令 11"_s}));
    }

    void enabledOnlyDropsRowSwitchedOff()
    {
        FakeDialogService dialogs;
        // 停 starts disabled, so turning the filter on has a row to drop before any switch is
        // touched.
        auto shared = store({custom(u"甲"_s, 2), custom(u"乙"_s, 1), custom(u"停"_s, 0, false)});
        ActionWorkspace workspace(shared);
        ActionListPane *list = workspace.listPane();
        QCOMPARE(list->filterButton()->accessibleDescription(), u"全部指令"_s);
        list->filterButton()->click();
        QVERIFY(workspace.onlyEnabled());
        QCOMPARE(list->filterButton()->accessibleDescription(), u"仅已启用"_s);
        QCOMPARE(rowNames(workspace), (QStringList{u"甲"_s, u"乙"_s}));

        // The last row is 乙. Switching it off under the filter takes it out of the list, so this
        // pointer is not used after the click.
        ActionListRow *row = list->row(list->rows().last()->action().id);
        QTest::mouseClick(row->enableSwitch(), Qt::LeftButton);
        QCOMPARE(rowNames(workspace), QStringList{u"甲"_s});
        // The action has left the list but not the store, which keeps it as disabled.
        QCOMPARE(shared->actions().at(1).enabled, false);
        QVERIFY(dialogs.requests.isEmpty());

        // Without the filter both disabled actions come back at their places by date, not at the
        // end of the list.
        workspace.setOnlyEnabled(false);
        QCOMPARE(rowNames(workspace), (QStringList{u"甲"_s, u"乙"_s, u"停"_s}));
    }

    void switchTogglesWithoutOpening()
    {
        FakeDialogService dialogs;
        auto shared = store({custom(u"甲"_s, 2), custom(u"乙"_s, 1)});
        ActionWorkspace workspace(shared);
        workspace.resize(1000, 700);
        workspace.show();
        QVERIFY(QTest::qWaitForWindowExposed(&workspace));
        const QUuid second = shared->actions().at(1).id;
        ActionListRow *row = workspace.listPane()->row(second);
        // The switch gets its size from the layout after the window is shown. A centre taken from
        // an empty rectangle would send the click to the wrong place.
        QTRY_VERIFY(row->enableSwitch()->isVisible() && row->enableSwitch()->width() > 0);
        // Clicks go through the window, so they are routed as a user's would be.
        QWindow *window = workspace.windowHandle();
        // The clicks are sent to the window, so positions inside a widget are first turned into
        // the workspace's coordinates.
        auto at = [&](QWidget *widget, QPoint pos) { return widget->mapTo(&workspace, pos); };
        QTest::mouseClick(window, Qt::LeftButton, {}, at(row->enableSwitch(), row->enableSwitch()->rect().center()));
        // Still just the tab opened at the start: the switch took the press and the row under it
        // did not open its action.
        QCOMPARE(workspace.opened().size(), 1);
        QVERIFY(workspace.selected() != second);
        QCOMPARE(workspace.stored(second)->enabled, false);
        // The row is looked up by id again, because the saved change may have replaced the row
        // that was clicked.
        QVERIFY(!workspace.listPane()->row(second)->enableSwitch()->isChecked());

        // A press on the row body opens it.
        flush();
        // flush() has just deleted replaced rows, so the earlier pointer may dangle and must be
        // fetched again.
        row = workspace.listPane()->row(second);
        QTRY_VERIFY(row->isVisible() && row->height() == ActionListRow::rowHeight);
        QTest::mouseClick(window, Qt::LeftButton, {}, at(row, QPoint(40, 45)));
        QCOMPARE(workspace.selected(), std::optional<QUuid>(second));
        QCOMPARE(workspace.opened().size(), 2);
        QVERIFY(workspace.listPane()->row(second)->isSelected());
    }

    void hoverShowsButtonsWhileWindowIsActive()
    {
        FakeDialogService dialogs;
        ActionWorkspace workspace(store({custom(u"甲"_s, 2), custom(u"乙"_s, 1)}));
        workspace.resize(1000, 700);
        workspace.show();
        workspace.activateWindow();
        // Waits for the window to become active, not merely exposed, as hovering is tested in an
        // active window.
        QVERIFY(QTest::qWaitForWindowActive(&workspace));
        ActionListRow *row = workspace.listPane()->rows().last();
        QVERIFY(!row->isSelected());
        QVERIFY(row->controls()->isHidden());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        // The event goes straight to the row, so the result does not depend on where the real
        // pointer is.
        QCoreApplication::sendEvent(row, &enter);
        QVERIFY(row->isHovered());
        QVERIFY(!row->controls()->isHidden());
        QCOMPARE(StyleDecorator::of(row)->fill(), VeltoUI::paper());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(row, &leave);
        QVERIFY(row->controls()->isHidden());
        // A row neither hovered nor selected has a fully transparent fill, read here from its
        // light-mode colour.
        QCOMPARE(StyleDecorator::of(row)->fill().light.alpha(), 0);
        // The selected row keeps its tint whether hovered or not.
        ActionListRow *selected = workspace.listPane()->rows().first();
        QVERIFY(selected->isSelected());
        QCOMPARE(StyleDecorator::of(selected)->fill(), VeltoUI::tint());
        // Hovering the selected row still brings out its buttons, but must not replace the tint
        // with the paper colour.
        QCoreApplication::sendEvent(selected, &enter);
        QCOMPARE(StyleDecorator::of(selected)->fill(), VeltoUI::tint());
        QVERIFY(!selected->controls()->isHidden());
    }

    // A real pointer that stays where it is while the rows under it are rebuilt or scrolled: a row
    // shows its hover buttons exactly while the pointer is over it.
    void hoverFollowsAStillPointer()
    {
        FakeDialogService dialogs;
        QList<ActionDefinition> actions;
        for (int i = 0; i < 30; ++i)
            actions.append(custom(u"指令 %1"_s.arg(i), 1000 - i));
        std::shared_ptr<VeltoStore> shared = store(actions);
        ActionWorkspace workspace(shared);
        workspace.resize(1000, 700);
        workspace.show();
        workspace.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&workspace));
        QTest::qWait(50);
        QScrollArea *scroll = workspace.listPane()->scrollArea();
        const auto pointerOver = [](const QWidget *view) {
            return QRect(view->mapToGlobal(QPoint(0, 0)), view->size()).contains(QCursor::pos());
        };
        const auto check = [&](const char *when) {
            for (ActionListRow *row : workspace.listPane()->rows()) {
                if (!row->isVisible())
                    continue;
                const bool expected = pointerOver(row) && pointerOver(scroll->viewport());
                QVERIFY2(row->isHovered() == expected && row->controls()->isVisible() == expected,
                         qPrintable(row->action().name + u", "_s + QLatin1String(when)));
            }
        };

        ActionListRow *row = workspace.listPane()->rows().at(3);
        QCursor::setPos(row->mapToGlobal(row->rect().center()));
        QTest::qWait(50);
        QVERIFY(row->isHovered());
        check("resting on a row");

        // A change of the store makes the rows anew under the pointer.
        ActionDefinition renamed = shared->actions().at(5);
        renamed.name = u"改名"_s;
        shared->upsertAction(renamed);
        QTest::qWait(50);
        flush();
        QVERIFY(workspace.listPane()->rows().at(3) != row || !row->isVisible());
        check("after a change of the store");

        const QPoint at = scroll->viewport()->mapFromGlobal(QCursor::pos());
        QWheelEvent wheel(at, QCursor::pos(), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll->viewport(), &wheel);
        QTest::qWait(50);
        QVERIFY(scroll->verticalScrollBar()->value() > 0);
        check("after a wheel scroll");
    }

    void hoverButtonsAndMenuFollowBuiltIn()
    {
        FakeDialogService dialogs;
        // The date of 1e9 seconds puts 自定 above the built-in, which fixes the row indices used
        // below.
        auto shared = store({custom(u"自定"_s, 1e9), ActionDefinition::builtIns().first()});
        ActionWorkspace workspace(shared);
        ActionListRow *mine = workspace.listPane()->rows().at(0);
        ActionListRow *builtIn = workspace.listPane()->rows().at(1);
        QVERIFY(builtIn->action().isBuiltIn);

        auto titles = [](ActionListRow *row) {
            QStringList list;
            for (const auto &hover : row->hoverActions())
                list.append(hover.title);
            return list;
        };
        // A built-in offers no delete. The button and menu counts that follow hold both ways of
        // reaching the commands to this same rule.
        QCOMPARE(titles(builtIn), (QStringList{u"导出指令"_s, u"复制指令"_s}));
        QCOMPARE(titles(mine), (QStringList{u"导出指令"_s, u"复制指令"_s, u"删除指令"_s}));
        // The buttons exist while their container is hidden, so they can be counted without
        // hovering.
        QCOMPARE(builtIn->controls()->findChildren<VeltoButton *>().size(), 2);
        QCOMPARE(mine->controls()->findChildren<VeltoButton *>().size(), 3);
        QVERIFY(builtIn->controls()->isHidden());

        // The caller owns the menu that makeContextMenu() returns, hence the unique_ptr.
        std::unique_ptr<QMenu> builtInMenu(builtIn->makeContextMenu());
        QCOMPARE(builtInMenu->actions().size(), 2);
        std::unique_ptr<QMenu> menu(mine->makeContextMenu());
        QCOMPARE(menu->actions().size(), 3);
        QCOMPARE(menu->actions().at(2)->text(), u"删除指令"_s);

        // The menu's delete asks exactly as the hover button does.
        menu->actions().at(2)->trigger();
        QCOMPARE(dialogs.requests.size(), 1);
        QCOMPARE(dialogs.requests.at(0).kind, FakeDialogService::Kind::Confirmation);
        QCOMPARE(dialogs.requests.at(0).message, u"删除“自定”？"_s);
        QCOMPARE(dialogs.requests.at(0).buttons, (QStringList{u"取消"_s, u"删除"_s}));
        // false stands for 取消: the question is closed and the store keeps both actions.
        dialogs.answer(false);
        QCOMPARE(shared->actions().size(), 2);
        // Index 2 is the delete button, as in the titles above. Having said 取消 once does not stop
        // the question from being asked again.
        mine->controls()->findChildren<VeltoButton *>().at(2)->click();
        QCOMPARE(dialogs.requests.size(), 2);
        QCOMPARE(dialogs.requests.at(1).message, u"删除“自定”？"_s);
        // The id is copied before the deletion, because the row it is read from goes when the list
        // is updated.
        const QUuid mineId = mine->action().id;
        QVERIFY(workspace.opened().contains(mineId));
        // The deletion runs inside answer(), so store, tabs and rows can be compared right after
        // it.
        dialogs.answer(true);
        QCOMPARE(shared->actions().size(), 1);
        QVERIFY(!workspace.opened().contains(mineId)); // its tab closed with the notification
        QCOMPARE(rowNames(workspace), QStringList{ActionDefinition::builtIns().first().name});

        // A built-in is never deleted, and nothing asks.
        workspace.deleteAction(ActionDefinition::builtIns().first());
        QCOMPARE(dialogs.requests.size(), 2);
        QCOMPARE(shared->actions().size(), 1);
    }

    void duplicateOfBuiltInAndOfDuplicate()
    {
        FakeDialogService dialogs;
        auto shared = builtInStore();
        ActionWorkspace workspace(shared);
        const ActionDefinition original = ActionDefinition::builtIns().at(1);
        std::unique_ptr<QMenu> menu(workspace.listPane()->row(original.id)->makeContextMenu());
        // The menu has the order of hoverActions(): 0 exports, 1 duplicates, 2 deletes where that
        // is offered.
        menu->actions().at(1)->trigger(); // "复制指令"

        // The copy goes to the front of the store's list. Its date is the time of copying, which
        // also puts it on top of the shown rows.
        const ActionDefinition copy = shared->actions().first();
        QCOMPARE(copy.name, original.name + u" 副本"_s);
        QVERIFY(!copy.isBuiltIn);
        QVERIFY(copy.id != original.id);
        QCOMPARE(rowNames(workspace).first(), copy.name);
        QCOMPARE(workspace.selected(), std::optional<QUuid>(copy.id));
        QVERIFY(workspace.listPane()->rows().first()->isSelected());
        // The copy is not a built-in, so the delete command is there and the count is 3 rather
        // than 2.
        QCOMPARE(workspace.listPane()->rows().first()->hoverActions().size(), 3);

        // Runs the same command through the row itself, without a menu. The first row is now the
        // copy, so this makes a copy of a copy.
        workspace.listPane()->rows().first()->menuAction(1);
        QCOMPARE(shared->actions().first().name, original.name + u" 副本 副本"_s);
        QCOMPARE(workspace.selected(), std::optional<QUuid>(shared->actions().first().id));
        // The newest copy's tab is added at the right end, although its row is at the top of the
        // list.
        QCOMPARE(tabTitles(workspace).last(), original.name + u" 副本 副本"_s);
        QVERIFY(dialogs.requests.isEmpty());
    }

    void collapseAndRestoreAreIdempotent()
    {
        FakeDialogService dialogs;
        ActionWorkspace workspace(builtInStore());
        workspace.resize(1100, 700);
        workspace.show();
        QVERIFY(QTest::qWaitForWindowExposed(&workspace));
        // The expand button exists only while the list is collapsed; null here means it was not
        // made, not that it is hidden.
        QCOMPARE(workspace.detailPane()->expandButton(), nullptr);
        QCOMPARE(workspace.listPane()->geometry().width(), 320);

        // Asking for the state already in force must change nothing, in particular not bring up an
        // expand button.
        workspace.setListCollapsed(false); // shown already
        QVERIFY(!workspace.listCollapsed());
        QCOMPARE(workspace.detailPane()->expandButton(), nullptr);

        workspace.listPane()->collapseButton()->click();
        QVERIFY(workspace.listCollapsed());
        QVERIFY(workspace.listPane()->isHidden());
        VeltoButton *expand = workspace.detailPane()->expandButton();
        QVERIFY(expand);
        QCOMPARE(expand->accessibleName(), u"展开指令列表"_s);
        QCOMPARE(expand->size(), QSize(28, 28));
        workspace.setListCollapsed(true);
        QCOMPARE(workspace.detailPane()->expandButton(), expand); // not rebuilt
        // With the list hidden the detail pane begins at the left edge, but only once the layout
        // has run.
        QTRY_COMPARE(workspace.detailPane()->x(), 0);

        // Expanding takes away the button that was clicked, so this pointer must not be used from
        // here on.
        expand->click();
        QVERIFY(!workspace.listCollapsed());
        QVERIFY(!workspace.listPane()->isHidden());
        QCOMPARE(workspace.detailPane()->expandButton(), nullptr);
        workspace.setListCollapsed(false);
        QVERIFY(!workspace.listPane()->isHidden());
        QTRY_COMPARE(workspace.listPane()->width(), 320);
        // The pane lies beyond 320, not at it, because the hairline after the list takes some
        // width too.
        QTRY_VERIFY(workspace.detailPane()->x() > 320);
    }

    void refusedToggleSnapsBack()
    {
        FakeDialogService dialogs;
        auto shared = store({custom(u"甲"_s, 1)});
        ActionWorkspace workspace(shared);
        // Comes after the workspace has loaded, so the store holds the earlier contents when the
        // file changes beneath it.
        refuseWrites();
        ActionListRow *row = workspace.listPane()->rows().first();
        // The click asks the store to save the action as disabled. The save is refused and the
        // store keeps it enabled, so the switch has to return to that value or the row would show
        // a state that was never stored.
        QTest::mouseClick(row->enableSwitch(), Qt::LeftButton);
        QCOMPARE(dialogs.requests.size(), 1);
        QCOMPARE(dialogs.requests.at(0).kind, FakeDialogService::Kind::Error);
        QCOMPARE(dialogs.requests.at(0).message, u"其他 Velto 实例已更新本地数据，请重新启动以载入最新内容。"_s);
        QVERIFY(shared->actions().first().enabled);
        QVERIFY(row->enableSwitch()->isChecked()); // shows the store's value again
    }

    void toggleOfVanishedActionDoesNothing()
    {
        FakeDialogService dialogs;
        auto shared = store({custom(u"甲"_s, 2), custom(u"乙"_s, 1)});
        ActionWorkspace workspace(shared);
        // A receiver of its own: the disconnect below names only the workspace, so the spy goes on
        // counting.
        QSignalSpy changes(shared.get(), &VeltoStore::actionsChanged);
        ActionListRow *row = workspace.listPane()->rows().last();
        const QUuid id = row->action().id;
        // The row outlives its action until the notification rebuilds the list.
        QObject::disconnect(shared.get(), &VeltoStore::actionsChanged, &workspace, nullptr);
        // With the workspace cut off from the signal, its list still shows 乙 after the store has
        // dropped it. That is the moment a late click could hit.
        shared->deleteAction(id);
        QTest::mouseClick(row->enableSwitch(), Qt::LeftButton);
        // The one signal is the deletion's. A second would mean the toggle had written something,
        // such as the action it should have left deleted.
        QCOMPARE(changes.size(), 1);
        QVERIFY(dialogs.requests.isEmpty());
        QCOMPARE(shared->actions().size(), 1);
    }

    void closingTabs()
    {
        FakeDialogService dialogs;
        auto shared = store({custom(u"甲"_s, 3), custom(u"乙"_s, 2), custom(u"丙"_s, 1)});
        ActionWorkspace workspace(shared);
        // A copy of the list, so the ids and their indices (0 for 甲, 1 for 乙, 2 for 丙) remain
        // usable after tabs close.
        const QList<ActionDefinition> all = shared->actions();
        workspace.setOpenActions({all.at(0).id, all.at(1).id, all.at(2).id}, all.at(1).id);
        QCOMPARE(tabTitles(workspace), (QStringList{u"甲"_s, u"乙"_s, u"丙"_s}));
        // Only the selected tab has a close button.
        QVERIFY(workspace.detailPane()->closeButton());
        QCOMPARE(workspace.detailPane()->closeButton()->accessibleName(), u"关闭乙"_s);
        QCOMPARE(workspace.detailPane()->tab(all.at(1).id)->width(), 180);
        QCOMPARE(workspace.detailPane()->tab(all.at(0).id)->width(), 150);

        // Clean: closes at once and selects the right-hand neighbour.
        workspace.detailPane()->closeButton()->click();
        QVERIFY(dialogs.requests.isEmpty());
        QCOMPARE(tabTitles(workspace), (QStringList{u"甲"_s, u"丙"_s}));
        QCOMPARE(workspace.selected(), std::optional<QUuid>(all.at(2).id));

        // Dirty: asks; "取消" keeps everything.
        ActionEditor *editor = workspace.editor(all.at(2).id);
        typeIntoName(editor, u"改"_s);
        QVERIFY(editor->dirty());
        // With a dirty editor close() only asks. The tab is still open when it returns, and the
        // answer decides.
        workspace.close(all.at(2).id);
        QCOMPARE(dialogs.requests.size(), 1);
        QCOMPARE(dialogs.requests.at(0).message, u"放弃尚未保存的修改？"_s);
        QCOMPARE(dialogs.requests.at(0).buttons, (QStringList{u"取消"_s, u"放弃修改"_s}));
        dialogs.answer(false);
        QCOMPARE(workspace.opened().size(), 2);
        // It must be the same object, since the unsaved text lives in this editor alone.
        QCOMPARE(workspace.editor(all.at(2).id), editor);
        QVERIFY(editor->dirty());

        // "放弃修改" closes it; the rightmost gone, the new rightmost is selected.
        workspace.close(all.at(2).id);
        dialogs.answer(true);
        QCOMPARE(tabTitles(workspace), QStringList{u"甲"_s});
        QCOMPARE(workspace.selected(), std::optional<QUuid>(all.at(0).id));
        QCOMPARE(shared->actions().at(2).name, u"丙"_s); // nothing stored

        // 甲 is clean, so no question is asked. It is also the last tab, so the selection becomes
        // empty and the pane's empty text returns.
        workspace.close(all.at(0).id);
        QVERIFY(workspace.opened().isEmpty());
        QCOMPARE(workspace.selected(), std::nullopt);
        QVERIFY(!workspace.detailPane()->emptyText()->isHidden());
        // Deletes the closed tabs' editors now, while workspace, store and dialogs still exist.
        flush();
    }

    void openingOpenTabKeepsPlaceAndEdits()
    {
        FakeDialogService dialogs;
        auto shared = store({custom(u"甲"_s, 2), custom(u"乙"_s, 1)});
        ActionWorkspace workspace(shared);
        const QList<ActionDefinition> all = shared->actions();
        // 甲 is open from the start, so the order is now 甲, 乙 with 乙 selected.
        workspace.openAction(all.at(1).id);
        ActionEditor *first = workspace.editor(all.at(0).id);
        typeIntoName(first, u"改"_s);
        // Opening an open action only selects its tab. Appending it again would change the order,
        // and building a new editor would lose the typed 改.
        workspace.openAction(all.at(0).id);
        QCOMPARE(workspace.opened(), (QList<QUuid>{all.at(0).id, all.at(1).id}));
        QCOMPARE(workspace.editor(all.at(0).id), first);
        QVERIFY(first->dirty());
        // An id the store does not hold opens nothing and leaves the selection alone.
        workspace.openAction(QUuid::createUuid());
        QCOMPARE(workspace.opened().size(), 2);
        QCOMPARE(workspace.selected(), std::optional<QUuid>(all.at(0).id));
    }

    void newActionsAndSaveThatNotifiesFirst()
    {
        FakeDialogService dialogs;
        auto shared = store({custom(u"甲"_s, 1)});
        ActionWorkspace workspace(shared);
        // Each call makes a draft under an id of its own, so two can be open side by side. Neither
        // is in the store, and both tabs carry the same stand-by title.
        workspace.showNewAction();
        workspace.showNewAction();
        QCOMPARE(tabTitles(workspace), (QStringList{u"甲"_s, u"新建指令"_s, u"新建指令"_s}));
        QCOMPARE(workspace.newActions().size(), 2);
        const QUuid second = workspace.opened().at(1);
        const QUuid third = workspace.opened().at(2);
        QCOMPARE(workspace.selected(), std::optional<QUuid>(third));
        QVERIFY(workspace.editor(second)->isNew());
        QVERIFY(workspace.editor(second)->draft().prompt.isEmpty());
        QVERIFY(workspace.editor(second)->draft().iconName.isEmpty());
        // Prompt and icon start empty, but the table is preset to the first one the store offers.
        QCOMPARE(workspace.editor(second)->draft().collectionTable, shared->collectionTables().first());

        workspace.openAction(second);
        ActionEditor *editor = workspace.editor(second);
        typeIntoName(editor, u"新的"_s);
        // The store signals from inside save(), before the workspace has taken the new mark away.
        // For that moment the id is both stored and new, and all three tabs must survive it.
        bool newDuringNotification = false;
        QStringList titlesDuringNotification;
        // Qt calls slots in the order they were connected. The workspace connected first, so this
        // lambda sees it after it has handled the signal.
        const auto connection = connect(shared.get(), &VeltoStore::actionsChanged, this, [&] {
            newDuringNotification = workspace.newActions().contains(second);
            titlesDuringNotification = tabTitles(workspace);
        });
        editor->save();
        disconnect(connection);
        QVERIFY(newDuringNotification);
        QCOMPARE(titlesDuringNotification.size(), 3);
        // The mark goes once save() is through, and only for the saved action: the other draft
        // keeps its own.
        QVERIFY(!workspace.newActions().contains(second));
        QVERIFY(workspace.newActions().contains(third));
        QCOMPARE(tabTitles(workspace), (QStringList{u"甲"_s, u"新的"_s, u"新建指令"_s}));
        QCOMPARE(shared->actions().size(), 2);
        ActionEditor *fresh = workspace.editor(second);
        // The saved action gets a new editor built from the stored values. The old one is only
        // waiting for its deferred delete.
        QVERIFY(fresh != editor);
        QVERIFY(!fresh->isNew());
        QVERIFY(!fresh->dirty());
        QCOMPARE(workspace.selected(), std::optional<QUuid>(second));
        flush();

        // Cancelling the other new action closes its tab without a trace.
        workspace.openAction(third);
        // For an action that was never stored 取消 closes the tab. For a stored one it brings back
        // the stored values, as cancelRestoresStoredAction() shows.
        cancel(workspace.editor(third));
        QVERIFY(!workspace.opened().contains(third));
        QVERIFY(workspace.newActions().isEmpty());
        QCOMPARE(shared->actions().size(), 2);
        flush();
    }

    void failedSaveKeepsEditorDirty()
    {
        FakeDialogService dialogs;
        auto shared = store({custom(u"甲"_s, 1)});
        ActionWorkspace workspace(shared);
        workspace.showNewAction();
        // showNewAction() selects the tab it makes, so the selected id is the new action's.
        const QUuid id = *workspace.selected();
        ActionEditor *editor = workspace.editor(id);
        typeIntoName(editor, u"新的"_s);
        refuseWrites();
        editor->save();
        QCOMPARE(dialogs.requests.size(), 1);
        QCOMPARE(dialogs.requests.at(0).kind, FakeDialogService::Kind::Error);
        // A failed save leaves the editor, its unsaved text and the new mark in place, so the user
        // can try again without typing anything twice.
        QCOMPARE(workspace.editor(id), editor);
        QVERIFY(editor->dirty());
        QVERIFY(workspace.newActions().contains(id));
        // The tab does not take over the typed name, and the list has no row for it: both follow
        // the store, which refused the action.
        QCOMPARE(tabTitles(workspace), (QStringList{u"甲"_s, u"新建指令"_s}));
        QCOMPARE(rowNames(workspace), QStringList{u"甲"_s});
    }

    void cancelRestoresStoredAction()
    {
        FakeDialogService dialogs;
        auto shared = store({custom(u"甲"_s, 1)});
        ActionWorkspace workspace(shared);
        const QUuid id = *workspace.selected();
        ActionEditor *editor = workspace.editor(id);
        typeIntoName(editor, u"改"_s);
        // 取消 drops the typed 改 by putting a new editor in place of the old one; the tab itself
        // stays open.
        cancel(editor);
        ActionEditor *fresh = workspace.editor(id);
        QVERIFY(fresh != editor);
        QVERIFY(!fresh->dirty());
        QCOMPARE(fresh->draft().name, u"甲"_s);
        // The pane has to switch to the replacement as well, or it would go on showing the editor
        // about to be deleted.
        QCOMPARE(workspace.detailPane()->shownEditor(), fresh);
        flush();
    }

    // An editor, row or tab that goes while it holds the keyboard focus drops it: passed on along
    // the focus chain, it ran through the rows being rebuilt and scrolled the list after it (and,
    // re-entering the rebuild, corrupted the rows' layout).
    void replacedEditorLeavesListInPlace_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("cancel") << u"取消"_s;
        QTest::newRow("save") << u"保存修改"_s;
    }

    void replacedEditorLeavesListInPlace()
    {
        QFETCH(QString, button);
        FakeDialogService dialogs;
        auto shared = fortyActions();
        ActionWorkspace workspace(shared);
        QVERIFY(showActive(workspace));
        QWindow *window = workspace.windowHandle();
        auto centre = [&](QWidget *widget) { return widget->mapTo(&workspace, widget->rect().center()); };
        const QUuid id = *workspace.selected();
        ActionEditor *editor = workspace.editor(id);
        // A switch flipped in the list rebuilds the rows, after the editor in the focus chain.
        QTest::mouseClick(window, Qt::LeftButton, {}, centre(workspace.listPane()->rows().at(3)->enableSwitch()));
        QCOMPARE(shared->actions().at(3).enabled, false);
        flush();
        typeIntoName(editor, u"改"_s);
        QVERIFY(editor->isAncestorOf(QApplication::focusWidget()));
        VeltoButton *target = nullptr;
        for (VeltoButton *candidate : editor->findChildren<VeltoButton *>()) {
            if (candidate->text() == button || candidate->accessibleName() == button)
                target = candidate;
        }
        QVERIFY(target);
        QTest::mouseClick(window, Qt::LeftButton, {}, centre(target));
        flush();
        QVERIFY(workspace.editor(id) != editor);
        QCOMPARE(workspace.listPane()->scrollArea()->verticalScrollBar()->value(), 0);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY2(!focus || !workspace.listPane()->isAncestorOf(focus), focus ? focus->metaObject()->className() : "");
        QCOMPARE(workspace.listPane()->rows().size(), ActionListPane::initialRows);
        QCOMPARE(rowNames(workspace).first(), button == u"取消"_s ? u"指令 39"_s : u"指令 39改"_s);
    }

    // Toggling a row's switch from the keyboard leaves the focus on that switch in the new rows.
    void keyboardToggleKeepsFocusOnSwitch()
    {
        FakeDialogService dialogs;
        auto shared = fortyActions(37);
        ActionWorkspace workspace(shared);
        QVERIFY(showActive(workspace));
        const QUuid id = shared->actions().at(1).id;
        const QUuid off = shared->actions().at(2).id;
        ActionSwitch *toggle = workspace.listPane()->row(id)->enableSwitch();
        toggle->setFocus(Qt::TabFocusReason);
        QTest::keyClick(toggle, Qt::Key_Space);
        QCOMPARE(shared->actions().at(1).enabled, false);
        flush();
        QCOMPARE(QApplication::focusWidget(), workspace.listPane()->row(id)->enableSwitch());
        QCOMPARE(workspace.listPane()->scrollArea()->verticalScrollBar()->value(), 0);
        // With its focus ring: it differs from a switch in the same position without the focus.
        QTRY_VERIFY(workspace.listPane()->row(id)->enableSwitch()->isVisible());
        QVERIFY(workspace.listPane()->row(id)->enableSwitch()->grab().toImage()
                != workspace.listPane()->row(off)->enableSwitch()->grab().toImage());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(shared->actions().at(1).enabled, true);
    }

    void enabledFlagReachesOpenEditor()
    {
        FakeDialogService dialogs;
        auto shared = store({custom(u"甲"_s, 1)});
        ActionWorkspace workspace(shared);
        const QUuid id = *workspace.selected();
        ActionEditor *editor = workspace.editor(id);
        typeIntoName(editor, u"改"_s);
        QTest::mouseClick(workspace.listPane()->rows().first()->enableSwitch(), Qt::LeftButton);
        // The toggle saves and signals a change to the open action, yet its editor is not
        // replaced, as that would lose the typed 改.
        QCOMPARE(workspace.editor(id), editor);
        QVERIFY(!editor->draft().enabled);
        // The flag goes into draft and baseline alike. In the draft alone it would count as an
        // edit by the user; in neither, the next save would switch the action on again.
        QVERIFY(!editor->baseline().enabled);
        QVERIFY(editor->dirty()); // only for the name
        QCOMPARE(editor->draft().name, u"甲改"_s);
        // The draft is saved as a whole, so this shows that the new name and the switched-off flag
        // arrive together.
        editor->save();
        QCOMPARE(shared->actions().first().name, u"甲改"_s);
        QVERIFY(!shared->actions().first().enabled);
        flush();

        // Switching back without other edits leaves the editor clean.
        QTest::mouseClick(workspace.listPane()->rows().first()->enableSwitch(), Qt::LeftButton);
        // save() may have replaced the editor, so it is fetched by id instead of through the
        // earlier pointer.
        QVERIFY(workspace.editor(id)->draft().enabled);
        QVERIFY(!workspace.editor(id)->dirty());
    }

    void deletingSelectedTabSelectsNeighbour()
    {
        FakeDialogService dialogs;
        auto shared = store({custom(u"甲"_s, 3), custom(u"乙"_s, 2), custom(u"丙"_s, 1)});
        ActionWorkspace workspace(shared);
        const QList<ActionDefinition> all = shared->actions();
        workspace.setOpenActions({all.at(0).id, all.at(1).id, all.at(2).id}, all.at(1).id);
        typeIntoName(workspace.editor(all.at(1).id), u"改"_s);
        shared->deleteAction(all.at(1).id); // from anywhere: closes even a dirty tab
        QCOMPARE(tabTitles(workspace), (QStringList{u"甲"_s, u"丙"_s}));
        // The same rule as for closing: 乙 stood between 甲 and 丙, so its right-hand neighbour takes
        // over.
        QCOMPARE(workspace.selected(), std::optional<QUuid>(all.at(2).id));
        // The editor goes with its tab, unsaved text included, and no question is asked, because
        // the action no longer exists.
        QCOMPARE(workspace.editor(all.at(1).id), nullptr);
        QVERIFY(dialogs.requests.isEmpty());
        flush();
    }

    void setOpenActionsKeepsDirtyTabs()
    {
        FakeDialogService dialogs;
        auto shared = store({custom(u"甲"_s, 3), custom(u"乙"_s, 2), custom(u"丙"_s, 1)});
        ActionWorkspace workspace(shared);
        const QList<ActionDefinition> all = shared->actions();
        // The unknown id is left out and the others open in the order given. The id to select is
        // unknown too.
        workspace.setOpenActions({all.at(2).id, QUuid::createUuid(), all.at(0).id, all.at(1).id}, QUuid::createUuid());
        QCOMPARE(tabTitles(workspace), (QStringList{u"丙"_s, u"甲"_s, u"乙"_s}));
        QCOMPARE(workspace.selected(), std::optional<QUuid>(all.at(2).id)); // falls back to the first

        typeIntoName(workspace.editor(all.at(0).id), u"改"_s);
        workspace.showNewAction(); // a clean new action
        // This call closes tabs without asking, so it spares those with unsaved edits: 丙, 乙 and
        // the untouched draft go, while 甲 stays and takes the selection.
        workspace.setOpenActions({}, std::nullopt);
        QCOMPARE(workspace.opened(), QList<QUuid>{all.at(0).id});
        QCOMPARE(workspace.selected(), std::optional<QUuid>(all.at(0).id));
        QVERIFY(workspace.newActions().isEmpty());
        QVERIFY(dialogs.requests.isEmpty());
        flush();
    }

    void discardConfirmationOnlyWhenDirty()
    {
        FakeDialogService dialogs;
        ActionWorkspace workspace(store({custom(u"甲"_s, 1)}));
        int proceeded = 0;
        // With nothing unsaved the callback runs inside the call itself, so the count is 1 without
        // any event loop.
        workspace.confirmDiscardingChanges([&] { ++proceeded; });
        QCOMPARE(proceeded, 1);
        QVERIFY(dialogs.requests.isEmpty());
        QVERIFY(!workspace.hasUnsavedChanges());

        typeIntoName(workspace.editor(*workspace.selected()), u"改"_s);
        QVERIFY(workspace.hasUnsavedChanges());
        // With unsaved edits the callback is held back until the answer, and 取消 drops it.
        workspace.confirmDiscardingChanges([&] { ++proceeded; });
        QCOMPARE(dialogs.requests.size(), 1);
        QCOMPARE(dialogs.requests.at(0).message, u"放弃尚未保存的修改？"_s);
        QCOMPARE(dialogs.requests.at(0).buttons, (QStringList{u"取消"_s, u"放弃修改"_s}));
        dialogs.answer(false);
        QCOMPARE(proceeded, 1);
        // The edits are still there after 取消, so the question comes again. Confirming runs this
        // callback only, which takes the count from 1 to 2 and not to 3.
        workspace.confirmDiscardingChanges([&] { ++proceeded; });
        dialogs.answer(true);
        QCOMPARE(proceeded, 2);
    }

    void callbacksOutlivingWorkspaceDoNothing()
    {
        FakeDialogService dialogs;
        auto shared = store({custom(u"甲"_s, 1)});
        // Held by pointer so the test can destroy the workspace while the dialog service still
        // holds its callbacks.
        auto workspace = std::make_unique<ActionWorkspace>(shared);
        typeIntoName(workspace->editor(*workspace->selected()), u"改"_s);
        // The editor is dirty, so this leaves the first question open. The menu's delete below
        // adds a second one.
        workspace->close(*workspace->selected());
        std::unique_ptr<QMenu> menu(workspace->listPane()->rows().first()->makeContextMenu());
        menu->actions().at(2)->trigger();
        QCOMPARE(dialogs.requests.size(), 2);
        workspace.reset();
        // Both answers confirm, so a callback that still acted would touch a destroyed workspace
        // or delete 甲. The one action left in the store shows that neither did.
        dialogs.answer(true);
        dialogs.answer(true);
        QCOMPARE(shared->actions().size(), 1);
    }
};

QTEST_MAIN(TestActionWorkspace)
#include "test_action_workspace.moc"
