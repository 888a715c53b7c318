#include "model/VeltoError.h"
#include "store/VeltoStore.h"
#include "support/ScriptedStream.h"
#include "support/StoreTestSupport.h"
#include "ui/QtOutputDelivery.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Combines Markdown, a tag, an entity and a line break, so rendering or decoding before delivery
// would show as a difference.
const QString rawAnswer = u"**粗体** <b>标签</b> &amp; [链接](http://127.0.0.1/)\n第二行"_s;
const QString oldClipboard = u"旧内容"_s;

} // namespace

// A finished answer reaches the clipboard and the focused composer of its own conversation, as
// plain text; nothing is delivered after an error or a stop.
class TestOutputRuns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deliveryAfterRun_data()
    {
        QTest::addColumn<bool>("copy");
        QTest::addColumn<bool>("insert");
        QTest::addColumn<bool>("ownComposer"); // which conversation's composer has the focus
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("copied");
        QTest::addColumn<bool>("inserted");

        QTest::newRow("copy") << true << false << true << u"ok"_s << true << false;
        QTest::newRow("insert") << false << true << true << u"ok"_s << false << true;
        QTest::newRow("both") << true << true << true << u"ok"_s << true << true;
        // Copying does not depend on the focus, so it still happens while the insertion is
        // refused.
        QTest::newRow("another conversation's composer") << true << true << false << u"ok"_s << true << false;
        QTest::newRow("neither") << false << false << true << u"ok"_s << false << false;
        // Both options are on in this row and the next, so only the way the run ends can hold the
        // output back.
        QTest::newRow("after an error") << true << true << true << u"error"_s << false << false;
        QTest::newRow("after a stop") << true << true << true << u"stop"_s << false << false;
    }

    void deliveryAfterRun()
    {
        QFETCH(bool, copy);
        QFETCH(bool, insert);
        QFETCH(bool, ownComposer);
        QFETCH(QString, end);
        QFETCH(bool, copied);
        QFETCH(bool, inserted);

        TemporaryStore dir;
        auto stream = std::make_shared<ScriptedStream>();
        VeltoStore store(dir.storePath(), stream, {});
        store.setOutputDelivery(std::make_shared<QtOutputDelivery>());
        ActionDefinition action;
        action.name = u"输出"_s;
        action.provider = u"本地兼容服务"_s;
        action.copyOutput = copy;
        action.insertOutput = insert;
        store.upsertAction(action);
        const QUuid chat = store.createConversation(action.id);
        const QUuid other = store.createConversation(action.id);

        QWidget window;
        auto *composer = new QPlainTextEdit(u"前后"_s);
        composer->setObjectName(OutputDelivery::composerName(ownComposer ? chat : other));
        (new QVBoxLayout(&window))->addWidget(composer);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        composer->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), composer);
        QTextCursor cursor = composer->textCursor();
        cursor.setPosition(1);
        composer->setTextCursor(cursor);
        QGuiApplication::clipboard()->setText(oldClipboard);

        MessageDraft draft;
        draft.text = u"问题"_s;
        store.setDraft(draft, chat);
        store.send(chat);
        ScriptedCall *call = stream->waitForCall();
        QVERIFY(call);
        call->piece(rawAnswer.left(10));
        call->piece(rawAnswer.mid(10));
        if (end == u"ok"_s)
            call->end();
        else if (end == u"error"_s)
            call->fail(VeltoError(u"与模型的连接已断开，可以继续生成。"_s));
        else
            store.stop(chat);
        QVERIFY(!store.isGenerating(chat));
        QTest::qWait(20); // nothing arrives late either

        const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
        QVERIFY(clipboard);
        QCOMPARE(clipboard->text(), copied ? rawAnswer : oldClipboard);
        QVERIFY(!clipboard->hasHtml());
        QCOMPARE(composer->toPlainText(), inserted ? u"前"_s + rawAnswer + u"后"_s : u"前后"_s);
    }
};

QTEST_MAIN(TestOutputRuns)
#include "test_output_runs.moc"
