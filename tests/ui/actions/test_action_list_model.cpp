#include "actions/ActionClickable.h"
#include "actions/workspace/ActionListModel.h"
#include "actions/workspace/ActionTabState.h"
#include "actions/workspace/ActionWorkspaceKit.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The summary is a parameter so that a test can prove the search ignores it.
ActionDefinition named(const QString &name, const QString &summary = {}, bool enabled = true)
{
    ActionDefinition action;
    action.name = name;
    action.summary = summary;
    action.enabled = enabled;
    return action;
}

// Keeps order and duplicates, so a wrong order fails a comparison just as a missing action does.
QStringList names(const QList<ActionDefinition> &actions)
{
    QStringList list;
    for (const ActionDefinition &action : actions)
        list.append(action.name);
    return list;
}

// The ids are random, so tests state their expectations as indices into this list.
QList<QUuid> ids(int count)
{
    QList<QUuid> list;
    for (int i = 0; i < count; ++i)
        list.append(QUuid::createUuid());
    return list;
}

} // namespace

class TestActionListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void search_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        // Holds the disabled 停用 too, because search() calls visible() with the enabled-only flag
        // off.
        const QStringList all{u"Translate 翻译"_s, u"ΣΟΦΙΑ"_s, u"会议待办"_s, u"停用"_s};
        QTest::newRow("empty") << QString() << all;
        QTest::newRow("spaces and line breaks") << u"  \t\n "_s << all;
        // U+3000 is the full-width space of Chinese text. It has to count as blank, so trimming
        // ASCII spaces alone would fail this row.
        QTest::newRow("ideographic space") << u"\u3000"_s << all;
        QTest::newRow("other case") << u"TRANSLATE"_s << QStringList{u"Translate 翻译"_s};
        QTest::newRow("trimmed") << u"  翻译\n"_s << QStringList{u"Translate 翻译"_s};
        QTest::newRow("unicode folding") << u"σοφ"_s << QStringList{u"ΣΟΦΙΑ"_s};
        // Lower-casing both sides is not enough here: Σ becomes σ while ς stays ς. Only case
        // folding brings both to the same letter.
        QTest::newRow("final sigma folds too") << u"ς"_s << QStringList{u"ΣΟΦΙΑ"_s};
        // 摘要 stands in three of the four summaries and in no name, so any hit would have come from
        // a summary.
        QTest::newRow("summary never searched") << u"摘要"_s << QStringList{};
        // Trimming touches the ends only. The space between e and 翻 belongs to the text looked
        // for.
        QTest::newRow("inner space kept") << u"e 翻"_s << QStringList{u"Translate 翻译"_s};
        QTest::newRow("no match") << u"xyz"_s << QStringList{};
    }

    void search()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        const QList<ActionDefinition> actions{named(u"Translate 翻译"_s, u"摘要"_s), named(u"ΣΟΦΙΑ"_s, u"摘要"_s),
                                              named(u"会议待办"_s, u"会议摘要"_s), named(u"停用"_s, {}, false)};
        // The list filter and the single-name check are held to the same expectation, so the two
        // cannot drift apart.
        QCOMPARE(names(ActionListModel::visible(actions, search, false)), expected);
        for (const ActionDefinition &action : actions)
            QCOMPARE(ActionListModel::matches(action.name, search), expected.contains(action.name));
    }

    void enabledOnlyKeepsOrder()
    {
        // 甲 occurs in an enabled and in a disabled name, which tells the filters apart: the flag
        // alone gives 甲 and 丙, flag and search give 甲, the search alone gives 甲 and 丁甲.
        const QList<ActionDefinition> actions{named(u"甲"_s), named(u"乙"_s, {}, false), named(u"丙"_s),
                                              named(u"丁甲"_s, {}, false)};
        QCOMPARE(names(ActionListModel::visible(actions, {}, true)), (QStringList{u"甲"_s, u"丙"_s}));
        QCOMPARE(names(ActionListModel::visible(actions, u"甲"_s, true)), QStringList{u"甲"_s});
        QCOMPARE(names(ActionListModel::visible(actions, u"甲"_s, false)), (QStringList{u"甲"_s, u"丁甲"_s}));
    }

    void duplicateCopiesUnderNewIdentity()
    {
        ActionDefinition original = ActionDefinition::builtIns().first();
        // Disabled and with an old date, so a copy that reset the flag or kept the date would be
        // noticed.
        original.enabled = false;
        original.createdAt = VeltoDate{5};
        const ActionDefinition copy = ActionListModel::duplicate(original);
        QVERIFY(copy.id != original.id);
        QVERIFY(!copy.id.isNull());
        QVERIFY(!copy.isBuiltIn);
        QCOMPARE(copy.name, original.name + u" 副本"_s);
        // The date must be the time of copying. A minute's allowance covers a slow run, and the
        // original's 5 lies far below it.
        QVERIFY(copy.createdAt.secondsSinceReferenceDate > VeltoDate::now().secondsSinceReferenceDate - 60);
        // Puts the fields that duplicate() changes back to the original's values, so that one
        // equality covers the rest of what the type compares.
        ActionDefinition same = copy;
        same.id = original.id;
        same.createdAt = original.createdAt;
        same.isBuiltIn = original.isBuiltIn;
        same.name = original.name;
        QCOMPARE(same, original); // every other field, enabled included
        // The suffix is appended again, neither merged nor numbered.
        QCOMPARE(ActionListModel::duplicate(copy).name, original.name + u" 副本 副本"_s);
    }

    void forgetSelectsNeighbour_data()
    {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("closed");
        QTest::addColumn<int>("expected"); // index in the original order, -1 for none
        // Closing 1 of the tabs 0, 1, 2 leaves 0 and 2. Tab 2 moves into the freed place and is
        // selected.
        QTest::newRow("selected middle: right neighbour") << 3 << 1 << 1 << 2;
        QTest::newRow("selected rightmost: new rightmost") << 3 << 2 << 2 << 1;
        QTest::newRow("selected leftmost: right neighbour") << 3 << 0 << 0 << 1;
        QTest::newRow("only tab: none") << 1 << 0 << 0 << -1;
        QTest::newRow("other tab: selection stays") << 3 << 0 << 2 << 0;
        QTest::newRow("unknown id: selection stays") << 3 << 1 << -1 << 1;
    }

    void forgetSelectsNeighbour()
    {
        QFETCH(int, tabs);
        QFETCH(int, selected);
        QFETCH(int, closed);
        QFETCH(int, expected);
        const QList<QUuid> all = ids(tabs);
        ActionTabState state;
        for (const QUuid &id : all)
            state.open(id);
        // open() also selects, and the loop left the last tab selected, so this sets the starting
        // selection of the row.
        state.open(all.at(selected));
        QCOMPARE(state.opened, all); // reopening keeps the place
        // A closed of -1 becomes an id that was never opened, so forget() has nothing to remove
        // and the count stays at tabs.
        const QUuid gone = closed < 0 ? QUuid::createUuid() : all.at(closed);
        state.forget(gone);
        QVERIFY(!state.isOpen(gone));
        QCOMPARE(state.opened.size(), closed < 0 ? tabs : tabs - 1);
        if (expected < 0)
            QCOMPARE(state.selected, std::nullopt);
        else
            QCOMPARE(state.selected, std::optional<QUuid>(all.at(expected)));
    }

    void forgetDropsNewMark()
    {
        ActionTabState state;
        const QUuid stored = QUuid::createUuid();
        const QUuid created = QUuid::createUuid();
        state.open(stored);
        state.openNew(created);
        QCOMPARE(state.selected, std::optional<QUuid>(created));
        QVERIFY(state.isNew(created));
        QVERIFY(!state.isNew(stored));
        // The mark has to go with the tab, or newActions would hold an id that no tab shows. The
        // selection falls to stored, the only tab left.
        state.forget(created);
        QVERIFY(state.newActions.isEmpty());
        QCOMPARE(state.selected, std::optional<QUuid>(stored));
    }

    void reorderPutsGivenOrderFirst()
    {
        const QList<QUuid> all = ids(4);
        ActionTabState state;
        for (const QUuid &id : all)
            state.open(id);
        const QUuid stranger = QUuid::createUuid();
        // From 0, 1, 2, 3: 2 goes first, the stranger has no tab and is skipped, 0 follows, the
        // second 2 is ignored, and the unnamed 1 and 3 keep their order at the end.
        state.reorder({all.at(2), stranger, all.at(0), all.at(2)});
        QCOMPARE(state.opened, (QList<QUuid>{all.at(2), all.at(0), all.at(1), all.at(3)}));

        // The fallback is the first tab in the present order, 2, not the one opened first.
        state.selectOrFirst(stranger);
        QCOMPARE(state.selected, std::optional<QUuid>(all.at(2)));
        state.selectOrFirst(all.at(3));
        QCOMPARE(state.selected, std::optional<QUuid>(all.at(3)));
        ActionTabState empty;
        empty.selectOrFirst(stranger);
        QCOMPARE(empty.selected, std::nullopt);
    }

    void toolTipsShowTextAsItStands_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tip");
        QTest::newRow("plain") << u"关闭翻译"_s << u"关闭翻译"_s;
        // Qt renders a tooltip that looks like markup as rich text, so the tags are escaped to
        // show literally. Rich tips also wrap, which white-space:pre prevents.
        QTest::newRow("markup") << u"关闭<b>粗</b>"_s << u"<p style='white-space:pre'>关闭&lt;b&gt;粗&lt;/b&gt;</p>"_s;
        QTest::newRow("ampersand with tag") << u"<i>A&B"_s << u"<p style='white-space:pre'>&lt;i&gt;A&amp;B</p>"_s;
    }

    void toolTipsShowTextAsItStands()
    {
        QFETCH(QString, text);
        QFETCH(QString, tip);
        QCOMPARE(ActionWorkspaceKit::plainToolTip(text), tip);
    }

    void clickableActsOnPressAndPassesControlsThrough()
    {
        // The counters are declared before the clickable, whose callback refers to them, so they
        // outlive it.
        int clicks = 0;
        int buttonClicks = 0;
        ActionClickable clickable([&] { ++clicks; });
        auto *layout = new QHBoxLayout(&clickable);
        auto *label = new QLabel(u"名称"_s);
        auto *button = new QPushButton(u"导出"_s);
        layout->addWidget(label);
        layout->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, [&] { ++buttonClicks; });
        clickable.resize(300, 60);
        clickable.show();
        QVERIFY(QTest::qWaitForWindowExposed(&clickable));

        // Runs on mouse-down, once for a whole click.
        QTest::mousePress(&clickable, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(clicks, 1);
        QTest::mouseRelease(&clickable, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(clicks, 1);
        // Content that takes no presses passes them to the clickable.
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(clicks, 2);
        // An inner button receives its own click, the clickable none.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(buttonClicks, 1);
        QCOMPARE(clicks, 2);
        // Other buttons do nothing.
        QTest::mouseClick(&clickable, Qt::RightButton, {}, QPoint(2, 2));
        QCOMPARE(clicks, 2);
    }

    // With the keyboard focus, Space clicks once it comes up again, as on a push button.
    void clickableClicksOnSpace()
    {
        int clicks = 0;
        ActionClickable clickable([&] { ++clicks; });
        clickable.resize(100, 30);
        clickable.show();
        clickable.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&clickable));
        clickable.setFocus(Qt::TabFocusReason);
        QVERIFY(clickable.hasFocus());
        QTest::keyPress(&clickable, Qt::Key_Space);
        QCOMPARE(clicks, 0);
        QTest::keyRelease(&clickable, Qt::Key_Space);
        QCOMPARE(clicks, 1);
        QTest::keyClick(&clickable, Qt::Key_A);
        QCOMPARE(clicks, 1);
    }

    void clickableAccessibilityPress()
    {
        int clicks = 0;
        ActionClickable clickable([&] { ++clicks; });
        clickable.setAccessibleName(u"总结要点"_s);
        clickable.resize(100, 30);
        clickable.show();
        // Takes the way of an assistive tool, with no mouse event involved. Qt owns the interface,
        // so the test does not delete it.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&clickable);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), u"总结要点"_s);
        QAccessibleActionInterface *actions = iface->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        // Waits instead of comparing at once, so the press may also arrive through the event loop.
        QTRY_COMPARE(clicks, 1);
    }
};

// Makes the QApplication the widget tests need. The .moc include after it is required because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestActionListModel)
#include "test_action_list_model.moc"
