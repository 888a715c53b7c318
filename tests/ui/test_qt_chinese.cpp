// What Qt itself says inside the app (network failures passed on by the model client, the JSON
// reader's descriptions, the file dialog) reads in Simplified Chinese, whatever the locale the
// process was started in (the tests run in C.UTF-8).
#include "actions/ActionWorkspace.h"
#include "actions/workspace/ActionListPane.h"
#include "app/ApplicationDelegate.h"
#include "app/MainWindow.h"
#include "chat/ChatChoiceRow.h"
#include "chat/ChatComposer.h"
#include "chat/ChatEditor.h"
#include "chat/workspace/ChatWorkspace.h"
#include "store/VeltoStore.h"
#include "support/ChatEndToEnd.h"
#include "support/ShotPath.h"
#include "ui/QtFileDialogs.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A loopback port on which nothing listens.
quint16 closedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// The app as start-up makes it, on a data directory of its own.
struct App
{
    QTemporaryDir data;
    ApplicationDelegate delegate;

    App()
    {
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        ApplicationDelegate::configure();
    }

    ~App()
    {
        if (MainWindow *window = delegate.controller())
            window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString storeFile() const { return data.path() + u"/Velto/workspace.json"_s; }

    MainWindow *launch()
    {
        delegate.applicationDidFinishLaunching();
        MainWindow *window = delegate.controller();
        if (window)
            (void)QTest::qWaitForWindowExposed(window);
        return window;
    }
};

} // namespace

class TestQtChinese : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void refusedConnectionInTheStatusLine();
    void unreadableStoreInTheStatusLine_data();
    void unreadableStoreInTheStatusLine();
    void importDialogSpeaksChinese();
};

void TestQtChinese::refusedConnectionInTheStatusLine()
{
    const quint16 port = closedPort();
    QVERIFY(port);
    qputenv("VELTO_LOCAL_BASE_URL", "http://127.0.0.1:" + QByteArray::number(port) + "/v1");
    App app;
    MainWindow *window = app.launch();
    QVERIFY(window);
    ChatWorkspace *chat = window->chat();
    VeltoStore *store = chat->store().get();
    const ActionDefinition action = ChatEndToEnd::localAction(u"本机问答"_s);
    store->upsertAction(action);

    ChatChoiceRow *row = ChatEndToEnd::choiceRow(*chat, action.name);
    QVERIFY(row);
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(chat->active());
    ChatEditor *editor = chat->composer()->editor();
    editor->setFocus();
    QTest::keyClicks(editor, u"hello"_s);
    QTest::keyClick(editor, Qt::Key_Return);

    QTRY_VERIFY_WITH_TIMEOUT(!chat->statusLine()->text().isEmpty(), 10000);
    const QString status = chat->statusLine()->text();
    QCOMPARE(status, u"连接被拒绝"_s);
    if (const auto shot = shotPath(u"status-connection-refused.png"_s))
        window->grab().save(*shot);
    qunsetenv("VELTO_LOCAL_BASE_URL");
}

void TestQtChinese::unreadableStoreInTheStatusLine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("description");
    QTest::newRow("object") << QByteArray(R"({"actions": [], "conversations": [])") << u"未终止的对象"_s;
    QTest::newRow("array") << QByteArray(R"({"actions": [{"name": "x"})") << u"未终止的数组"_s;
    QTest::newRow("string") << QByteArray(R"({"actions": [], "conversations": [], "favor)") << u"未终止的字符串"_s;
}

void TestQtChinese::unreadableStoreInTheStatusLine()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, description);
    App app;
    QVERIFY(QDir().mkpath(QFileInfo(app.storeFile()).path()));
    QFile file(app.storeFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QJsonParseError parsed{};
    QJsonDocument::fromJson(content, &parsed);
    QVERIFY(parsed.error != QJsonParseError::NoError);

    MainWindow *window = app.launch();
    QVERIFY(window);
    ChatWorkspace *chat = window->chat();
    // Picking an action is the first write: the store refuses it and says why.
    const QList<ChatChoiceRow *> rows = chat->chooser()->choiceRows();
    QVERIFY(!rows.isEmpty());
    QTest::mousePress(rows.first(), Qt::LeftButton, {}, QPoint(20, 20));
    QTRY_COMPARE(chat->statusLine()->text(), u"无法读取本地数据，已保留原文件。JSON 数据无效："_s + description + u"（位置 "_s
                                                 + QString::number(parsed.offset) + u"）。"_s);
    // The file stays as it was.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
}

void TestQtChinese::importDialogSpeaksChinese()
{
    App app;
    MainWindow *window = app.launch();
    QVERIFY(window);
    app.delegate.show(WorkspaceSection::actions);
    VeltoButton *import = window->actions()->listPane()->importButton();
    QTRY_VERIFY(import->isVisible());
    QTest::mouseClick(import, Qt::LeftButton, {}, import->rect().center());
    QTRY_VERIFY(QtFileDialogs::shownDialog());
    QFileDialog *dialog = QtFileDialogs::shownDialog();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->windowTitle(), u"导入 AI 指令"_s);

    QStringList labels;
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        if (label->isVisible())
            labels.append(label->text());
    QStringList buttons;
    for (const QPushButton *button : dialog->findChild<QDialogButtonBox *>()->findChildren<QPushButton *>())
        if (button->isVisible())
            buttons.append(button->text());
    buttons.sort();
    labels.sort();
    QCOMPARE(labels, (QStringList{u"文件名称(&N)："_s, u"文件类型："_s, u"查找范围："_s}));
    QCOMPARE(buttons, (QStringList{u"取消"_s, u"打开(&O)"_s}));

    if (const auto shot = shotPath(u"import-dialog.png"_s)) {
        QTest::qWait(200);
        dialog->grab().save(*shot);
    }

    // A cut-off action file chosen there: the alert names the JSON reader's reason in Chinese.
    QTemporaryDir files;
    const QByteArray truncated = R"({"format": "velto.action", "schemaVersion": 1, "action": {})";
    QFile file(files.filePath(u"cut.json"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(truncated);
    file.close();
    QJsonParseError parsed{};
    QJsonDocument::fromJson(truncated, &parsed);
    auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
    QVERIFY(name);
    name->clear();
    QTest::keyClicks(name, file.fileName());
    QPushButton *open = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Open);
    QVERIFY(open && open->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton, {}, open->rect().center());
    QMessageBox *alert = nullptr;
    QTRY_VERIFY((alert = window->findChild<QMessageBox *>()) && alert->isVisible());
    QCOMPARE(alert->text(), u"JSON 数据无效：未终止的对象（位置 "_s + QString::number(parsed.offset) + u"）。"_s);
    alert->accept();
}

QTEST_MAIN(TestQtChinese)
#include "test_qt_chinese.moc"
