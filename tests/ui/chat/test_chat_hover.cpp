// Hover on the conversations screen under a real pointer that stays where it is while the views
// under it are rebuilt, moved or scrolled: a view shows its hover exactly while the pointer is
// over its final frame.
#include "app/ApplicationDelegate.h"
#include "app/MainWindow.h"
#include "chat/ChatChoiceRow.h"
#include "chat/ChatListRow.h"
#include "chat/ChatSearchInput.h"
#include "chat/ChatTab.h"
#include "chat/workspace/ActionChooser.h"
#include "chat/workspace/ChatWorkspace.h"
#include "chat/workspace/ConversationListPane.h"
#include "chat/workspace/ConversationTabs.h"
#include "support/PrivateDataDirectories.h"
#include "support/StoreTestSupport.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"
#include "ui/VeltoUI.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

Conversation conversationOf(int index)
{
    const ActionDefinition action = ActionDefinition::builtIns().constLast();
    Conversation c(action, GenerationOptions(action));
    c.title = u"会话 %1"_s.arg(index);
    ConversationMessage question;
    question.id = QUuid::createUuid();
    question.role = MessageRole::user;
    question.text = u"第 %1 个问题"_s.arg(index);
    c.messages = {question};
    c.updatedAt = VeltoDate{800'000'000.0 - index * 60.0}; // 会话 0 is the newest
    return c;
}

bool pointerOver(const QWidget *view)
{
    return QRect(view->mapToGlobal(QPoint(0, 0)), view->size()).contains(QCursor::pos());
}

// Holds the pointer still over the middle of a view.
void rest(const QWidget *view)
{
    QCursor::setPos(view->mapToGlobal(view->rect().center()));
    QCoreApplication::processEvents();
}

// Lets queued layouts and the hover they lead to happen, with the pointer where it is.
void settle()
{
    QTest::qWait(50);
}

// Whether a choice row is painted with the selection tint (its bare fill is the chooser's).
bool paintedTint(ChatChoiceRow *row)
{
    const QImage image = row->window()->grab().toImage();
    const QPoint corner = row->mapTo(row->window(), QPoint(row->width() - 50, 4));
    return image.pixelColor(corner) == VeltoUI::tint().resolve(row);
}

} // namespace

// A check made in a helper ends the test when it failed.
#define CHECK(call)                                                                                \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

class TestChatHover : public QObject
{
    Q_OBJECT

    PrivateDataDirectories m_directories;
    std::unique_ptr<ApplicationDelegate> m_delegate;
    std::shared_ptr<VeltoStore> m_store;
    MainWindow *m_window = nullptr;
    ChatWorkspace *m_chat = nullptr;
    QList<Conversation> m_conversations;

    // Every tab shows its close button exactly when it is selected or under the pointer.
    void checkTabs(const char *when)
    {
        for (ChatTab *tab : m_chat->tabsPane()->tabViews()) {
            const bool expected = tab->isSelected() || pointerOver(tab);
            QVERIFY2(tab->closeButton()->isVisible() == expected, qPrintable(tab->titleLabel()->text() + u", "_s + QLatin1String(when)));
        }
    }

    // Every built list row is hovered exactly while the pointer is over it.
    void checkRows(const char *when)
    {
        for (ChatListRow *row : m_chat->listPane()->builtRows()) {
            if (!row->isVisible())
                continue;
            const bool expected = pointerOver(row)
                                  && pointerOver(m_chat->listPane()->rowScroll()->viewport());
            QVERIFY2(row->isHovering() == expected, qPrintable(row->titleLabel()->text() + u", "_s + QLatin1String(when)));
            QCOMPARE(row->trashButton()->isVisible(), expected);
        }
    }

    // Every choice row is tinted exactly when it is selected or under the pointer.
    void checkChoices(const char *when)
    {
        for (ChatChoiceRow *row : m_chat->chooser()->choiceRows()) {
            const bool expected = row->isSelected() || pointerOver(row);
            QVERIFY2(paintedTint(row) == expected, qPrintable(row->nameLabel()->text() + u", "_s + QLatin1String(when)));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_directories.isValid());
        ApplicationDelegate::configure();
        QApplication::setQuitOnLastWindowClosed(false);
        VeltoState state;
        for (int i = 0; i < 14; ++i)
            state.conversations.append(conversationOf(i));
        writeStoreFile(VeltoStore::defaultStoragePath(), state);
        m_conversations = state.conversations;

        m_delegate = std::make_unique<ApplicationDelegate>();
        m_delegate->applicationDidFinishLaunching();
        m_window = m_delegate->controller();
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        m_chat = m_window->chat();
        m_store = m_chat->store();
        settle();
    }

    void cleanupTestCase() { m_delegate.reset(); }

    // Two more conversations opened from the list with the pointer; then a press on the first
    // tab rebuilds the tabs under the pointer, and so does a change of the store while the
    // pointer rests on an unselected tab.
    void tabsRebuiltUnderAStillPointer()
    {
        for (int i : {1, 2}) {
            ChatListRow *row = m_chat->listPane()->builtRows().at(i);
            rest(row);
            QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
            settle();
        }
        QCOMPARE(m_chat->tabsPane()->tabViews().size(), 3);
        QCOMPARE(m_chat->active(), std::optional<QUuid>(m_conversations.at(2).id));

        ChatTab *first = m_chat->tabsPane()->tabViews().at(0);
        rest(first);
        CHECK(checkTabs("resting on the first tab"));
        QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
        settle();
        QCOMPARE(m_chat->active(), std::optional<QUuid>(m_conversations.at(0).id));
        CHECK(checkTabs("after the press on the first tab"));

        rest(m_chat->tabsPane()->tabViews().at(1));
        CHECK(checkTabs("resting on the second tab"));
        m_store->toggleSaved(m_conversations.at(2).id);
        settle();
        QVERIFY(m_chat->tabsPane()->tabViews().at(1)->closeButton()->isVisible());
        CHECK(checkTabs("after a change of the store"));
    }

    // The list rebuilt, and scrolled by the wheel, under a pointer held over a row.
    void listRowsRebuiltAndScrolledUnderAStillPointer()
    {
        ChatListRow *row = m_chat->listPane()->builtRows().at(3);
        rest(row);
        QVERIFY(row->isHovering());
        m_store->toggleSaved(m_conversations.at(5).id);
        settle();
        CHECK(checkRows("after a change of the store"));

        QScrollArea *scroll = m_chat->listPane()->rowScroll();
        const QPoint at = scroll->viewport()->mapFromGlobal(QCursor::pos());
        QWheelEvent wheel(at, QCursor::pos(), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll->viewport(), &wheel);
        settle();
        QVERIFY(scroll->verticalScrollBar()->value() > 0);
        CHECK(checkRows("after a wheel scroll"));
    }

    // The chooser's rows rebuilt by its search under a pointer held over a row.
    void choiceRowsRebuiltUnderAStillPointer()
    {
        m_chat->listPane()->createButton()->click();
        settle();
        QVERIFY(m_chat->chooser()->isVisible());
        QVERIFY(m_chat->chooser()->choiceRows().size() >= 3);
        rest(m_chat->chooser()->choiceRows().at(1));
        CHECK(checkChoices("resting on the second choice"));

        QLineEdit *search = m_chat->chooser()->search()->input();
        search->setFocus();
        QTest::keyClick(search, Qt::Key_X);
        settle();
        QTest::keyClick(search, Qt::Key_Backspace);
        settle();
        QVERIFY(m_chat->chooser()->choiceRows().size() >= 3);
        CHECK(checkChoices("after the search changed twice"));
    }
};

QTEST_MAIN(TestChatHover)
#include "test_chat_hover.moc"
