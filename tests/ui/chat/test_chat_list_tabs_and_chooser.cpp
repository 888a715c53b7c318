#include "chat/ChatChoiceRow.h"
#include "chat/ChatListRow.h"
#include "chat/ChatSearchInput.h"
#include "chat/ChatTab.h"
#include "chat/workspace/ActionChooser.h"
#include "chat/workspace/ChatLayout.h"
#include "chat/workspace/ChatPicture.h"
#include "chat/workspace/ConversationListPane.h"
#include "chat/workspace/ConversationTabs.h"
#include "support/StoreTestSupport.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"

#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

Conversation conversation(const ActionDefinition &action, const QString &title, const QString &text, double age)
{
    Conversation chat(action, GenerationOptions(action));
    chat.title = title;
    chat.updatedAt = VeltoDate::now().addingSeconds(-age);
    if (!text.isEmpty()) {
        ConversationMessage message;
        message.id = QUuid::createUuid();
        message.text = text;
        chat.messages.append(message);
    }
    return chat;
}

QStringList titles(const QList<ChatListRow *> &rows)
{
    QStringList result;
    for (ChatListRow *row : rows)
        result.append(row->titleLabel()->text());
    return result;
}

} // namespace

class TestChatPanes : public QObject
{
    Q_OBJECT

    TemporaryStore m_dir;

    std::unique_ptr<VeltoStore> storeWith(const QString &name, const QList<Conversation> &conversations,
                                          const QList<ActionDefinition> &extraActions = {})
    {
        VeltoState state;
        state.actions += extraActions;
        state.conversations = conversations;
        const QString path = m_dir.storePath(name);
        writeStoreFile(path, state);
        return openStore(path);
    }

    static void place(ConversationListPane &pane, QSize screen)
    {
        const ChatLayout::ListFrames frames = ChatLayout::listFrames(screen, false, pane.rowCount());
        pane.setGeometry(frames.list);
        pane.place(frames);
    }

private Q_SLOTS:
    void listBuildsOnlyTheVisibleRows()
    {
        const ActionDefinition action = ActionDefinition::builtIns().constLast();
        QList<Conversation> many;
        for (int i = 0; i < 2000; ++i)
            many.append(conversation(action, u"会话 %1"_s.arg(i), u"第 %1 条内容"_s.arg(i), i));
        auto store = storeWith(u"many"_s, many);
        QWidget window;
        window.resize(1000, 700);
        ConversationListPane pane(store.get(), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        place(pane, window.size());
        pane.reload(many.at(1).id);
        place(pane, window.size());
        QCOMPARE(pane.rowCount(), 2000);
        QCOMPARE(pane.rowDocument()->height(), 2000 * 65);
        QList<ChatListRow *> built = pane.builtRows();
        QVERIFY(built.size() >= 8 && built.size() < 20);
        QCOMPARE(built.first()->titleLabel()->text(), u"会话 0"_s);
        QVERIFY(!built.at(0)->isSelected());
        QVERIFY(built.at(1)->isSelected());
        QCOMPARE(built.at(1)->geometry(), QRect(10, 65, 330, 64));
        QVERIFY(pane.emptyRows()->isHidden());

        // Scrolling to the end builds the rows there, in order.
        pane.rowScroll()->verticalScrollBar()->setValue(pane.rowScroll()->verticalScrollBar()->maximum());
        built = pane.builtRows();
        QCOMPARE(built.last()->titleLabel()->text(), u"会话 1999"_s);
        QCOMPARE(built.last()->geometry().top(), 1999 * 65);
        QVERIFY(built.size() < 20);

        // A search keeps the matching rows in the store's order.
        pane.search()->input()->setText(u"第 1999 条"_s);
        pane.reload(std::nullopt);
        QCOMPARE(titles(pane.builtRows()), QStringList{u"会话 1999"_s});
        pane.search()->input()->setText(u"没有这样的会话"_s);
        pane.reload(std::nullopt);
        QVERIFY(pane.builtRows().isEmpty());
        QVERIFY(!pane.emptyRows()->isHidden());
        QCOMPARE(pane.emptyRows()->text(), u"未找到匹配的会话"_s);
    }

    void listButtonsAndRowCallbacks()
    {
        const ActionDefinition action = ActionDefinition::builtIns().constLast();
        Conversation saved = conversation(action, u"已保存"_s, u"文本"_s, 1);
        saved.saved = true;
        const Conversation plain = conversation(action, u"普通"_s, QString(), 2);
        auto store = storeWith(u"buttons"_s, {saved, plain});
        QWidget window;
        window.resize(900, 600);
        ConversationListPane pane(store.get(), &window);
        window.show();
        place(pane, window.size());
        QList<QUuid> opened;
        QStringList errors;
        QObject::connect(&pane, &ConversationListPane::openRequested, [&](const QUuid &id) { opened.append(id); });
        QObject::connect(&pane, &ConversationListPane::failed, [&](const QString &text) { errors.append(text); });
        pane.reload(std::nullopt);
        QCOMPARE(pane.heading()->text(), u"会话"_s);
        QCOMPARE(pane.createButton()->text(), u" 新建会话"_s);
        QCOMPARE(pane.collapseButton()->toolTip(), u"收起会话列表"_s);
        QCOMPARE(pane.filtersButton()->toolTip(), u"筛选 AI 指令"_s);
        QCOMPARE(pane.savedButton()->toolTip(), u"仅显示已保存的会话"_s);
        QCOMPARE(pane.search()->input()->placeholderText(), u"搜索标题或对话内容"_s);

        pane.savedButton()->click();
        QVERIFY(pane.onlySaved());
        QCOMPARE(titles(pane.builtRows()), QStringList{u"已保存"_s});
        pane.savedButton()->click();
        QCOMPARE(titles(pane.builtRows()), (QStringList{u"已保存"_s, u"普通"_s}));

        pane.builtRows().at(1)->pressed();
        QCOMPARE(opened, QList<QUuid>{plain.id});
        // The save button goes to the store.
        pane.builtRows().at(1)->saveButton()->click();
        QVERIFY(store->conversation(plain.id)->saved);
        QVERIFY(errors.isEmpty());
    }

    void filterMenu()
    {
        const ActionDefinition kept = ActionDefinition::builtIns().constLast();
        ActionDefinition gone;
        gone.name = u"已删除的指令"_s;
        auto store = storeWith(u"filters"_s, {conversation(kept, u"留下"_s, QString(), 1),
                                              conversation(gone, u"孤儿"_s, QString(), 2)});
        QWidget window;
        window.resize(900, 600);
        ConversationListPane pane(store.get(), &window);
        window.show();
        place(pane, window.size());
        pane.reload(std::nullopt);
        pane.showFilters();
        QMenu *menu = pane.filterMenu();
        QVERIFY(menu);
        const QList<QAction *> items = menu->actions();
        QCOMPARE(items.first()->text(), u"全部指令"_s);
        QVERIFY(items.first()->isChecked());
        QCOMPARE(items.size(), 1 + store->actions().size() + 1);
        QCOMPARE(items.last()->text(), u"已删除的指令"_s);
        items.last()->trigger();
        QCOMPARE(titles(pane.builtRows()), QStringList{u"孤儿"_s});
        QVERIFY(pane.filterIDs().contains(gone.id));
        menu->close();

        // Several may be checked at once; "全部指令" clears them.
        pane.showFilters();
        QVERIFY(!pane.filterMenu()->actions().first()->isChecked());
        QVERIFY(pane.filterMenu()->actions().last()->isChecked());
        pane.filterMenu()->actions().at(1)->trigger();
        QCOMPARE(pane.filterIDs().size(), 2);
        pane.filterMenu()->close();
        pane.showFilters();
        pane.filterMenu()->actions().first()->trigger();
        QVERIFY(pane.filterIDs().isEmpty());
        QCOMPARE(pane.builtRows().size(), 2);
        pane.filterMenu()->close();
    }

    void tabs()
    {
        const ActionDefinition action = ActionDefinition::builtIns().constFirst();
        const Conversation a = conversation(action, u"甲"_s, QString(), 1);
        const Conversation b = conversation(action, u"乙"_s, QString(), 2);
        auto store = storeWith(u"tabs"_s, {a, b});
        ConversationTabs bar;
        QList<std::optional<QUuid>> selected;
        QList<std::optional<QUuid>> closed;
        QObject::connect(&bar, &ConversationTabs::selectRequested, [&](const std::optional<QUuid> &id) { selected.append(id); });
        QObject::connect(&bar, &ConversationTabs::closeRequested, [&](const std::optional<QUuid> &id) { closed.append(id); });
        TabState state;
        state.tabs = {b.id, QUuid::createUuid(), a.id};
        state.active = a.id;
        state.newTab = true;
        bar.reload(*store, state);
        // A tab the store lost is skipped; "新会话" comes last.
        QCOMPARE(bar.tabViews().size(), 3);
        QCOMPARE(bar.tabViews().at(0)->titleLabel()->text(), u"乙"_s);
        QCOMPARE(bar.tabViews().at(1)->titleLabel()->text(), u"甲"_s);
        QVERIFY(bar.tabViews().at(1)->isSelected());
        QCOMPARE(bar.tabViews().at(2)->titleLabel()->text(), u"新会话"_s);
        QVERIFY(!bar.tabViews().at(2)->isSelected());
        bar.tabViews().at(0)->pressed();
        bar.tabViews().at(2)->pressed();
        bar.tabViews().at(1)->closeButton()->click();
        bar.tabViews().at(2)->closeButton()->click();
        QCOMPARE(selected, (QList<std::optional<QUuid>>{b.id, std::nullopt}));
        QCOMPARE(closed, (QList<std::optional<QUuid>>{a.id, std::nullopt}));

        const ChatLayout::TabFrames frames = ChatLayout::tabFrames(ChatLayout::columns(1100, false), 3);
        bar.setGeometry(frames.tabScroll);
        bar.place(frames);
        QCOMPARE(bar.tabViews().at(1)->geometry(), ChatLayout::tabFrame(frames.tabWidth, 1));
        QCOMPARE(bar.document()->width(), 600);
    }

    void chooser()
    {
        ActionDefinition extra;
        extra.name = u"会议 纪要"_s;
        ActionDefinition off;
        off.name = u"停用"_s;
        off.enabled = false;
        auto store = storeWith(u"chooser"_s, {}, {extra, off});
        ActionChooser chooser;
        chooser.resize(850, 670);
        QList<QString> picked;
        QObject::connect(&chooser, &ActionChooser::chosen, [&](const ActionDefinition &action) { picked.append(action.name); });
        chooser.reload(store->actions(), ActionDefinition::builtIns().constFirst().id);
        chooser.place(850);
        const QList<ActionDefinition> &builtIns = ActionDefinition::builtIns();
        QCOMPARE(chooser.choiceRows().size(), 5);
        QCOMPARE(chooser.offered().first().id, builtIns.constLast().id);
        QVERIFY(chooser.choiceRows().at(1)->isSelected());
        QVERIFY(chooser.emptyChoices()->isHidden());
        QCOMPARE(chooser.title()->text(), u"选择 AI 指令"_s);
        QCOMPARE(chooser.search()->input()->placeholderText(), u"搜索 AI 指令"_s);
        // Five rows: the panel is 365 high, four rows show.
        QCOMPARE(chooser.frames().panelHeight, 365.0);
        const ChatLayout::ChooserFrames &f = chooser.frames();
        const qreal t = (670 - 365) / 2.0 + 56;
        QCOMPARE(chooser.choiceScroll()->geometry(), ChatLayout::integral(233, t + 100, 384, 212));
        QCOMPARE(f.choiceScroll, chooser.choiceScroll()->geometry());
        QCOMPARE(chooser.choiceRows().at(4)->geometry(), QRect(0, 212, 384, 50));
        QVERIFY(chooser.bird()->isLoaded());
        QCOMPARE(chooser.frames().birdHeight, 56.0);
        QCOMPARE(chooser.bird()->geometry(), chooser.frames().bird);

        // Return picks the first choice; with none it passes on.
        chooser.search()->input()->setText(u"纪要"_s);
        chooser.reload(store->actions(), std::nullopt);
        QCOMPARE(chooser.choiceRows().size(), 1);
        QTest::keyClick(chooser.search()->input(), Qt::Key_Return);
        QCOMPARE(picked, QStringList{u"会议 纪要"_s});
        chooser.search()->input()->setText(u"无此指令"_s);
        chooser.reload(store->actions(), std::nullopt);
        QVERIFY(!chooser.chooseFirst());
        QCOMPARE(chooser.emptyChoices()->text(), u"未找到匹配的指令"_s);
        QVERIFY(!chooser.emptyChoices()->isHidden());
        chooser.layoutNow();
        QCOMPARE(chooser.frames().panelHeight, 206.0);
        QCOMPARE(chooser.emptyChoices()->geometry(), chooser.frames().emptyChoices);

        // A short chooser shows the small bird.
        chooser.resize(850, 250);
        chooser.layoutNow();
        QCOMPARE(chooser.bird()->height(), 30);
        QCOMPARE(chooser.bird()->width(), 40);
    }
};

QTEST_MAIN(TestChatPanes)
#include "test_chat_list_tabs_and_chooser.moc"
