// An answer streaming into the conversations screen, light and dark: what the window shows after
// the refreshes, each of which repaints only what changed, is what a full paint of the screen
// shows. Pictures go to $VELTO_SHOT_DIR when it is set.
#include "chat/ChatMessageCard.h"
#include "chat/workspace/ChatWorkspace.h"
#include "chat/workspace/TranscriptView.h"
#include "support/ChatEndToEnd.h"
#include "support/ScriptedStream.h"
#include "support/SendThroughScript.h"
#include "support/ShotPath.h"
#include "support/StoreTestSupport.h"
#include "ui/Appearance.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

class TestChatStreamPaint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { Appearance::force(std::nullopt); }

    void streamedAnswerPaintsAsAWhole_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void streamedAnswerPaintsAsAWhole()
    {
        QFETCH(bool, dark);
        Appearance::force(dark ? Appearance::Dark : Appearance::Light);
        QTemporaryDir dir;
        auto stream = std::make_shared<ScriptedStream>();
        auto store = std::make_shared<VeltoStore>(dir.path() + u"/Velto/workspace.json"_s, stream, VeltoEnvironment{});
        const ActionDefinition action = ChatEndToEnd::localAction(u"测试指令"_s);
        store->upsertAction(action);
        const QUuid id = store->createConversation(action.id);
        ScriptedCall *earlier = sendThroughScript(*store, *stream, id, u"先问一句"_s);
        earlier->piece(u"## 第一个回答\n\n一段**加粗**的文字，和 `代码`。"_s);
        earlier->end();

        ChatWorkspace workspace(store);
        workspace.resize(1100, 760);
        workspace.show();
        QVERIFY(QTest::qWaitForWindowExposed(&workspace));
        ScriptedCall *call = sendThroughScript(*store, *stream, id, u"再写长一点"_s);
        QVERIFY(call);
        QSignalSpy refreshes(store.get(), &VeltoStore::generationChanged);
        const QStringList pieces = {u"## 标题\n\n"_s, u"第一段开始，"_s, u"接着写**重点**，"_s,
                                    u"然后换行。\n\n1. 第一项\n"_s, u"2. 第二项，较长的一项文字\n\n"_s,
                                    u"> 引用的一句\n\n"_s, u"```cpp\nint x = 1;\n"_s, u"```\n\n最后一段"_s,
                                    u"还在继续增长，"_s, u"直到结束。"_s};
        for (const QString &piece : pieces) {
            call->piece(piece);
            QVERIFY(refreshes.wait(5000));
            QTest::qWait(20); // the refresh's layout and paint
        }
        QTRY_VERIFY(!workspace.layoutPending());
        QTest::qWait(50);
        const ConversationMessage answer = store->conversation(id)->messages.constLast();
        ChatMessageCard *card = workspace.transcript()->card(answer.id);
        QVERIFY(card);
        QCOMPARE(card->bodyText(), pieces.join(QString()));

        // What the window shows now, painted piece by piece, against a full paint.
        QWindow *window = workspace.windowHandle();
        QVERIFY(window);
        const QImage shown = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage whole = workspace.grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (const std::optional<QString> path = shotPath(dark ? u"streaming-dark.png"_s : u"streaming-light.png"_s))
            shown.save(*path);
        QCOMPARE(shown.size(), whole.size());
        const QRect transcript(workspace.transcript()->mapTo(&workspace, QPoint(0, 0)), workspace.transcript()->size());
        QCOMPARE(shown.copy(transcript), whole.copy(transcript));
        call->end();
    }
};

QTEST_MAIN(TestChatStreamPaint)
#include "test_chat_stream_paint.moc"
