#include "app/ApplicationDelegate.h"
#include "app/MainWindow.h"
#include "support/PrivateDataDirectories.h"
#include "support/RecordFixtures.h"
#include "support/StoreTestSupport.h"

#include <QScrollArea>
#include <QApplication>
#include <QTest>
#include <QTextEdit>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(WorkspaceSection)

// The keyboard ring of the real window started on a store with conversations and actions.
class TestWindowTabOrder : public QObject
{
    Q_OBJECT

    PrivateDataDirectories m_directories;
    std::unique_ptr<ApplicationDelegate> m_delegate;

private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        VeltoState state;
        for (int seed = 1; seed <= 4; ++seed) {
            state.conversations.append(RecordFixtures::conversation(seed, 4));
            state.actions.append(RecordFixtures::action(seed));
        }
        writeStoreFile(VeltoStore::defaultStoragePath(), state);
        m_delegate = std::make_unique<ApplicationDelegate>();
        m_delegate->applicationDidFinishLaunching();
        QVERIFY(m_delegate->controller());
        QVERIFY(QTest::qWaitForWindowActive(m_delegate->controller()));
    }

    // Every stop of Shift+Tab around the window is a control that shows it has the focus: never
    // a scroll area, which draws no ring, nor a message's read-only text, which shows no caret;
    // either would leave the focus nowhere to be seen.
    void everyStopShowsItsFocus_data()
    {
        QTest::addColumn<WorkspaceSection>("section");
        QTest::newRow("conversations") << WorkspaceSection::conversations;
        QTest::newRow("actions") << WorkspaceSection::actions;
    }

    void everyStopShowsItsFocus()
    {
        QFETCH(WorkspaceSection, section);
        MainWindow *window = m_delegate->controller();
        window->select(section);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::qWait(100);
        QWidget *start = QApplication::focusWidget();
        QVERIFY(start);
        QList<QWidget *> stops;
        for (int presses = 0; presses < 400; ++presses) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QCOMPARE(focus->window(), window);
            if (focus == start)
                break;
            stops.append(focus);
        }
        QCOMPARE(QApplication::focusWidget(), start);
        QVERIFY(stops.size() > 5);
        for (QWidget *stop : std::as_const(stops)) {
            QVERIFY2(!qobject_cast<QScrollArea *>(stop), stop->metaObject()->className());
            const auto *text = qobject_cast<QTextEdit *>(stop);
            QVERIFY2(!text || !text->isReadOnly(), stop->metaObject()->className());
        }
    }
};

QTEST_MAIN(TestWindowTabOrder)
#include "test_window_tab_order.moc"
