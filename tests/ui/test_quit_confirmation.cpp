// Quitting with unsaved action edits: the menu's quit, Ctrl+Q and the window's close button ask
// first; a quit signal cannot ask and exits as before.
#include "actions/ActionEditor.h"
#include "actions/ActionWorkspace.h"
#include "app/ApplicationDelegate.h"
#include "app/MainWindow.h"
#include "app/QuitSignals.h"
#include "app/WindowContentView.h"
#include "support/FakeDialogService.h"
#include "support/MenuItem.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// Edits the selected action's name, which leaves its editor dirty.
void editSelected(ActionWorkspace *workspace)
{
    // A failed QVERIFY returns from this helper only: the failure is recorded, but the caller
    // carries on.
    QVERIFY(workspace->selected());
    ActionEditor *editor = workspace->editor(*workspace->selected());
    QVERIFY(editor);
    // The name field is recognised by its placeholder; if that text changes, nothing is typed and
    // the dirty() check below fails.
    for (QLineEdit *field : editor->findChildren<QLineEdit *>()) {
        if (field->placeholderText() != u"填写名称"_s)
            continue;
        // A key press that carries text is inserted as typing, with key code 0 for no particular
        // key. Typing emits textEdited(), which setText() does not.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, u"改"_s);
        QCoreApplication::sendEvent(field, &press);
        break;
    }
    QVERIFY(editor->dirty());
}

// Runs the event loop until the application quits or `limitMs` pass; the exit code, or -1 when
// it was still running.
int runLoop(int limitMs)
{
    QTimer limit; // gone with this call, so it never ends a later loop
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-1); });
    limit.start(limitMs);
    return QCoreApplication::exec();
}

} // namespace

// Each test creates its FakeDialogService before the launch, starts the application with one dirty
// action editor, and answers the recorded questions by hand: answer(false) keeps the edits,
// answer(true) gives them up.
class TestQuitConfirmation : public QObject
{
    Q_OBJECT

    std::unique_ptr<ApplicationDelegate> m_delegate;

    // m_delegate holds the launched application for the rest of the test, so the returned window
    // is to be used only until cleanup().
    MainWindow *launchWithDirtyEditor()
    {
        m_delegate = std::make_unique<ApplicationDelegate>();
        m_delegate->applicationDidFinishLaunching();
        MainWindow *window = m_delegate->controller();
        window->select(WorkspaceSection::actions);
        editSelected(window->actions());
        return window;
    }

private Q_SLOTS:
    // QtTest calls this after each test and each data row, failed ones included, so every launch
    // starts without an earlier delegate.
    void cleanup() { m_delegate.reset(); }

    void menuQuitAsksFirst_data()
    {
        QTest::addColumn<bool>("byShortcut");
        QTest::newRow("menu item") << false;
        QTest::newRow("Ctrl+Q") << true;
    }

    void menuQuitAsksFirst()
    {
        QFETCH(bool, byShortcut);
        FakeDialogService dialogs;
        MainWindow *window = launchWithDirtyEditor();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QAction *quit = menuItem(m_delegate->menuBar(), u"Velto"_s, u"退出 Velto"_s);
        QVERIFY(quit);
        QCOMPARE(quit->shortcut(), QKeySequence(u"Ctrl+Q"_s));
        // Started from a zero timer, so the quit is requested inside the running loop and the
        // question can stay open until the second timer answers it.
        auto request = [&] {
            if (byShortcut) {
                window->activateWindow();
                QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
            } else {
                quit->trigger();
            }
        };

        // "取消": the application keeps running, the edits stay.
        QTimer::singleShot(0, this, request);
        // Answers 100 ms in, after the request has raised its question and well before the 400 ms
        // limit; the -1 below then means that the loop outlived the refusal.
        QTimer::singleShot(100, this, [&] { dialogs.answer(false); });
        QCOMPARE(runLoop(400), -1);
        QCOMPARE(dialogs.requests.size(), 1);
        QCOMPARE(dialogs.requests.at(0).message, u"放弃尚未保存的修改？"_s);
        QCOMPARE(dialogs.requests.at(0).buttons, (QStringList{u"取消"_s, u"放弃修改"_s}));
        QVERIFY(window->isVisible());
        QVERIFY(window->actions()->hasUnsavedChanges());

        // "放弃修改": the application quits, asking nothing more.
        QSignalSpy aboutToQuit(qApp, &QCoreApplication::aboutToQuit);
        QTimer::singleShot(0, this, request);
        QTimer::singleShot(100, this, [&] { dialogs.answer(true); });
        // 0 is the code of a regular quit; running into the limit would give -1.
        QCOMPARE(runLoop(2000), 0);
        QCOMPARE(dialogs.requests.size(), 2);
        QCOMPARE(aboutToQuit.size(), 1);
        QVERIFY(!window->isVisible());
    }

    void closeButtonAsksFirst()
    {
        FakeDialogService dialogs;
        MainWindow *window = launchWithDirtyEditor();
        // Otherwise the hidden last window could make the application quit, while this test looks
        // only at the window. The setting is application-wide and is put back at the end.
        QApplication::setQuitOnLastWindowClosed(false);
        WindowButton *close = window->root()->windowButton(WindowButton::Close);
        QVERIFY(close);
        close->click();
        // click() returns while the question is still open, so the window must not have gone yet.
        QVERIFY(window->isVisible());
        QCOMPARE(dialogs.requests.size(), 1);
        dialogs.answer(false);
        QVERIFY(window->isVisible());
        close->click();
        QCOMPARE(dialogs.requests.size(), 2);
        dialogs.answer(true);
        QVERIFY(!window->isVisible());

        // Without unsaved edits nothing asks.
        window->showWindow();
        ActionWorkspace *actions = window->actions();
        // Closing a dirty editor asks as well, which makes the third request; accepting it drops
        // the edits and leaves the close button nothing to ask about.
        actions->close(*actions->selected());
        QCOMPARE(dialogs.requests.size(), 3);
        dialogs.answer(true);
        QVERIFY(!actions->hasUnsavedChanges());
        close->click();
        QCOMPARE(dialogs.requests.size(), 3);
        QVERIFY(!window->isVisible());
        QApplication::setQuitOnLastWindowClosed(true);
    }

    void signalQuitsWithoutAsking()
    {
        FakeDialogService dialogs;
        // Has to come before raise(), because an unhandled SIGTERM ends the whole test process.
        QVERIFY(QuitSignals::install());
        MainWindow *window = launchWithDirtyEditor();
        QSignalSpy aboutToQuit(qApp, &QCoreApplication::aboutToQuit);
        // Raised from inside the loop, so there is a running loop for the quit to end.
        QTimer::singleShot(0, this, [] { std::raise(SIGTERM); });
        QCOMPARE(runLoop(2000), 0);
        QCOMPARE(aboutToQuit.size(), 1);
        QVERIFY(dialogs.requests.isEmpty());
        // The edits are still pending after the quit, so the missing question was not due to a
        // clean editor.
        QVERIFY(window->actions()->hasUnsavedChanges());
    }
};

QTEST_MAIN(TestQuitConfirmation)
#include "test_quit_confirmation.moc"
