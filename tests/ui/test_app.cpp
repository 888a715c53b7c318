#include "actions/ActionWorkspace.h"
#include "app/ApplicationDelegate.h"
#include "app/MainWindow.h"
#include "chat/workspace/ChatWorkspace.h"
#include "store/VeltoStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/MenuItem.h"
#include "support/ScriptedStream.h"
#include "support/ServerEvents.h"
#include "support/StoreTestSupport.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoUI.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// The directory is a string literal defined by the build and joined to the name at compile time,
// so the executables have to be in place there before the tests run.
const QString velto = QStringLiteral(VELTO_TEST_BIN_DIR "/velto");

// Starts the app and waits until it has had time to come up.
void startApp(QProcess &process, const QStringList &arguments)
{
    // waitForStarted returns as soon as the process runs, which says nothing yet about its window
    // or event loop. Callers have to wait for the effect they need.
    process.start(velto, arguments);
    QVERIFY(process.waitForStarted());
}

} // namespace

class TestApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Closing a window here must not end the test's own application.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void galleryDirectory_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected"); // empty: none
        const QString program = u"/usr/bin/velto"_s;
        // The first argument is the program's own path, as in QCoreApplication::arguments, so an
        // option can appear from the second place on.
        QTest::newRow("no option") << QStringList{program} << QString();
        QTest::newRow("other options") << QStringList{program, u"--verbose"_s, u"out"_s} << QString();
        QTest::newRow("option without directory") << QStringList{program, u"--ui-gallery"_s} << QString();
        QTest::newRow("= form") << QStringList{program, u"--ui-gallery=out"_s} << QString();
        // Neither part counts: the form with the equals sign is not recognised, and the bare
        // option has no argument after it.
        QTest::newRow("= form then bare option last")
            << QStringList{program, u"--ui-gallery=out"_s, u"--ui-gallery"_s} << QString();
        QTest::newRow("absolute") << QStringList{program, u"--ui-gallery"_s, u"/tmp/shots"_s} << u"/tmp/shots"_s;
        QTest::newRow("relative") << QStringList{program, u"--ui-gallery"_s, u"shots"_s} << u"/work/run/shots"_s;
        QTest::newRow("relative nested")
            << QStringList{program, u"--ui-gallery"_s, u"a/b"_s} << u"/work/run/a/b"_s;
        QTest::newRow("two options: the first wins")
            << QStringList{program, u"--ui-gallery"_s, u"first"_s, u"--ui-gallery"_s, u"second"_s}
            << u"/work/run/first"_s;
        // The argument after the option is taken as it stands, even if it begins with dashes:
        // --dark becomes /work/run/--dark.
        QTest::newRow("argument taken whatever it looks like")
            << QStringList{program, u"--ui-gallery"_s, u"--dark"_s} << u"/work/run/--dark"_s;
        QTest::newRow("after other arguments")
            << QStringList{program, u"-x"_s, u"--ui-gallery"_s, u"/g"_s, u"y"_s} << u"/g"_s;
    }

    void galleryDirectory()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        // The base for relative paths is passed in, so the rows do not depend on where the test
        // runs: shots becomes /work/run/shots.
        const std::optional<QString> directory = ApplicationDelegate::galleryDirectory(arguments, u"/work/run"_s);
        // value_or turns a missing directory into an empty string, so this check alone cannot tell
        // the two apart. The next one requires that there is no value at all when nothing is
        // expected.
        QCOMPARE(directory.value_or(QString()), expected);
        QCOMPARE(directory.has_value(), !expected.isEmpty());
    }

    void menuStructure()
    {
        // The menus are only installed here and nothing is launched, so the window menu has just
        // its two fixed items. windowMenuListsWindow covers the entry added for a window.
        ApplicationDelegate delegate;
        delegate.installMenus();
        QMenuBar *bar = delegate.menuBar();
        QVERIFY(bar);

        struct Item
        {
            QString title; // empty: separator
            QString key;
        };
        // The order matters, since menus and items are compared by position. An item without a key
        // must have no shortcut, as an empty string gives an empty QKeySequence.
        const QList<QPair<QString, QList<Item>>> expected = {
            {u"Velto"_s, {{u"关于 Velto"_s, {}}, {{}, {}}, {u"隐藏 Velto"_s, u"Ctrl+H"_s}, {u"退出 Velto"_s, u"Ctrl+Q"_s}}},
            {u"文件"_s, {{u"新建"_s, u"Ctrl+N"_s}, {u"关闭窗口"_s, u"Ctrl+W"_s}}},
            {u"编辑"_s,
             {{u"撤销"_s, u"Ctrl+Z"_s},
              {u"剪切"_s, u"Ctrl+X"_s},
              {u"复制"_s, u"Ctrl+C"_s},
              {u"粘贴"_s, u"Ctrl+V"_s},
              {u"全选"_s, u"Ctrl+A"_s},
              {u"重做"_s, u"Ctrl+Shift+Z"_s}}},
            {u"显示"_s, {{u"会话"_s, u"Ctrl+1"_s}, {u"AI 指令"_s, u"Ctrl+2"_s}}},
            {u"窗口"_s, {{u"最小化"_s, u"Ctrl+M"_s}, {u"缩放"_s, {}}}},
        };

        const QList<QAction *> tops = bar->actions();
        // Equal sizes are checked before indexing, both here and for the items of each menu, so
        // that at never runs past the end of the expected lists.
        QCOMPARE(tops.size(), expected.size());
        for (qsizetype m = 0; m < tops.size(); ++m) {
            const auto &[title, items] = expected.at(m);
            QMenu *menu = tops.at(m)->menu();
            QVERIFY(menu);
            QCOMPARE(tops.at(m)->text(), title);
            QCOMPARE(menu->title(), title);
            const QList<QAction *> actions = menu->actions();
            QCOMPARE(actions.size(), items.size());
            for (qsizetype i = 0; i < actions.size(); ++i) {
                const Item &item = items.at(i);
                QCOMPARE(actions.at(i)->isSeparator(), item.title.isEmpty());
                QCOMPARE(actions.at(i)->text(), item.title);
                QCOMPARE(actions.at(i)->shortcut(), QKeySequence(item.key));
            }
        }
    }

    void commandsBeforeWindowDoNothing()
    {
        ApplicationDelegate delegate;
        delegate.installMenus();
        delegate.newItem();
        delegate.show(WorkspaceSection::actions);
        menuItem(delegate.menuBar(), u"文件"_s, u"新建"_s)->trigger();
        QVERIFY(!delegate.controller());
        // topLevelWidgets also lists hidden windows, so a MainWindow that was created but not
        // shown would be caught as well.
        for (QWidget *top : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<MainWindow *>(top));
    }

    void launchShowsWindowWithMenus()
    {
        ApplicationDelegate delegate;
        delegate.applicationDidFinishLaunching();
        MainWindow *window = delegate.controller();
        QVERIFY(window);
        QVERIFY(!window->preview());
        QVERIFY(window->isVisible());
        QCOMPARE(window->menuBar(), delegate.menuBar());
        QCOMPARE(window->section(), WorkspaceSection::conversations);
        QVERIFY(window->chat()->store());
        // The pointers are compared: both workspaces have to work on one store, or each would miss
        // the changes made through the other.
        QCOMPARE(window->chat()->store(), window->actions()->store());
        QVERIFY(!window->chat()->store()->isPreview());
    }

    void newItemFollowsSection()
    {
        ApplicationDelegate delegate;
        delegate.applicationDidFinishLaunching();
        MainWindow *window = delegate.controller();
        QSignalSpy conversations(window->chat(), &ChatWorkspace::newConversationRequested);
        // Reads the current number on each call, so the checks below count up over the whole case:
        // 0, then 1, then 2.
        auto actions = [window] { return window->actions()->newActions().size(); };
        QAction *newItem = menuItem(delegate.menuBar(), u"文件"_s, u"新建"_s);

        newItem->trigger();
        QCOMPARE(conversations.size(), 1);
        QCOMPARE(actions(), 0);

        window->select(WorkspaceSection::actions);
        // A closed or minimised window is shown first.
        window->close();
        // The pointer is still used after closing, so closing has to hide the window and not
        // delete it.
        QVERIFY(!window->isVisible());
        newItem->trigger();
        QVERIFY(window->isVisible());
        // The command restores the window and still acts on the section chosen before it was
        // closed, so the conversation count stays at 1.
        QCOMPARE(actions(), 1);
        QCOMPARE(conversations.size(), 1);

        window->showMinimized();
        // Called directly and not through the menu, which shows that restoring the window is part
        // of newItem itself.
        delegate.newItem();
        QVERIFY(!window->isMinimized());
        QCOMPARE(actions(), 2);
    }

    void viewCommandsSwitchAndShow_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<WorkspaceSection>("section");
        QTest::newRow("会话") << u"会话"_s << WorkspaceSection::conversations;
        QTest::newRow("AI 指令") << u"AI 指令"_s << WorkspaceSection::actions;
    }

    void viewCommandsSwitchAndShow()
    {
        QFETCH(QString, item);
        QFETCH(WorkspaceSection, section);
        ApplicationDelegate delegate;
        delegate.applicationDidFinishLaunching();
        MainWindow *window = delegate.controller();
        // Starting from the opposite section makes the switch visible. Otherwise a command that
        // only shows the window could pass.
        const WorkspaceSection other = section == WorkspaceSection::actions ? WorkspaceSection::conversations
                                                                            : WorkspaceSection::actions;
        window->select(other);
        window->close();
        menuItem(delegate.menuBar(), u"显示"_s, item)->trigger();
        QVERIFY(window->isVisible());
        QCOMPARE(window->section(), section);
    }

    void shortcutsReachTheWindow()
    {
        ApplicationDelegate delegate;
        delegate.applicationDidFinishLaunching();
        MainWindow *window = delegate.controller();
        window->activateWindow();
        // Qt matches shortcuts against the active window, so keys sent before activation could be
        // lost.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(window->section(), WorkspaceSection::actions);
        // Also with the menu bar hidden.
        window->menuBar()->hide();
        // The bar is hidden for the rest of this case, so the shortcuts for a new item and for
        // minimising are also checked without it.
        QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(window->section(), WorkspaceSection::conversations);
        QSignalSpy conversations(window->chat(), &ChatWorkspace::newConversationRequested);
        QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(conversations.size(), 1);
        QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
        // The window system may report the minimised state with a delay, hence the retry.
        QTRY_VERIFY(window->isMinimized());
    }

    void editCommandsReachFocusedWidget()
    {
        ApplicationDelegate delegate;
        delegate.applicationDidFinishLaunching();
        MainWindow *window = delegate.controller();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *field = new QLineEdit(window->chat());
        field->show();
        field->setText(u"你好 Velto"_s);
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QMenuBar *bar = delegate.menuBar();

        // These steps build on each other: cutting needs the selection, undo brings the text back,
        // redo removes it again, and pasting uses what the cut left on the clipboard.
        menuItem(bar, u"编辑"_s, u"全选"_s)->trigger();
        QCOMPARE(field->selectedText(), u"你好 Velto"_s);
        // Old clipboard content could make the next check pass by accident, so it is emptied
        // before copying.
        QApplication::clipboard()->clear();
        menuItem(bar, u"编辑"_s, u"复制"_s)->trigger();
        QCOMPARE(QApplication::clipboard()->text(), u"你好 Velto"_s);
        menuItem(bar, u"编辑"_s, u"剪切"_s)->trigger();
        QCOMPARE(field->text(), QString());
        menuItem(bar, u"编辑"_s, u"撤销"_s)->trigger();
        QCOMPARE(field->text(), u"你好 Velto"_s);
        menuItem(bar, u"编辑"_s, u"重做"_s)->trigger();
        QCOMPARE(field->text(), QString());
        menuItem(bar, u"编辑"_s, u"粘贴"_s)->trigger();
        QCOMPARE(field->text(), u"你好 Velto"_s);

        // A rich text view gets the same commands; a key in a focused field is handled once.
        auto *text = new QTextEdit(window->chat());
        text->show();
        text->setPlainText(u"abc"_s);
        text->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), text);
        menuItem(bar, u"编辑"_s, u"全选"_s)->trigger();
        QCOMPARE(text->textCursor().selectedText(), u"abc"_s);
        QTest::keyClick(text, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(text->toPlainText(), QString());
        QCOMPARE(QApplication::clipboard()->text(), u"abc"_s);
        // If both the menu shortcut and the widget handled the key, the text would become abcabc.
        // The expected abc proves that it is pasted once.
        QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(text->toPlainText(), u"abc"_s);
    }

    // A focused widget without the Edit commands (a button) is left alone: nothing is printed.
    void editCommandsSkipWidgetsWithout()
    {
        ApplicationDelegate delegate;
        delegate.applicationDidFinishLaunching();
        MainWindow *window = delegate.controller();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        VeltoButton *button = VeltoUI::button(u"复制"_s, QString(), {});
        // setParent hides a widget, so the button has to be shown again before it can take the
        // focus.
        button->setParent(window->chat());
        button->show();
        button->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), button);

        // The message handler is a plain function pointer, so its lambda cannot capture anything
        // and has to reach a static list. The list outlives the case and is therefore emptied
        // first.
        static QStringList messages;
        messages.clear();
        // The handler applies to the whole process and swallows other output as well, so it stays
        // installed only while the commands run. Invoking by name a slot that the button lacks
        // would make Qt print a warning, which would end up in this list.
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { messages.append(message); });
        for (const QString &item : {u"撤销"_s, u"剪切"_s, u"复制"_s, u"粘贴"_s, u"全选"_s, u"重做"_s})
            menuItem(delegate.menuBar(), u"编辑"_s, item)->trigger();
        for (const Qt::Key key : {Qt::Key_A, Qt::Key_C, Qt::Key_Z, Qt::Key_X, Qt::Key_V})
            QTest::keyClick(window, key, Qt::ControlModifier);
        // Restored before the comparison: a failing QCOMPARE leaves the function at once, and the
        // handler would otherwise stay in place for later cases.
        qInstallMessageHandler(previous);
        QCOMPARE(messages, QStringList());
        QCOMPARE(QApplication::focusWidget(), button);
    }

    // "窗口" lists the main window, checked; choosing it brings the window back.
    void windowMenuListsWindow()
    {
        ApplicationDelegate delegate;
        delegate.applicationDidFinishLaunching();
        MainWindow *window = delegate.controller();
        QMenu *menu = nullptr;
        for (QAction *top : delegate.menuBar()->actions())
            if (top->text() == u"窗口"_s)
                menu = top->menu();
        QVERIFY(menu);
        const QList<QAction *> items = menu->actions();
        // Two fixed items, a separator and the window make four. The separator and the entry are
        // absent before launch.
        QCOMPARE(items.size(), 4);
        QCOMPARE(items.at(0)->text(), u"最小化"_s);
        QCOMPARE(items.at(1)->text(), u"缩放"_s);
        QVERIFY(items.at(2)->isSeparator());
        QAction *entry = items.at(3);
        QCOMPARE(entry->text(), window->windowTitle());
        QVERIFY(entry->isCheckable() && entry->isChecked());

        window->showMinimized();
        QTRY_VERIFY(window->isMinimized());
        entry->trigger();
        QTRY_VERIFY(!window->isMinimized());
        // Triggering a checkable action toggles it, so the mark has to be set again afterwards or
        // choosing the open window would clear it.
        QVERIFY(entry->isChecked());
        window->close();
        entry->trigger();
        QVERIFY(window->isVisible());
        QVERIFY(entry->isChecked());
    }

    void galleryFailureExitsWithOneLine()
    {
        QTemporaryDir output;
        // An output directory that cannot be made: a file stands where it would go.
        QFile blocker(output.filePath(u"shots"_s));
        // Creates an empty regular file named shots. The path shots/run passed below then needs a
        // directory where this file stands, so it cannot be created.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A data directory of its own: earlier cases may have written the shared one.
        QTemporaryDir data;
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // On Linux, Qt takes the generic data location from this variable. The directory starts
        // out empty, so the last check can tell whether this run created a Velto folder.
        environment.insert(u"XDG_DATA_HOME"_s, data.path());
        process.setProcessEnvironment(environment);
        startApp(process, {u"--ui-gallery"_s, output.path() + u"/shots/run"_s});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // A normal exit with code 1 tells a handled failure from a crash, which QProcess reports
        // through exitStatus.
        QCOMPARE(process.exitCode(), 1);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.startsWith(u"图库生成失败 · "_s), qPrintable(err));
        QVERIFY(err.endsWith(u'\n'));
        QCOMPARE(err.count(u'\n'), 1);
        // The output has to be longer than the prefix and line break together, so a reason must
        // follow the fixed text. With the single line break checked above, that reason stays on
        // the same line.
        QVERIFY(err.size() > u"图库生成失败 · \n"_s.size());
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        // Preview mode: no store file anywhere.
        QVERIFY(!QDir(data.path() + u"/Velto"_s).exists());
    }

    void withoutGalleryDirectoryStartsNormally_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // In both rows galleryDirectory finds no directory: one has nothing after the option, the
        // other uses the form with the equals sign.
        QTest::newRow("option last") << QStringList{u"--ui-gallery"_s};
        QTest::newRow("= form") << QStringList{u"--ui-gallery=shots"_s};
    }

    void withoutGalleryDirectoryStartsNormally()
    {
        QFETCH(QStringList, arguments);
        QProcess process;
        startApp(process, arguments);
        // A gallery run would have ended by now.
        QVERIFY(!process.waitForFinished(1500));
        // The child would otherwise run on, as an ordinary start has no end of its own. kill
        // returns 0 when the signal was sent, not when it has been handled.
        QCOMPARE(::kill(pid_t(process.processId()), SIGTERM), 0);
        QVERIFY(process.waitForFinished(20000));
        // By default SIGTERM kills a process, which QProcess reports as a crash. A normal exit
        // with code 0 therefore shows that the app turns the signal into an orderly quit.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardError(), QByteArray());
    }

    // The argument after "--ui-gallery" is the directory whatever it looks like, also one that Qt
    // would take as its own option; Qt does not act on it either (no mirrored pictures).
    void galleryDirectoryLooksLikeAQtOption_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("directory"); // relative to the working directory
        QTest::newRow("--reverse") << QStringList{u"--ui-gallery"_s, u"--reverse"_s} << u"--reverse"_s;
        QTest::newRow("-reverse") << QStringList{u"--ui-gallery"_s, u"-reverse"_s} << u"-reverse"_s;
        QTest::newRow("-style and a style") << QStringList{u"--ui-gallery"_s, u"-style"_s, u"fusion"_s} << u"-style"_s;
    }

    void galleryDirectoryLooksLikeAQtOption()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, directory);
        auto run = [](const QString &workingDirectory, const QStringList &options) {
            QProcess process;
            process.setWorkingDirectory(workingDirectory);
            process.start(velto, options);
            const bool finished = process.waitForStarted() && process.waitForFinished(60000);
            if (!finished) {
                process.kill();
                process.waitForFinished();
            }
            return std::make_tuple(finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                                   QString::fromUtf8(process.readAllStandardError()));
        };
        if (m_referencePicture.isNull()) {
            QTemporaryDir plain;
            const auto [code, err] = run(plain.path(), {u"--ui-gallery"_s, u"out"_s});
            QCOMPARE(code, 0);
            m_referencePicture = QImage(plain.filePath(u"out/action-light.png"_s));
            QVERIFY(!m_referencePicture.isNull());
        }
        QTemporaryDir cwd;
        const auto [code, err] = run(cwd.path(), arguments);
        QCOMPARE(code, 0);
        QCOMPARE(err, QString());
        const QImage picture(cwd.filePath(directory + u"/action-light.png"_s));
        QVERIFY2(!picture.isNull(), qPrintable(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ')));
        QVERIFY(picture == m_referencePicture);
    }

    // Closing the window or a quit signal ends the app through the store's termination path:
    // the answer being streamed stays on disk, interrupted, with its partial text.
    void quitDuringAnswerKeepsItInterrupted_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("signal");
        // Signal 0 marks the row in which nothing is sent; the helper has to end by itself there.
        QTest::newRow("window closed") << u"close"_s << 0;
        QTest::newRow("SIGTERM") << u"signal"_s << int(SIGTERM);
        QTest::newRow("SIGHUP") << u"signal"_s << int(SIGHUP);
    }

    void quitDuringAnswerKeepsItInterrupted()
    {
        QFETCH(QString, mode);
        QFETCH(int, signal);
        LoopbackHttpServer server;
        server.route(u"/v1/chat/completions"_s,
                     ServerEvents::eventStream().write(ServerEvents::chatPiece(u"部分回答"_s)).stallAtEnd());
        TemporaryStore data;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"VELTO_LOCAL_BASE_URL"_s, server.url(u"/v1"_s).toString());
        env.insert(u"XDG_DATA_HOME"_s, data.path());
        QProcess helper;
        helper.setProcessEnvironment(env);
        helper.start(QStringLiteral(VELTO_TEST_BIN_DIR "/app_answer_helper"), {mode});
        QVERIFY(helper.waitForStarted());
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += helper.readAllStandardOutput()).contains("streaming\n"), 20000);
        if (signal)
            QCOMPARE(::kill(pid_t(helper.processId()), signal), 0);
        QTRY_COMPARE_WITH_TIMEOUT(helper.state(), QProcess::NotRunning, 20000);
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);

        VeltoStore disk(data.storePath(), std::make_shared<ScriptedStream>(), {});
        const QList<Conversation> conversations = disk.conversations();
        QCOMPARE(conversations.size(), 1);
        const ConversationMessage answer = conversations.first().messages.constLast();
        QCOMPARE(answer.role, MessageRole::assistant);
        QCOMPARE(answer.text, u"部分回答"_s);
        QVERIFY(answer.interrupted);
        QCOMPARE(disk.errorMessage(conversations.first().id), std::optional<QString>());
    }

private:
    QImage m_referencePicture;
};

QTEST_MAIN(TestApp)
#include "test_app.moc"
