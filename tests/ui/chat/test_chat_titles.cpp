// Conversation titles that hold line breaks or begin with blank space (edit and retry keeps the
// new text as given) in the window's list row and tab: one line with the text in view.
#include "app/MainWindow.h"
#include "chat/ChatListRow.h"
#include "chat/ChatTab.h"
#include "chat/workspace/ChatWorkspace.h"
#include "chat/workspace/ConversationListPane.h"
#include "chat/workspace/ConversationTabs.h"
#include "support/ShotPath.h"
#include "support/StoreTestSupport.h"
#include "ui/Appearance.h"
#include "ui/VeltoLabel.h"
#include "ui/VeltoStyle.h"

#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(Appearance::Mode)

namespace {

// Pixels of the label's picture in (close to) its text colour.
int textPixels(VeltoLabel *label)
{
    const QImage image = label->grab().toImage();
    const QColor text = label->color().resolve(label);
    int found = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            found += std::abs(pixel.red() - text.red()) + std::abs(pixel.green() - text.green())
                         + std::abs(pixel.blue() - text.blue())
                     < 60;
        }
    }
    return found;
}

} // namespace

class TestChatTitles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setStyle(new VeltoStyle); }
    void cleanup() { Appearance::force(std::nullopt); }

    void shownOnOneLine_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<Appearance::Mode>("mode");
        QTest::newRow("two lines") << u"第一行\n第二行"_s << u"第一行 第二行"_s << Appearance::Light;
        QTest::newRow("two lines, dark") << u"第一行\n第二行"_s << u"第一行 第二行"_s << Appearance::Dark;
        QTest::newRow("blank lines between") << u"问题\r\n\r\n  细节"_s << u"问题   细节"_s << Appearance::Light;
        QTest::newRow("leading blank lines and spaces") << u"\n\n   新问题"_s << u"新问题"_s << Appearance::Light;
        QTest::newRow("many leading line breaks") << (QString(25, u'\n') + u"新问题"_s) << u"新问题"_s
                                                  << Appearance::Light;
        QTest::newRow("other line breaks")
            << u"\u2028\u2029\u0085\v\f\t新问题\u2028下一段"_s << u"新问题 下一段"_s << Appearance::Light;
    }

    // The window started on a store whose newest conversation carries such a title: its list
    // row and its tab show the text on one line, painted.
    void shownOnOneLine()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QFETCH(Appearance::Mode, mode);
        Appearance::force(mode);

        QTemporaryDir dir;
        const ActionDefinition action = ActionDefinition::builtIns().constFirst();
        Conversation chat(action, GenerationOptions(action));
        chat.title = title;
        ConversationMessage question;
        question.id = QUuid::createUuid();
        question.text = title + u"\n还有一些内容"_s;
        chat.messages.append(question);
        Conversation older(action, GenerationOptions(action));
        older.title = u"较早的会话"_s;
        older.updatedAt = chat.updatedAt.addingSeconds(-60);
        VeltoState state;
        state.conversations = {chat, older};
        const QString path = dir.filePath(u"workspace.json"_s);
        writeStoreFile(path, state);

        std::shared_ptr<VeltoStore> store = openStore(path);
        MainWindow window(store, false);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ChatWorkspace &workspace = *window.chat();
        workspace.layoutNow();

        ChatListRow *row = nullptr;
        for (ChatListRow *built : workspace.listPane()->builtRows()) {
            if (built->accessibleName() == title)
                row = built;
        }
        QVERIFY(row);
        ChatTab *tab = nullptr;
        for (ChatTab *made : workspace.tabsPane()->tabViews()) {
            if (made->accessibleName() == title)
                tab = made;
        }
        QVERIFY(tab);
        if (const std::optional<QString> shot = shotPath(u"chat-title-"_s + QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'-') + u".png"_s))
            window.grab().save(*shot);

        for (VeltoLabel *label : {row->titleLabel(), tab->titleLabel()}) {
            QVERIFY(label->isVisible());
            QCOMPARE(label->displayedText(), shown);
            QVERIFY(textPixels(label) > 0);
        }
        // The stored title stays as given.
        QCOMPARE(store->conversation(chat.id)->title, title);
        QCOMPARE(tab->toolTip(), title);
    }
};

QTEST_MAIN(TestChatTitles)

#include "test_chat_titles.moc"
