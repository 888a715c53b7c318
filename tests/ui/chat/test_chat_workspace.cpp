#include "chat/ChatComposer.h"
#include "chat/ChatEditor.h"
#include "chat/ChatListRow.h"
#include "chat/ChatMessageCard.h"
#include "chat/ChatSearchInput.h"
#include "chat/ChatTab.h"
#include "chat/ChatChoiceRow.h"
#include "chat/workspace/ActionChooser.h"
#include "chat/workspace/ChatHairline.h"
#include "chat/workspace/ChatWorkspace.h"
#include "chat/workspace/ConversationListPane.h"
#include "chat/workspace/ConversationTabs.h"
#include "chat/workspace/TranscriptView.h"
#include "model/UuidText.h"
#include "support/ScriptedStream.h"
#include "support/SendThroughScript.h"
#include "support/StoreTestSupport.h"
#include "ui/Appearance.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

// A screen on a store in a temporary directory, with a scripted model client and a local
// provider action whose answers the test streams.
struct Screen
{
    TemporaryStore dir;
    std::shared_ptr<ScriptedStream> stream = std::make_shared<ScriptedStream>();
    std::shared_ptr<VeltoStore> store;
    std::unique_ptr<ChatWorkspace> workspace;
    ActionDefinition action;

    Screen()
    {
        // The action must be in the store before a conversation is made, since
        // createConversation() is given just its id.
        store = std::make_shared<VeltoStore>(path(), stream, VeltoEnvironment{});
        action.name = u"测试指令"_s;
        action.provider = u"本地兼容服务"_s;
        action.model = u"local-model"_s;
        store->upsertAction(action);
    }

    QString path() const { return dir.storePath(); }

    // Shows a workspace over the current store contents, replacing an earlier one. Conversations
    // meant to be there from the start must be created before this call.
    ChatWorkspace &open(QSize size = {1100, 760})
    {
        workspace = std::make_unique<ChatWorkspace>(store);
        workspace->resize(size);
        workspace->show();
        // QVERIFY returns without a value and so cannot be used in a function that returns a
        // reference; a window that stays unexposed gives a warning here.
        if (!QTest::qWaitForWindowExposed(workspace.get()))
            qWarning("the screen was not exposed");
        workspace->layoutNow();
        return *workspace;
    }

    // The title goes only into the texts of the exchanges: "一" with one exchange gives the
    // question "一 问题 0" and the answer "一 回答 0". With no exchanges it is not used at all and the
    // conversation stays without messages.
    QUuid conversation(const QString &title, int exchanges = 0)
    {
        const QUuid id = store->createConversation(action.id);
        for (int i = 0; i < exchanges; ++i)
            exchange(id, title + u" 问题 "_s + QString::number(i), title + u" 回答 "_s + QString::number(i));
        return id;
    }

    // Starts a run and returns its scripted answer, which stays open until the test calls end();
    // the tests about streaming rely on that.
    ScriptedCall *send(const QUuid &id, const QString &text) { return sendThroughScript(*store, *stream, id, text); }

    // A complete exchange adds two messages, question and answer, so the card counts in the tests
    // are twice the number of exchanges.
    void exchange(const QUuid &id, const QString &question, const QString &answer)
    {
        ScriptedCall *call = send(id, question);
        call->piece(answer);
        call->end();
    }

    // Two answered conversations for the list's search: a school one asking `schoolQuestion`, and a report.
    struct SearchPair
    {
        QUuid school;
        QUuid report;
    };
    SearchPair searchPair(const QString &schoolQuestion)
    {
        const QUuid school = conversation(u"法语"_s);
        exchange(school, schoolQuestion, u"在城里"_s);
        const QUuid report = conversation(u"Weekly"_s);
        exchange(report, u"Weekly Report"_s, u"见附件"_s);
        return {school, report};
    }
};

// Returns the ids in the order the list shows them, so comparing with a QList checks the filtering
// and the order together.
QList<QUuid> rowIDs(const ChatWorkspace &workspace)
{
    QList<QUuid> ids;
    for (const Conversation &chat : workspace.listPane()->shown())
        ids.append(chat.id);
    return ids;
}

} // namespace

class TestChatWorkspace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Covers both starts: an empty store must give the new-conversation tab, a filled one the
    // newest conversation. The inner block destroys the first screen before the second is built.
    void opensTheLatestConversationOrTheNewTab()
    {
        {
            Screen screen;
            ChatWorkspace &workspace = screen.open();
            QVERIFY(!workspace.active());
            QVERIFY(workspace.isNewTabOpen());
            QCOMPARE(workspace.tabsPane()->tabViews().size(), 1);
            QVERIFY(workspace.chooser()->isVisible());
            QVERIFY(!workspace.transcript()->isVisible());
            QCOMPARE(workspace.listPane()->emptyRows()->text(), u"暂无会话"_s);
            QVERIFY(workspace.listPane()->emptyRows()->isVisible());
            // Without an active conversation the editor carries no identifier;
            // identifierFollowsTheActiveConversation() checks the names it gets otherwise.
            QVERIFY(workspace.composer()->editor()->objectName().isEmpty());
        }
        Screen screen;
        const QUuid older = screen.conversation(u"旧的"_s, 1);
        const QUuid newer = screen.conversation(u"新的"_s, 1);
        Q_UNUSED(older)
        ChatWorkspace &workspace = screen.open();
        QCOMPARE(workspace.active(), std::optional<QUuid>(newer));
        // Only the newest conversation gets a tab at the start. The older one is in the list,
        // which is why two rows are expected below.
        QCOMPARE(workspace.tabState().tabs, QList<QUuid>{newer});
        QVERIFY(!workspace.isNewTabOpen());
        QVERIFY(workspace.transcript()->isVisible());
        QVERIFY(!workspace.chooser()->isVisible());
        // One exchange gives two cards, the question and the answer.
        QCOMPARE(workspace.transcript()->cards().size(), 2);
        QCOMPARE(rowIDs(workspace).size(), 2);
    }

    void layoutOfTheRealChildren_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<int>("listWidth");
        QTest::addColumn<int>("columnX");
        QTest::addColumn<int>("column");
        // (770 − 400) × 0.65 = 240.5, taken as 241. The detail pane keeps 770 − 241 = 529, and
        // margins of 16 on both sides leave a column of 497.
        QTest::newRow("770") << 770 << false << 241 << 16 << 497;
        // The same formula would give 364 here, but the list stops at 350; the column is 960 − 350
        // − 32 = 578.
        QTest::newRow("960") << 960 << false << 350 << 16 << 578;
        // The formula would give 195, but the list does not go below 228; the column is 700 − 228
        // − 32 = 440.
        QTest::newRow("700") << 700 << false << 228 << 16 << 440;
        // Without the list the column could be 968 wide, but it is limited to 792 and centred:
        // (1000 − 792) / 2 = 104.
        QTest::newRow("collapsed 1000") << 1000 << true << 0 << 104 << 792;
    }
    void layoutOfTheRealChildren()
    {
        QFETCH(int, width);
        QFETCH(bool, collapsed);
        QFETCH(int, listWidth);
        QFETCH(int, columnX);
        QFETCH(int, column);
        Screen screen;
        screen.conversation(u"一"_s, 1);
        ChatWorkspace &workspace = screen.open(QSize(width, 700));
        workspace.setListCollapsed(collapsed);
        workspace.layoutNow();
        QCOMPARE(workspace.listPane()->isVisible(), !collapsed);
        // A collapsed list is hidden and its width means nothing, so it is compared only while the
        // list is shown.
        if (!collapsed)
            QCOMPARE(workspace.listPane()->width(), listWidth);
        // The button that reopens the list is offered exactly when the list is away, and the
        // divider line disappears with the list.
        QCOMPARE(workspace.reopenButton()->isVisible(), collapsed);
        QCOMPARE(workspace.divider()->line().width(), collapsed ? 0.0 : 0.5);
        const QRect composer = workspace.composer()->geometry();
        QCOMPARE(composer.left(), columnX);
        QCOMPARE(composer.width(), column);
        // The composer's single row is 54 high: its top is at HT − 70.
        QCOMPARE(composer.height(), 54);
        QCOMPARE(composer.top(), 700 - 70);
        // QRect::bottom() is the last row inside, so the added 1 makes this a true gap of 8
        // between transcript and composer.
        QCOMPARE(workspace.transcript()->geometry().bottom() + 1, composer.top() - 8);
        // Kept from the state without a status line, so that the lift can be checked as a
        // difference.
        const int toEndY = workspace.toEndButton()->y();

        // A status line lifts the transcript and the button by 25.
        workspace.showStatus(u"<b>HTTP 500</b> 服务出错"_s);
        workspace.layoutNow();
        QVERIFY(workspace.statusLine()->isVisible());
        QCOMPARE(workspace.statusLine()->geometry(), QRect(columnX, composer.top() - 25, column, 20));
        // The status line starts 25 above the composer and the transcript keeps its gap of 8 above
        // that, which makes 33.
        QCOMPARE(workspace.transcript()->geometry().bottom() + 1, composer.top() - 33);
        QCOMPARE(workspace.toEndButton()->y(), toEndY - 25);
        // The tags must come out as typed characters: an error text from a server is shown
        // literally and not interpreted as markup.
        QCOMPARE(workspace.statusLine()->displayedText(), u"<b>HTTP 500</b> 服务出错"_s);
    }

    // While an answer streams, only the text of its card may change. The test remembers the
    // pointers of the cards, rows, tabs and choices and expects the same objects after 100 pieces;
    // rebuilding them on each piece would lose selection and focus and cost time.
    void streamingUpdatesOneCardInPlace()
    {
        Screen screen;
        const QUuid id = screen.conversation(u"流式"_s, 2);
        // This newer conversation is the one the screen opens with, so the streamed one has to be
        // opened explicitly.
        screen.conversation(u"另一个"_s, 1);
        ChatWorkspace &workspace = screen.open();
        workspace.openConversation(id);
        workspace.layoutNow();
        ScriptedCall *call = screen.send(id, u"再来一个问题"_s);
        // Four cards come from the two exchanges, and sending adds the question and a still empty
        // answer, so six are expected before the first piece arrives.
        QTRY_COMPARE(workspace.transcript()->cards().size(), 6);
        const QUuid answerID = screen.store->conversation(id)->messages.constLast().id;
        ChatMessageCard *answer = workspace.transcript()->card(answerID);
        QVERIFY(answer);
        const QList<ChatMessageCard *> before = workspace.transcript()->cards().values();
        const QList<ChatListRow *> rows = workspace.listPane()->builtRows();
        const QList<ChatTab *> tabs = workspace.tabsPane()->tabViews();
        const QList<ChatChoiceRow *> choices = workspace.chooser()->choiceRows();
        // Created after the cards have settled, so that it does not record the signals of the
        // setup.
        QSignalSpy generation(screen.store.get(), &VeltoStore::generationChanged);
        QString expected;
        for (int i = 0; i < 100; ++i) {
            const QString piece = u"片段 "_s + QString::number(i) + u" "_s;
            expected += piece;
            call->piece(piece);
            // wait() counts only a signal that arrives while it is waiting, so the loop relies on
            // each piece being announced from the event loop and not inside piece(). Waiting each
            // time also keeps several pieces from being merged into one refresh.
            QVERIFY(generation.wait(2000));
            workspace.layoutNow();
            QCOMPARE(workspace.transcript()->card(answerID), answer);
        }
        // Comparing the whole text catches a piece that was lost, doubled or put in the wrong
        // order.
        QCOMPARE(screen.store->conversation(id)->messages.constLast().text, expected);
        QCOMPARE(workspace.transcript()->cards().values().size(), before.size());
        // The cards come from a hash, whose order says nothing, so each earlier card is looked up
        // instead of comparing positions.
        for (ChatMessageCard *card : before)
            QVERIFY(workspace.transcript()->cards().values().contains(card));
        QCOMPARE(workspace.listPane()->builtRows(), rows);
        QCOMPARE(workspace.tabsPane()->tabViews(), tabs);
        QCOMPARE(workspace.chooser()->choiceRows(), choices);
        call->end();
    }

    // In a long conversation the transcript may leave distant cards hidden, but a card that meets
    // the visible part must be shown. The test jumps to the end, the top and the middle and checks
    // this at each stop.
    void cardsInViewAreShownAsTheUserScrolls()
    {
        Screen screen;
        screen.conversation(u"很长的对话"_s, 40);
        ChatWorkspace &workspace = screen.open(QSize(1100, 520));
        TranscriptView *transcript = workspace.transcript();
        QScrollBar *bar = transcript->verticalScrollBar();
        QCOMPARE(transcript->cards().size(), 80);
        // The content must be several viewports long; otherwise no card would be far enough away
        // to stay hidden and the checks below would prove little.
        QVERIFY(bar->maximum() > 3 * transcript->viewport()->height());

        // Every card that meets the visible part is shown; cards far away may wait.
        struct Shown
        {
            int missingInView = 0;
            int hidden = 0;
        };
        // Counts hidden cards inside and outside the visible part for the current scroll position,
        // so it has to be called again after each jump.
        const auto check = [&] {
            Shown shown;
            const int top = bar->value();
            const int bottom = top + transcript->viewport()->height();
            for (ChatMessageCard *card : transcript->cards()) {
                // The position is taken relative to the scrolled content, the same coordinates in
                // which the scroll bar's value is the visible top.
                const int y = card->mapTo(transcript->widget(), QPoint(0, 0)).y();
                // A partial overlap is enough. With 1000 to 1400 visible, a card from 950 to 1010
                // must be shown, while one that starts at 1400 need not be.
                if (y < bottom && y + card->height() > top && !card->isVisible())
                    ++shown.missingInView;
                shown.hidden += card->isHidden();
            }
            return shown;
        };
        Shown shown = check();
        QCOMPARE(shown.missingInView, 0);
        // Some cards must still be hidden; if the transcript simply showed all 80, the count of
        // missing cards would be 0 too.
        QVERIFY(shown.hidden > 0);
        bar->setValue(bar->maximum());
        // Showing the cards may follow the scroll bar by way of the event loop, so pending events
        // are handled before counting.
        QCoreApplication::processEvents();
        shown = check();
        QCOMPARE(shown.missingInView, 0);
        QVERIFY(shown.hidden > 0);
        bar->setValue(0);
        QCoreApplication::processEvents();
        shown = check();
        QCOMPARE(shown.missingInView, 0);
        QVERIFY(shown.hidden > 0);
        bar->setValue(bar->maximum() / 2);
        QCoreApplication::processEvents();
        QCOMPARE(check().missingInView, 0);
    }

    void followsAStreamingAnswerUntilTheUserScrolls()
    {
        Screen screen;
        const QUuid id = screen.conversation(u"长对话"_s, 4);
        ChatWorkspace &workspace = screen.open(QSize(1100, 520));
        TranscriptView *transcript = workspace.transcript();
        QScrollBar *bar = transcript->verticalScrollBar();
        ScriptedCall *call = screen.send(id, u"写长一点"_s);
        QSignalSpy generation(screen.store.get(), &VeltoStore::generationChanged);
        // Looks the card up anew on each use by the id of the last message, so it always refers to
        // the answer now being streamed.
        const auto answerCard = [&] {
            return transcript->card(screen.store->conversation(id)->messages.constLast().id);
        };
        // Sends the pieces one at a time and waits for the store's signal and the layout after
        // each, so the scroll position can be read as soon as it returns.
        const auto stream = [&](int pieces) {
            for (int i = 0; i < pieces; ++i) {
                // The blank line ends a paragraph, so each piece adds height to the answer instead
                // of only filling its last line.
                call->piece(u"这一段写得很长，好让回答超过可见的高度。第 "_s + QString::number(i) + u" 段。\n\n"_s);
                QVERIFY(generation.wait(2000));
                workspace.layoutNow();
            }
        };
        stream(3);
        // While it streams, the answer's top stays 12 below the visible top, or the end shows.
        for (int i = 0; i < 12; ++i) {
            stream(1);
            ChatMessageCard *answer = answerCard();
            QVERIFY(answer);
            // With the answer at y = 900 and a maximum of 850 the value is 850, the end. Once the
            // maximum has grown to 1000 the value stays at 888, so the start of the answer remains
            // readable while text is added below. The inner max() keeps an answer near the top
            // from giving a negative value.
            QCOMPARE(bar->value(), std::min(std::max(answer->y() - 12, 0), bar->maximum()));
        }
        QVERIFY(bar->maximum() > 0);
        QVERIFY(bar->value() > 0);

        // One hand scroll ends the following: the transcript stays where the user left it.
        QWheelEvent wheel(QPointF(50, 50), transcript->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // An angle delta of 120 is one notch of a wheel, here upwards. It is sent to the viewport,
        // where a scroll area receives its wheel events, so it counts as a scroll by hand; setting
        // the bar's value would not show that.
        QApplication::sendEvent(transcript->viewport(), &wheel);
        QVERIFY(transcript->userScrolled());
        // Read after the wheel event, since the notch itself may move the transcript.
        const int kept = bar->value();
        stream(4);
        // Four more pieces make the content longer, yet the value must not move at all.
        QCOMPARE(bar->value(), kept);
        QVERIFY(workspace.toEndButton()->isVisible());

        // The scroll-to-latest button brings the end back and follows again.
        workspace.toEndButton()->click();
        QVERIFY(!transcript->userScrolled());
        // The click goes to the very end, not to the position computed while following.
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(!workspace.toEndButton()->isVisible());
        // The button also returns the focus to the editor, so the user can type at once. The cast
        // gives both sides the same type, which QCOMPARE requires.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(workspace.composer()->editor()));
        stream(2);
        // Following uses the same rule as before: if the answer is taller than the viewport, the
        // next piece moves the view from the end back to the answer's top.
        QCOMPARE(bar->value(), std::min(std::max(answerCard()->y() - 12, 0), bar->maximum()));
        call->end();
    }

    // Opens more tabs than fit and checks that the strip scrolls to whichever conversation is
    // opened, at either end.
    void twentyTabsScrollToTheOpenedOne()
    {
        Screen screen;
        QList<QUuid> ids;
        for (int i = 0; i < 20; ++i)
            ids.append(screen.conversation(u"标签 "_s + QString::number(i)));
        ChatWorkspace &workspace = screen.open(QSize(1100, 700));
        // The last id is already open from the start, and opening it again only selects it. That
        // leaves 20 tabs and not 21, in the order 19, 0, 1 and so on to 18.
        for (const QUuid &id : ids)
            workspace.openConversation(id);
        ConversationTabs *bar = workspace.tabsPane();
        QCOMPARE(bar->tabViews().size(), 20);
        QCOMPARE(bar->tabWidth(), 120.0);
        // 20 tabs of 120 make 2400, more than the window's 1100, so the strip has to scroll.
        QCOMPARE(bar->document()->width(), 2400);
        // The newest conversation opened with the screen and holds the first tab; the one opened
        // last before it is the last tab. Opening a tab brings it into view.
        workspace.openConversation(ids.at(18));
        QCOMPARE(bar->tabViews().constLast()->titleLabel()->text(), screen.store->conversation(ids.at(18))->title);
        QVERIFY(bar->horizontalScrollBar()->value() > 0);
        // The visible part of the strip in the coordinates of its content, where the tabs' own
        // geometry is given too.
        const QRect shown(bar->horizontalScrollBar()->value(), 0, bar->viewport()->width(), 47);
        QVERIFY(shown.contains(bar->tabViews().constLast()->geometry()));
        workspace.openConversation(ids.last());
        // The conversation opened last in the loop holds the first tab, so the strip must go all
        // the way back to 0.
        QCOMPARE(bar->horizontalScrollBar()->value(), 0);
        QVERIFY(bar->tabViews().first()->isSelected());
    }

    void bookmarkRebuildsExactlyThatCard()
    {
        Screen screen;
        const QUuid id = screen.conversation(u"收藏"_s, 2);
        ChatWorkspace &workspace = screen.open();
        const QList<ConversationMessage> messages = screen.store->conversation(id)->messages;
        // Taken as a separate copy of the map, because the old pointers are needed after the
        // transcript has replaced an entry in its own.
        QHash<QUuid, ChatMessageCard *> before = workspace.transcript()->cards();
        screen.store->toggleBookmark(id, messages.at(1).id);
        const QHash<QUuid, ChatMessageCard *> &after = workspace.transcript()->cards();
        QCOMPARE(after.size(), 4);
        for (const ConversationMessage &message : messages) {
            // Only the toggled message may get a new card. The other three must keep theirs, so
            // nothing a user has selected in them is disturbed.
            if (message.id == messages.at(1).id)
                QVERIFY(after.value(message.id) != before.value(message.id));
            else
                QCOMPARE(after.value(message.id), before.value(message.id));
        }
        QVERIFY(after.value(messages.at(1).id)->message().bookmarked);
    }

    void closingTabs_data()
    {
        QTest::addColumn<int>("active");   // of three conversation tabs; -1 the "新会话" tab
        QTest::addColumn<bool>("newTab");
        QTest::addColumn<int>("close");    // -1 the "新会话" tab
        QTest::addColumn<int>("expected"); // -1 the "新会话" tab
        QTest::addColumn<int>("tabCount");
        QTest::newRow("middle → right") << 1 << false << 1 << 2 << 2;
        QTest::newRow("last → new last") << 2 << false << 2 << 1 << 2;
        QTest::newRow("新会话 beside a conversation") << 0 << true << -1 << 0 << 3;
        QTest::newRow("新会话 shown → last conversation") << -1 << true << -1 << 2 << 3;
    }
    void closingTabs()
    {
        QFETCH(int, active);
        QFETCH(bool, newTab);
        QFETCH(int, close);
        QFETCH(int, expected);
        QFETCH(int, tabCount);
        Screen screen;
        const QList<QUuid> ids{screen.conversation(u"甲"_s, 1), screen.conversation(u"乙"_s, 1),
                               screen.conversation(u"丙"_s, 1)};
        ChatWorkspace &workspace = screen.open();
        workspace.setOpenConversations(ids, ids.at(std::max(active, 0)));
        if (newTab) {
            // The "新会话" tab first, then the conversations beside it.
            workspace.setOpenConversations({}, std::nullopt);
            QVERIFY(workspace.isNewTabOpen());
            MessageDraft pending;
            pending.text = u"未建会话时打的字"_s;
            workspace.saveDraft(pending);
            QCOMPARE(workspace.drafts().pendingDraft.text, pending.text);
            for (const QUuid &id : ids)
                workspace.openConversation(id);
            if (active >= 0)
                workspace.openConversation(ids.at(active));
            else
                Q_EMIT workspace.tabsPane()->selectRequested(std::nullopt);
            QCOMPARE(workspace.active().has_value(), active >= 0);
        }
        QCOMPARE(workspace.tabsPane()->tabViews().size(), 3 + (newTab ? 1 : 0));
        workspace.closeTab(close >= 0 ? std::optional<QUuid>(ids.at(close)) : std::nullopt);
        QCOMPARE(workspace.active().has_value(), expected >= 0);
        if (expected >= 0)
            QCOMPARE(*workspace.active(), ids.at(expected));
        QCOMPARE(workspace.tabsPane()->tabViews().size(), tabCount);
        if (close < 0) {
            QVERIFY(workspace.drafts().pendingDraft.text.isEmpty());
            QVERIFY(!workspace.isNewTabOpen());
        }
        // The conversations themselves stay.
        QCOMPARE(screen.store->conversations().size(), 3);
    }

    // The screen is never without a tab: when the last conversation tab closes, the
    // new-conversation tab takes its place, with an empty draft, the chooser and no cards.
    void closingTheOnlyTabShowsAFreshNewTab()
    {
        Screen screen;
        const QUuid id = screen.conversation(u"唯一"_s, 1);
        ChatWorkspace &workspace = screen.open();
        workspace.closeTab(id);
        QVERIFY(!workspace.active());
        QVERIFY(workspace.isNewTabOpen());
        QCOMPARE(workspace.tabsPane()->tabViews().size(), 1);
        QVERIFY(workspace.drafts().pendingDraft.text.isEmpty());
        QVERIFY(workspace.chooser()->isVisible());
        QVERIFY(workspace.transcript()->cards().isEmpty());
    }

    // The deletions are made on the store and not through the workspace, which must react to the
    // store's signal. The results are read without waiting, so the handover has to be finished
    // when deleteConversation() returns.
    void deletedActiveConversationHandsOver()
    {
        Screen screen;
        const QUuid a = screen.conversation(u"甲"_s, 1);
        const QUuid b = screen.conversation(u"乙"_s, 1);
        ChatWorkspace &workspace = screen.open();
        workspace.setOpenConversations({a, b}, a);
        screen.store->deleteConversation(a);
        // Without the handover the active id would point to a conversation that the store no
        // longer has.
        QCOMPARE(workspace.active(), std::optional<QUuid>(b));
        QCOMPARE(workspace.tabsPane()->tabViews().size(), 1);
        QCOMPARE(rowIDs(workspace), QList<QUuid>{b});
        screen.store->deleteConversation(b);
        QVERIFY(!workspace.active());
        QVERIFY(workspace.isNewTabOpen());
        QVERIFY(workspace.transcript()->cards().isEmpty());
        QCOMPARE(workspace.listPane()->emptyRows()->text(), u"暂无会话"_s);
    }

    void searchingTheList()
    {
        Screen screen;
        const auto [school, report] = screen.searchPair(u"我们的 ÉCOLE 在哪里"_s);
        // The title comes from the first question; a later message is found too.
        screen.exchange(school, u"第二个问题"_s, u"Straße und Σοφία"_s);
        ChatWorkspace &workspace = screen.open();
        QLineEdit *field = workspace.listPane()->search()->input();
        field->setText(u"   "_s);
        QCOMPARE(rowIDs(workspace).size(), 2);
        field->setText(u"école"_s);
        QCOMPARE(rowIDs(workspace), QList<QUuid>{school});
        field->setText(u"STRASSE"_s);
        QCOMPARE(rowIDs(workspace), QList<QUuid>{school});
        field->setText(u"σοφία"_s);
        QCOMPARE(rowIDs(workspace), QList<QUuid>{school});
        field->setText(u"REPORT"_s);
        QCOMPARE(rowIDs(workspace), QList<QUuid>{report});
        field->setText(u"无此内容"_s);
        QVERIFY(rowIDs(workspace).isEmpty());
        QCOMPARE(workspace.listPane()->emptyRows()->text(), u"未找到匹配的会话"_s);
        QVERIFY(workspace.listPane()->emptyRows()->isVisible());

        // The action search is not trimmed: blanks only match names with blanks.
        QLineEdit *actions = workspace.chooser()->search()->input();
        actions->setText(u" "_s);
        for (const ActionDefinition &offered : workspace.chooser()->offered())
            QVERIFY(offered.name.contains(u' ') || offered.summary.contains(u' '));
        actions->setText(u"绝无此指令"_s);
        QVERIFY(workspace.chooser()->choiceRows().isEmpty());
        QCOMPARE(workspace.chooser()->emptyChoices()->text(), u"未找到匹配的指令"_s);
    }

    void searchKeystrokeLaysOutTheListPaneOnly()
    {
        Screen screen;
        const QUuid report = screen.searchPair(u"École 在哪里"_s).report;
        ChatWorkspace &workspace = screen.open();
        QCoreApplication::processEvents();
        QCOMPARE(rowIDs(workspace).size(), 2);
        QVERIFY(!workspace.layoutPending());
        const QRect transcript = workspace.transcript()->geometry();
        const QRect composer = workspace.composer()->geometry();

        QTest::keyClick(workspace.listPane()->search()->input(), Qt::Key_R);
        QCOMPARE(rowIDs(workspace), QList<QUuid>{report});
        // The pane lays out its own rows; the rest of the screen is not laid out again.
        QVERIFY(workspace.listPane()->layoutPending());
        QVERIFY(!workspace.layoutPending());
        QVERIFY(!workspace.detailPane()->layoutPending());
        QCoreApplication::processEvents();
        QVERIFY(!workspace.listPane()->layoutPending());
        QVERIFY(!workspace.layoutPending());
        QCOMPARE(workspace.transcript()->geometry(), transcript);
        QCOMPARE(workspace.composer()->geometry(), composer);
        QCOMPARE(workspace.listPane()->rowDocument()->height(), ChatLayout::rowPitch);
    }

    // A conversation keeps a snapshot of its action, so it stays filterable by that action after
    // the action was deleted. The menu must therefore take its entries from the conversations as
    // well as from the store's actions.
    void filterMenuListsDeletedActions()
    {
        Screen screen;
        ActionDefinition gone;
        gone.name = u"已删除的指令"_s;
        gone.provider = u"本地兼容服务"_s;
        gone.model = u"local-model"_s;
        screen.store->upsertAction(gone);
        // The conversation has to be made while the action still exists; deleting the action first
        // would leave nothing to take the snapshot from.
        screen.store->createConversation(gone.id);
        screen.store->deleteAction(gone.id);
        screen.conversation(u"留下的"_s);
        ChatWorkspace &workspace = screen.open();
        // The menu is read right after this call, so showing it must not block until the user
        // chooses.
        workspace.showFilters();
        QMenu *menu = workspace.listPane()->filterMenu();
        QVERIFY(menu);
        QStringList titles;
        QAction *deletedItem = nullptr;
        for (QAction *item : menu->actions()) {
            titles.append(item->text());
            if (item->text() == gone.name)
                deletedItem = item;
        }
        QCOMPARE(titles.first(), u"全部指令"_s);
        // Without a filter the entry for all actions carries the check mark.
        QVERIFY(menu->actions().first()->isChecked());
        QVERIFY(deletedItem);
        // trigger() runs the entry's action just as a click would, without needing pointer
        // positions in the popup.
        deletedItem->trigger();
        QCOMPARE(workspace.listPane()->filterIDs(), QSet<QUuid>{gone.id});
        QCOMPARE(rowIDs(workspace).size(), 1);
        // The other conversation must be filtered out, and the remaining one is recognised by the
        // id in its snapshot, since the store no longer has the action.
        QCOMPARE(workspace.listPane()->shown().first().actionSnapshot.id, gone.id);
        menu->close();
    }

    // Selecting text in an older message counts as reading it. Meanwhile the latest message gives
    // up its permanent toolbar and the button to the end is shown; both return to normal when the
    // reading ends.
    void readingRule()
    {
        Screen screen;
        const QUuid id = screen.conversation(u"阅读"_s, 2);
        ChatWorkspace &workspace = screen.open(QSize(1100, 500));
        const QList<ConversationMessage> messages = screen.store->conversation(id)->messages;
        TranscriptView *transcript = workspace.transcript();
        ChatMessageCard *older = transcript->card(messages.at(1).id);
        ChatMessageCard *latest = transcript->card(messages.constLast().id);
        // The selection callbacks are called directly in this test, and calling an empty
        // std::function would throw, so they are checked first.
        QVERIFY(older && older->onSelectionChanged);
        QVERIFY(latest && latest->onSelectionChanged);
        QVERIFY(latest->isPersistent());
        // Selecting in the latest message never counts as reading.
        latest->onSelectionChanged(true);
        QVERIFY(!transcript->readingMessage());
        older->onSelectionChanged(true);
        // The transcript remembers which message is being read, so that a later deselection can be
        // matched to it.
        QCOMPARE(transcript->readingMessage(), std::optional<QUuid>(messages.at(1).id));
        QVERIFY(!latest->isPersistent());
        workspace.layoutNow();
        QVERIFY(workspace.toEndButton()->isVisible());
        // A new last message made while reading has no persistent toolbar either.
        ScriptedCall *call = screen.send(id, u"又一个问题"_s);
        call->piece(u"新回答"_s);
        // The new answer's card may appear only after the event loop has run, so the check is
        // retried until it exists.
        QTRY_VERIFY(transcript->card(screen.store->conversation(id)->messages.constLast().id));
        QVERIFY(!transcript->card(screen.store->conversation(id)->messages.constLast().id)->isPersistent());
        call->end();
        // Deselecting elsewhere changes nothing; ending the selection brings the toolbar back.
        ChatMessageCard *first = transcript->card(messages.at(0).id);
        QVERIFY(first && first->onSelectionChanged);
        // The first message was not the one being read. Its deselection must be ignored, or
        // clearing an unrelated selection would end the reading.
        first->onSelectionChanged(false);
        QVERIFY(transcript->readingMessage());
        // Going to the latest message ends the reading even though the older card never reported a
        // deselection.
        workspace.scrollToLatest();
        QVERIFY(!transcript->readingMessage());
        ChatMessageCard *last = transcript->card(screen.store->conversation(id)->messages.constLast().id);
        QVERIFY(last->isPersistent());
    }

    void readingEndsWithTheConversationShown_data()
    {
        QTest::addColumn<bool>("switchConversation");
        // Both rows set the open conversations again: one switches to the other tab, the second
        // passes the same state once more. The reading must end in both.
        QTest::newRow("another conversation") << true;
        QTest::newRow("the same conversation again") << false;
    }
    void readingEndsWithTheConversationShown()
    {
        // A selection made in an older answer (its body holding the focus) belongs to the cards of
        // the shown conversation: once they go, nothing of it may hide the latest toolbar again.
        QFETCH(bool, switchConversation);
        Screen screen;
        const QUuid read = screen.conversation(u"读过"_s, 2);
        const QUuid other = screen.conversation(u"另一个"_s, 2);
        ChatWorkspace &workspace = screen.open(QSize(1100, 700));
        workspace.setOpenConversations({read, other}, read);
        workspace.layoutNow();
        // This text is the first of the two answers that conversation() wrote, so the selection
        // falls in an older message and starts the reading.
        workspace.selectReplyExcerpt(u"读过 回答 0"_s);
        TranscriptView *transcript = workspace.transcript();
        QTRY_VERIFY(transcript->readingMessage());

        const QUuid shown = switchConversation ? other : read;
        workspace.setOpenConversations({read, other}, shown);
        // A switch of appearance restyles every card still alive, the released ones included.
        Appearance::force(Appearance::Dark);
        // Gives the event loop time to restyle the cards and to finish pending deletions, so that
        // a late selection signal from a released card would arrive before the checks.
        QTest::qWait(100);
        Appearance::force(std::nullopt);
        QTest::qWait(50);
        workspace.layoutNow();
        QVERIFY(!transcript->readingMessage());
        const Conversation chat = *screen.store->conversation(shown);
        ChatMessageCard *last = transcript->card(chat.messages.constLast().id);
        QVERIFY(last);
        // If the old selection still counted, the latest card would be without its permanent
        // toolbar and the button to the end would be visible.
        QVERIFY(last->isPersistent());
        QVERIFY(!workspace.toEndButton()->isVisible());
    }

    void failedDraftWriteKeepsTheTypedText()
    {
        Screen screen;
        const QUuid id = screen.conversation(u"草稿"_s, 1);
        screen.conversation(u"背景"_s, 1);
        ChatWorkspace &workspace = screen.open();
        workspace.openConversation(id);
        MessageDraft typed;
        typed.text = u"存上了"_s;
        workspace.saveDraft(typed);
        QCOMPARE(screen.store->conversation(id)->draft.text, typed.text);

        const QString images = screen.dir.imagesPath();
        QVERIFY(QDir(images).removeRecursively());
        QFile blocker(images);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        typed.text = u"存上了，又打了几个字"_s;
        workspace.saveDraft(typed);
        QVERIFY(workspace.liveError());
        QCOMPARE(workspace.statusLine()->text(), *workspace.liveError());
        // Later notifications refresh the screen (a run ending elsewhere, a streaming refresh):
        // the typed text stays.
        workspace.changed();
        workspace.generationChanged(id);
        workspace.updateComposer();
        QCOMPARE(workspace.composer()->editor()->toPlainText(), typed.text);
        QVERIFY(QFile::remove(images));
    }

    // A new quote takes the place of the old one and leaves the rest of the draft alone. The
    // result is checked in the store and in the composer, since both hold the draft.
    void quotingReplacesTheDraftsQuote()
    {
        Screen screen;
        const QUuid id = screen.conversation(u"引用"_s, 1);
        ChatWorkspace &workspace = screen.open();
        // All three fields are filled, so a quote that replaced the whole draft instead of one
        // field would be noticed.
        MessageDraft draft;
        draft.text = u"我的问题"_s;
        draft.source = u"Notion"_s;
        draft.quote = u"旧的引用"_s;
        workspace.saveDraft(draft);
        const ConversationMessage answer = screen.store->conversation(id)->messages.constLast();
        ChatMessageCard *card = workspace.transcript()->card(answer.id);
        QVERIFY(card);
        workspace.quote(u"新的引用"_s);
        const MessageDraft stored = screen.store->conversation(id)->draft;
        QCOMPARE(stored.quote, std::optional<QString>(u"新的引用"_s));
        QCOMPARE(stored.text, draft.text);
        QCOMPARE(stored.source, draft.source);
        QCOMPARE(workspace.composer()->draft().quote, stored.quote);
    }

    void identifierFollowsTheActiveConversation()
    {
        Screen screen;
        const QUuid a = screen.conversation(u"甲"_s, 1);
        const QUuid b = screen.conversation(u"乙"_s);
        ChatWorkspace &workspace = screen.open();
        workspace.openConversation(a);
        QCOMPARE(workspace.composer()->editor()->objectName(), u"Velto.ChatComposer."_s + UuidText::format(a));
        QCOMPARE(workspace.composer()->hint()->text(), u"/ 继续提问…"_s);
        workspace.openConversation(b);
        QCOMPARE(workspace.composer()->editor()->objectName(), u"Velto.ChatComposer."_s + UuidText::format(b));
        QCOMPARE(workspace.composer()->hint()->text(), u"/ 输入问题…"_s);
        Q_EMIT workspace.tabsPane()->selectRequested(std::nullopt);
        QVERIFY(workspace.composer()->editor()->objectName().isEmpty());
    }

    // A notification for a null id or for a conversation that is not shown must leave the visible
    // cards alone. The same pointers in the same order show that none was rebuilt.
    void backgroundRunsAndBadNotificationsChangeNothing()
    {
        Screen screen;
        const QUuid shown = screen.conversation(u"前台"_s, 1);
        const QUuid background = screen.conversation(u"后台"_s, 1);
        ChatWorkspace &workspace = screen.open();
        workspace.openConversation(shown);
        const QList<ChatMessageCard *> cards = workspace.transcript()->cards().values();
        workspace.generationChanged(QUuid());
        workspace.generationChanged(background);
        QCOMPARE(workspace.transcript()->cards().values(), cards);
    }

    // The key monitor belongs to the time the workspace spends in a window: leaving removes it,
    // being shown again installs it.
    void keyMonitorWhileInTheWindow()
    {
        Screen screen;
        ChatWorkspace &workspace = screen.open();
        QVERIFY(workspace.isKeyMonitorInstalled());
        workspace.leftWindow();
        QVERIFY(!workspace.isKeyMonitorInstalled());
        // show() does nothing on a visible widget, so the workspace is hidden first to get a real
        // show event.
        workspace.hide();
        workspace.show();
        QVERIFY(workspace.isKeyMonitorInstalled());
    }
};

// Supplies main() with the application object that the widgets need. The moc file is included
// after it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestChatWorkspace)
#include "test_chat_workspace.moc"
