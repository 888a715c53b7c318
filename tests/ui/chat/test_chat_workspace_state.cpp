#include "chat/workspace/ActionChoices.h"
#include "chat/workspace/ChatSearch.h"
#include "chat/workspace/ComposerState.h"
#include "chat/workspace/ConversationFilter.h"
#include "chat/workspace/DraftState.h"
#include "chat/workspace/TabState.h"
#include "model/UuidText.h"
#include "support/RecordFixtures.h"
#include "support/StoreTestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

Conversation conversation(const QString &title, const QStringList &texts, const ActionDefinition &action)
{
    Conversation chat(action, GenerationOptions(action));
    chat.title = title;
    for (const QString &text : texts) {
        ConversationMessage message;
        message.id = QUuid::createUuid();
        message.role = chat.messages.size() % 2 ? MessageRole::assistant : MessageRole::user;
        message.text = text;
        chat.messages.append(message);
    }
    return chat;
}

QStringList titles(const QList<Conversation> &conversations)
{
    QStringList result;
    for (const Conversation &chat : conversations)
        result.append(chat.title);
    return result;
}

VeltoDate local(int y, int mo, int d, int h, int mi)
{
    return VeltoDate::fromDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime));
}

} // namespace

class TestChatRules : public QObject
{
    Q_OBJECT

    QUuid a = QUuid::createUuid();
    QUuid b = QUuid::createUuid();
    QUuid c = QUuid::createUuid();
    QUuid d = QUuid::createUuid();

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Asia/Shanghai");
        tzset();
    }

    void caseFolding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");
        QTest::newRow("accent capitals") << u"l'école du soir"_s << u"ÉCOLE"_s << true;
        QTest::newRow("ascii") << u"Weekly Report"_s << u"report"_s << true;
        QTest::newRow("sharp s") << u"Hauptstraße 5"_s << u"STRASSE"_s << true;
        QTest::newRow("capital sharp s") << u"HAUPTSTRAẞE"_s << u"straße"_s << true;
        QTest::newRow("greek tonos") << u"ΣΟΦΊΑ και γνώση"_s << u"σοφία"_s << true;
        QTest::newRow("greek final sigma") << u"ΟΔΟΣ"_s << u"οδος"_s << true;
        QTest::newRow("cyrillic") << u"Новая ЁЛКА"_s << u"ёлка"_s << true;
        QTest::newRow("decomposed accent") << u"cafe\u0301 noir"_s << u"CAFÉ"_s << true;
        QTest::newRow("composed text, decomposed query") << u"café"_s << u"CAFE\u0301"_s << true;
        QTest::newRow("accent is not ignored") << u"ecole"_s << u"école"_s << false;
        QTest::newRow("chinese") << u"总结要点与行动"_s << u"要点"_s << true;
        QTest::newRow("kana with a combining mark") << u"か\u3099っこう"_s << u"がっこう"_s << true;
        QTest::newRow("chinese with latin capitals") << u"使用 GPT 模型"_s << u"gpt 模型"_s << true;
        QTest::newRow("fullwidth stays itself") << u"ＡＢＣ"_s << u"abc"_s << false;
        QTest::newRow("fullwidth case") << u"ＡＢＣ"_s << u"ａｂｃ"_s << true;
        QTest::newRow("emoji beside text") << u"😀 Ärger"_s << u"ärger"_s << true;
        QTest::newRow("miss") << u"abc"_s << u"abd"_s << false;
    }
    void caseFolding()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(bool, found);
        QCOMPARE(ChatSearch::contains(text, query), found);
    }

    void listFiltering()
    {
        const ActionDefinition first = RecordFixtures::action(1);
        const ActionDefinition second = RecordFixtures::action(2);
        Conversation report = conversation(u"Weekly Report"_s, {u"hello"_s}, first);
        Conversation school = conversation(u"法语作业"_s, {u"问题"_s, u"Notes about l'ÉCOLE"_s}, second);
        Conversation saved = conversation(u"已保存"_s, {}, first);
        saved.saved = true;
        const QList<Conversation> all{report, school, saved};

        ConversationFilter filter;
        ConversationFilter::Criteria criteria;
        QCOMPARE(titles(filter.apply(all, criteria)), titles(all));
        // A query of blanks and line breaks is trimmed away: everything shows.
        criteria.query = u"  \n\t "_s;
        QCOMPARE(titles(filter.apply(all, criteria)), titles(all));
        // The title does not match but a message does.
        criteria.query = u" école "_s;
        QCOMPARE(titles(filter.apply(all, criteria)), QStringList{u"法语作业"_s});
        criteria.query = u"REPORT"_s;
        QCOMPARE(titles(filter.apply(all, criteria)), QStringList{u"Weekly Report"_s});
        criteria.query.clear();
        criteria.onlySaved = true;
        QCOMPARE(titles(filter.apply(all, criteria)), QStringList{u"已保存"_s});
        criteria.onlySaved = false;
        criteria.actionIDs = {first.id};
        QCOMPARE(titles(filter.apply(all, criteria)), (QStringList{u"Weekly Report"_s, u"已保存"_s}));
        criteria.query = u"hello"_s;
        QCOMPARE(titles(filter.apply(all, criteria)), QStringList{u"Weekly Report"_s});

        QCOMPARE(ConversationFilter::emptyText(false), u"暂无会话"_s);
        QCOMPARE(ConversationFilter::emptyText(true), u"未找到匹配的会话"_s);
    }

    void searchFollowsChangedTexts()
    {
        const ActionDefinition action = RecordFixtures::action(1);
        Conversation chat = conversation(u"标题"_s, {u"first answer"_s}, action);
        ConversationFilter filter;
        ConversationFilter::Criteria criteria;
        criteria.query = u"streamed"_s;
        QVERIFY(filter.apply({chat}, criteria).isEmpty());
        const qsizetype cached = filter.cachedTexts();
        QVERIFY(cached > 0);
        // A streamed answer grows in place: the next keystroke sees the new text.
        chat.messages[0].text += u" now STREAMED"_s;
        QCOMPARE(filter.apply({chat}, criteria).size(), 1);
        chat.messages.append(chat.messages.first());
        chat.messages[1].text = u"another"_s;
        chat.messages[0].text = u"plain"_s;
        QVERIFY(filter.apply({chat}, criteria).isEmpty());
        criteria.query = u"another"_s;
        QCOMPARE(filter.apply({chat}, criteria).size(), 1);
        // Conversations that are gone are forgotten eventually.
        for (int i = 0; i < 40; ++i)
            filter.apply({conversation(u"x"_s, {u"y"_s}, action)}, criteria);
        QVERIFY(filter.cachedTexts() < 60);
    }

    void filterMenuEntries()
    {
        ActionDefinition kept = RecordFixtures::action(1);
        kept.name = u"当前名称"_s;
        ActionDefinition deleted = RecordFixtures::action(2);
        deleted.name = u"已删除的指令"_s;
        ActionDefinition disabled = RecordFixtures::action(3);
        disabled.enabled = false;
        ActionDefinition oldSnapshot = kept;
        oldSnapshot.name = u"旧名称"_s;
        const QList<Conversation> conversations{conversation(u"a"_s, {}, oldSnapshot),
                                                conversation(u"b"_s, {}, deleted),
                                                conversation(u"c"_s, {}, deleted)};
        const auto entries = ConversationFilter::menuEntries({kept, disabled}, conversations);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).name, u"当前名称"_s);
        QCOMPARE(entries.at(1).id, disabled.id);
        QCOMPARE(entries.at(2).name, u"已删除的指令"_s);
        QCOMPARE(entries.at(2).id, deleted.id);

        // Filtering by the deleted action's id finds its conversations.
        ConversationFilter filter;
        ConversationFilter::Criteria criteria;
        criteria.actionIDs = {deleted.id};
        QCOMPARE(titles(filter.apply(conversations, criteria)), (QStringList{u"b"_s, u"c"_s}));
    }

    void dates_data()
    {
        QTest::addColumn<VeltoDate>("date");
        QTest::addColumn<QString>("text");
        // Now: 15 June 2026, 10:00 in Shanghai (02:00 UTC).
        QTest::newRow("today") << local(2026, 6, 15, 9, 5) << u"09:05"_s;
        QTest::newRow("today after midnight, yesterday in UTC") << local(2026, 6, 15, 0, 30) << u"00:30"_s;
        QTest::newRow("later today") << local(2026, 6, 15, 23, 59) << u"23:59"_s;
        QTest::newRow("yesterday") << local(2026, 6, 14, 23, 59) << u"6月14日"_s;
        QTest::newRow("this year") << local(2026, 3, 3, 12, 0) << u"3月3日"_s;
        QTest::newRow("new year's day") << local(2026, 1, 1, 0, 0) << u"1月1日"_s;
        QTest::newRow("last year") << local(2025, 3, 3, 12, 0) << u"2025年3月3日"_s;
        QTest::newRow("last new year's eve") << local(2025, 12, 31, 23, 59) << u"2025年12月31日"_s;
        QTest::newRow("next year") << local(2027, 11, 20, 8, 0) << u"2027年11月20日"_s;
    }
    void dates()
    {
        QFETCH(VeltoDate, date);
        QFETCH(QString, text);
        QCOMPARE(ConversationFilter::dateString(date, local(2026, 6, 15, 10, 0)), text);
    }

    void chooserOrder()
    {
        const QList<ActionDefinition> &builtIns = ActionDefinition::builtIns();
        QVERIFY(builtIns.size() == 4);
        ActionDefinition newer = RecordFixtures::action(5);
        newer.name = u"Daily Standup"_s;
        newer.summary = u"整理 站会"_s;
        newer.enabled = true;
        ActionDefinition off = RecordFixtures::action(6);
        off.enabled = false;
        ActionDefinition older = RecordFixtures::action(7);
        older.name = u"会议 纪要"_s;
        older.enabled = true;
        // The store lists newest first: user actions before the built-ins here.
        QList<ActionDefinition> actions{newer, off, older};
        actions += builtIns;

        const auto names = [](const QList<ActionDefinition> &list) {
            QStringList result;
            for (const ActionDefinition &action : list)
                result.append(action.name);
            return result;
        };
        QCOMPARE(names(ActionChoices::candidates(actions, QString())),
                 (QStringList{builtIns[3].name, builtIns[0].name, builtIns[1].name, builtIns[2].name, newer.name,
                              older.name}));
        // A disabled built-in is simply missing.
        QList<ActionDefinition> withDisabled = actions;
        withDisabled[3 + 3].enabled = false;
        QCOMPARE(ActionChoices::candidates(withDisabled, QString()).first().name, builtIns[0].name);
        // The query is not trimmed: spaces only match names or summaries with spaces.
        QCOMPARE(names(ActionChoices::candidates(actions, u" "_s)), (QStringList{newer.name, older.name}));
        QCOMPARE(names(ActionChoices::candidates(actions, u"STANDUP"_s)), QStringList{newer.name});
        QCOMPARE(names(ActionChoices::candidates(actions, u"站会"_s)), QStringList{newer.name});
        QVERIFY(ActionChoices::candidates(actions, u"nothing like it"_s).isEmpty());
        QCOMPARE(ActionChoices::emptyText(QString()), u"暂无启用的 AI 指令"_s);
        QCOMPARE(ActionChoices::emptyText(u"x"_s), u"未找到匹配的指令"_s);
    }

    void closeTab_data()
    {
        QTest::addColumn<QList<QUuid>>("tabs");
        QTest::addColumn<int>("active"); // index into tabs, -1 absent
        QTest::addColumn<bool>("newTab");
        QTest::addColumn<int>("close");  // index into tabs, -1 the "新会话" tab
        QTest::addColumn<int>("expectedActive"); // index into the original tabs, -1 absent
        QTest::addColumn<bool>("expectedNewTab");
        QTest::addColumn<bool>("switched");
        QTest::addColumn<bool>("discardsPending");
        const QList<QUuid> three{a, b, c};
        QTest::newRow("active middle → right") << three << 1 << false << 1 << 2 << false << true << false;
        QTest::newRow("active last → new last") << three << 2 << false << 2 << 1 << false << true << false;
        QTest::newRow("active first → second") << three << 0 << false << 0 << 1 << false << true << false;
        QTest::newRow("inactive tab") << three << 0 << false << 2 << 0 << false << false << false;
        QTest::newRow("only tab → fresh 新会话") << QList<QUuid>{a} << 0 << false << 0 << -1 << true << true << false;
        QTest::newRow("新会话 beside an active conversation") << three << 1 << true << -1 << 1 << false << false
                                                             << true;
        QTest::newRow("新会话 shown, conversations open → last") << three << -1 << true << -1 << 2 << false << true
                                                                << true;
        QTest::newRow("新会话 alone → fresh 新会话") << QList<QUuid>{} << -1 << true << -1 << -1 << true << true << true;
        QTest::newRow("conversation while 新会话 shows") << three << -1 << true << 0 << -1 << true << false << false;
    }
    void closeTab()
    {
        QFETCH(QList<QUuid>, tabs);
        QFETCH(int, active);
        QFETCH(bool, newTab);
        QFETCH(int, close);
        QFETCH(int, expectedActive);
        QFETCH(bool, expectedNewTab);
        QFETCH(bool, switched);
        QFETCH(bool, discardsPending);
        TabState state;
        state.tabs = tabs;
        if (active >= 0)
            state.active = tabs.at(active);
        state.newTab = newTab;
        const TabState::Closed result = state.close(close >= 0 ? std::optional<QUuid>(tabs.at(close)) : std::nullopt);
        QCOMPARE(state.active.has_value(), expectedActive >= 0);
        if (expectedActive >= 0)
            QCOMPARE(*state.active, tabs.at(expectedActive));
        QCOMPARE(state.newTab, expectedNewTab);
        QCOMPARE(result.switched, switched);
        QCOMPARE(result.newTabClosed, discardsPending);
        if (close >= 0)
            QVERIFY(!state.tabs.contains(tabs.at(close)));
    }

    void openAndReplaceTabs()
    {
        QSet<QUuid> stored{a, b, c};
        const TabState::Exists exists = [&](const QUuid &id) { return stored.contains(id); };
        TabState state;
        state.newTab = true;
        QVERIFY(!state.open(d, exists));
        QVERIFY(!state.active);
        QVERIFY(state.open(b, exists));
        QVERIFY(state.open(a, exists));
        QVERIFY(state.open(b, exists));
        QCOMPARE(state.tabs, (QList<QUuid>{b, a}));
        QCOMPARE(state.active, std::optional<QUuid>(b));
        QVERIFY(state.newTab); // a shown "新会话" tab stays

        state.setOpen({d, c, a, c}, a, exists);
        QCOMPARE(state.tabs, (QList<QUuid>{c, a}));
        QCOMPARE(state.active, std::optional<QUuid>(a));
        QVERIFY(!state.newTab);
        state.setOpen({c, a}, d, exists);
        QCOMPARE(state.active, std::optional<QUuid>(c));
        state.setOpen({d}, std::nullopt, exists);
        QVERIFY(state.tabs.isEmpty());
        QVERIFY(!state.active);
        QVERIFY(state.newTab);
    }

    void deletedConversationsHandOver()
    {
        QSet<QUuid> stored{a, b, c};
        const TabState::Exists exists = [&](const QUuid &id) { return stored.contains(id); };
        TabState state;
        state.tabs = {a, b, c};
        state.active = a;
        stored.remove(c);
        QVERIFY(!state.prune(exists)); // an inactive tab just goes
        QCOMPARE(state.tabs, (QList<QUuid>{a, b}));
        stored.remove(a);
        QVERIFY(state.prune(exists));
        QCOMPARE(state.active, std::optional<QUuid>(b));
        stored.remove(b);
        QVERIFY(state.prune(exists));
        QVERIFY(!state.active);
        QVERIFY(state.newTab);
    }

    void composerState()
    {
        TemporaryStore dir;
        const QString path = dir.storePath();
        auto store = openStore(path);
        const QUuid empty = store->createConversation(ActionDefinition::builtIns().constLast().id);
        const QUuid answered = store->createConversation(ActionDefinition::builtIns().constFirst().id);
        // A conversation whose answer was interrupted.
        {
            VeltoState state;
            state.conversations = store->conversations();
            Conversation &chat = state.conversations[0].id == answered ? state.conversations[0] : state.conversations[1];
            ConversationMessage question;
            question.id = QUuid::createUuid();
            question.text = u"问"_s;
            ConversationMessage answer;
            answer.id = QUuid::createUuid();
            answer.role = MessageRole::assistant;
            answer.text = u"答到一半"_s;
            answer.interrupted = true;
            chat.messages = {question, answer};
            chat.draft.text = u"存着的草稿"_s;
            store.reset();
            writeStoreFile(path, state);
            store = openStore(path);
        }

        DraftState drafts;
        drafts.pendingDraft.text = u"待定"_s;
        ComposerState none = ComposerState::of(*store, std::nullopt, drafts, std::nullopt);
        QCOMPARE(none.hint, u"/ 输入问题…"_s);
        QVERIFY(none.identifier.isEmpty());
        QCOMPARE(none.draft.text, u"待定"_s);
        QVERIFY(!none.generating && !none.resumable);
        QVERIFY(none.status.isEmpty());

        ComposerState fresh = ComposerState::of(*store, empty, drafts, std::nullopt);
        QCOMPARE(fresh.hint, u"/ 输入问题…"_s);
        QCOMPARE(fresh.identifier, u"Velto.ChatComposer."_s + UuidText::format(empty));
        QVERIFY(fresh.draft.text.isEmpty());

        ComposerState resumable = ComposerState::of(*store, answered, drafts, u"<b>HTTP 500</b>"_s);
        QCOMPARE(resumable.hint, u"/ 继续提问…"_s);
        QCOMPARE(resumable.identifier, u"Velto.ChatComposer."_s + UuidText::format(answered));
        QVERIFY(resumable.identifier.endsWith(resumable.identifier.toUpper().mid(19)));
        QCOMPARE(resumable.draft.text, u"存着的草稿"_s);
        QVERIFY(resumable.resumable);
        QCOMPARE(resumable.status, u"<b>HTTP 500</b>"_s);
    }

    void failedDraftWriteKeepsTypedText()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"workspace.json"_s);
        auto store = openStore(path);
        const QUuid first = store->createConversation(ActionDefinition::builtIns().constLast().id);
        const QUuid second = store->createConversation(ActionDefinition::builtIns().constLast().id);
        DraftState drafts;
        MessageDraft typed;
        typed.text = u"第一版"_s;
        QVERIFY(!drafts.save(*store, first, typed));
        QCOMPARE(store->conversation(first)->draft.text, u"第一版"_s);

        // The images directory cannot be made: the next writes fail until it can.
        QVERIFY2(QDir(dir.path()).rmdir(u"images"_s), qPrintable(QDir(dir.path()).entryList().join(u',')));
        QFile blocker(dir.filePath(u"images"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        typed.text = u"第一版，接着打的字"_s;
        const std::optional<QString> error = drafts.save(*store, first, typed);
        QVERIFY(error && !error->isEmpty());
        QCOMPARE(store->conversation(first)->draft.text, u"第一版"_s);
        // Every later refresh shows what was typed, not the store's older draft.
        QCOMPARE(ComposerState::of(*store, first, drafts, error).draft.text, u"第一版，接着打的字"_s);
        QCOMPARE(drafts.shown(store->conversation(second)).text, QString());

        // A write that succeeds again hands over to the store.
        QVERIFY(QFile::remove(dir.filePath(u"images"_s)));
        typed.text = u"第一版，接着打的字，又一句"_s;
        QVERIFY(!drafts.save(*store, first, typed));
        QVERIFY(!drafts.hasUnsaved(first));
        QCOMPARE(ComposerState::of(*store, first, drafts, std::nullopt).draft.text, typed.text);

        // Showing the same conversation again keeps it; switching away gives it up.
        QVERIFY(QDir(dir.path()).rmdir(u"images"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        typed.text = u"没存上"_s;
        QVERIFY(drafts.save(*store, first, typed));
        QVERIFY(drafts.hasUnsaved(first));
        drafts.showing(first);
        QVERIFY(drafts.hasUnsaved(first));
        drafts.showing(second);
        QCOMPARE(drafts.shown(store->conversation(first)).text, u"第一版，接着打的字，又一句"_s);

        // Without a conversation the edit goes to the pending draft.
        typed.text = u"待定"_s;
        QVERIFY(!drafts.save(*store, std::nullopt, typed));
        QCOMPARE(drafts.pendingDraft.text, u"待定"_s);
        drafts.resetPending();
        QVERIFY(drafts.pendingDraft.text.isEmpty() && !drafts.pendingOptions);
    }
};

QTEST_GUILESS_MAIN(TestChatRules)
#include "test_chat_workspace_state.moc"
