// The icon view's tooltips (an invalid icon name, a failed lookup) in the window, where the icon
// sits inside a row or tab that takes every press: shown under the pointer resting on the icon.
#include "actions/ActionClickable.h"
#include "actions/ActionWorkspace.h"
#include "actions/workspace/ActionListPane.h"
#include "actions/workspace/ActionListRow.h"
#include "actions/workspace/ActionTabs.h"
#include "app/MainWindow.h"
#include "chat/ChatChoiceRow.h"
#include "chat/ChatListRow.h"
#include "chat/ChatTab.h"
#include "chat/workspace/ActionChooser.h"
#include "chat/workspace/ChatWorkspace.h"
#include "chat/workspace/ConversationListPane.h"
#include "chat/workspace/ConversationTabs.h"
#include "support/LoopbackHttpServer.h"
#include "support/StoreTestSupport.h"
#include "ui/ActionIconView.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoStyle.h"

#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {

const QString invalidTip = u"请输入 图标集:图标名，例如 lucide:languages"_s;
const QString failedTip = u"图标暂不可用，已显示默认图标"_s;

enum class Place { actionRow, actionTab, chatRow, chatTab, chooserRow };

} // namespace

Q_DECLARE_METATYPE(Place)

class TestIconTooltips : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setStyle(new VeltoStyle);
        QString base = m_server.url().toString();
        base.chop(1);
        qputenv("VELTO_ICON_SERVICE_URL", base.toUtf8());
    }

    void cleanup() { QToolTip::hideText(); }

    void shownUnderThePointer_data()
    {
        QTest::addColumn<Place>("place");
        QTest::addColumn<QString>("iconName");
        QTest::addColumn<QString>("tip");
        const QList<std::pair<const char *, Place>> places{{"action row", Place::actionRow},
                                                           {"action tab", Place::actionTab},
                                                           {"chat row", Place::chatRow},
                                                           {"chat tab", Place::chatTab},
                                                           {"chooser row", Place::chooserRow}};
        for (const auto &[where, place] : places) {
            QTest::addRow("%s, invalid name", where) << place << u"Not An Icon"_s << invalidTip;
            // The loopback icon service knows no icon: the lookup fails.
            QTest::addRow("%s, failed lookup", where) << place << u"test:missing"_s << failedTip;
        }
        QTest::addRow("action row, bundled glyph") << Place::actionRow << u"lucide:languages"_s << QString();
    }

    void shownUnderThePointer()
    {
        QFETCH(Place, place);
        QFETCH(QString, iconName);
        QFETCH(QString, tip);

        QTemporaryDir dir;
        ActionDefinition action = ActionDefinition::builtIns().constFirst();
        action.id = QUuid::createUuid();
        action.isBuiltIn = false;
        action.name = u"图标测试"_s;
        action.iconName = iconName;
        Conversation chat(action, GenerationOptions(action));
        chat.title = u"图标会话"_s;
        VeltoState state;
        state.actions = {action};
        state.conversations = {chat};
        const QString path = dir.filePath(u"workspace.json"_s);
        writeStoreFile(path, state);

        MainWindow window(openStore(path), false);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QWidget *holder = nullptr;
        if (place == Place::chooserRow) {
            // "新建会话", pressed as the user does, shows the chooser of actions.
            VeltoButton *create = window.chat()->listPane()->createButton();
            QTest::mouseClick(&window, Qt::LeftButton, {}, create->mapTo(&window, create->rect().center()));
            QTRY_VERIFY([&] {
                for (ChatChoiceRow *row : window.chat()->chooser()->choiceRows())
                    holder = row->accessibleName() == action.name ? row : holder;
                return holder && holder->isVisible();
            }());
        } else if (place == Place::chatRow || place == Place::chatTab) {
            window.chat()->layoutNow();
            if (place == Place::chatRow) {
                for (ChatListRow *row : window.chat()->listPane()->builtRows())
                    holder = row->accessibleName() == chat.title ? row : holder;
            } else {
                for (ChatTab *tab : window.chat()->tabsPane()->tabViews())
                    holder = tab->accessibleName() == chat.title ? tab : holder;
            }
        } else {
            window.select(WorkspaceSection::actions);
            ActionListRow *listRow = nullptr;
            QTRY_VERIFY([&] {
                for (ActionListRow *row : window.actions()->listPane()->rows())
                    listRow = row->action().id == action.id ? row : listRow;
                return listRow && listRow->isVisible();
            }());
            holder = listRow;
            if (place == Place::actionTab) {
                // Opened by a press on the row, as the user opens it.
                const QPoint onRow = listRow->mapTo(&window, QPoint(listRow->width() / 2, 12));
                QTest::mouseClick(&window, Qt::LeftButton, {}, onRow);
                holder = nullptr;
                QTRY_VERIFY([&] {
                    for (ActionClickable *tab : window.actions()->detailPane()->tabViews())
                        holder = tab->accessibleName() == action.name ? tab : holder;
                    return holder && holder->isVisible();
                }());
            }
        }
        QVERIFY(holder);
        auto *icon = holder->findChild<ActionIconView *>();
        QVERIFY(icon);
        QTRY_VERIFY(icon->isVisible() && !icon->hasPendingLookup());

        // The pointer rests away from the icon, then on it.
        QTest::mouseMove(&window, holder->mapTo(&window, QPoint(holder->width() - 4, holder->height() - 4)));
        QToolTip::hideText();
        QTest::mouseMove(&window, icon->mapTo(&window, icon->rect().center()));
        if (tip.isEmpty()) {
            QTest::qWait(1500);
            QVERIFY(!QToolTip::isVisible());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 3000);
            QCOMPARE(QToolTip::text(), tip);
        }
    }

private:
    LoopbackHttpServer m_server;
};

QTEST_MAIN(TestIconTooltips)

#include "test_icon_tooltips.moc"
