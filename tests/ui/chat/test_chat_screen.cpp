// The conversations screen in the application's window on the catalogue's sample conversations:
// light, dark, with the list collapsed and at the narrowest window. Checks what the layout
// promises in each, and writes the pictures to $VELTO_SHOT_DIR when it is set.
#include "app/MainWindow.h"
#include "chat/ChatComposer.h"
#include "chat/ChatMessageCard.h"
#include "chat/ChatListRow.h"
#include "chat/ChatTab.h"
#include "chat/workspace/ChatWorkspace.h"
#include "chat/workspace/ConversationListPane.h"
#include "chat/workspace/ConversationTabs.h"
#include "chat/workspace/ActionChooser.h"
#include "chat/workspace/TranscriptView.h"
#include "support/ShotPath.h"
#include "support/StoreTestSupport.h"
#include "ui/Appearance.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"
#include "ui/VeltoStyle.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QMenu>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Averages the grey value (0 to 255) of every seventh pixel in both directions, which is dense
// enough to tell a light picture from a dark one without reading it all. An image without pixels
// gives 0 instead of a division by zero.
double meanLuminance(const QImage &image)
{
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            sum += qGray(image.pixel(x, y));
            ++count;
        }
    }
    return count ? sum / count : 0;
}

// Hands back the picture whether or not it is written, because the light and dark scenes are
// compared by brightness even when no output directory is set.
QImage save(QWidget &window, const QString &name)
{
    // Queued layout, style and paint requests are delivered before the grab; without this the
    // picture could still show the previous state.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QImage image = window.grab().toImage();
    if (const std::optional<QString> path = shotPath(name + u".png"_s))
        image.save(*path);
    return image;
}

} // namespace

class TestChatScreen : public QObject
{
    Q_OBJECT

    // Every child of the detail pane keeps to it, and the transcript ends above the composer.
    static void checkDetail(ChatWorkspace &chat)
    {
        const QRect detail = chat.detailPane()->rect();
        const QRect composer = chat.composer()->geometry();
        // QRect::bottom() is top + height − 1, so adding 1 gives the first free row below the
        // composer; 16 rows must remain under it.
        QCOMPARE(composer.bottom() + 1, detail.height() - 16);
        QVERIFY(chat.transcript()->geometry().bottom() < composer.top());
        for (ChatMessageCard *card : chat.transcript()->cards())
            QVERIFY(card->geometry().right() < detail.width());
        for (ChatTab *tab : chat.tabsPane()->tabViews())
            QVERIFY(tab->height() == 28);
        QVERIFY(detail.contains(chat.tabsPane()->geometry()));
    }

private Q_SLOTS:
    // The application's own style: transient scroll bars over the content.
    void initTestCase() { QApplication::setStyle(new VeltoStyle); }
    // QTest runs this after a test function even when it failed, so a forced appearance does not
    // outlive its scene.
    void cleanup() { Appearance::force(std::nullopt); }

    void scenes()
    {
        auto store = std::make_shared<VeltoStore>(true, std::make_shared<UnusedModelStreaming>());
        const QList<Conversation> samples = store->conversations();
        // The code below indexes the first two samples, and QVERIFY leaves the function when there
        // are fewer.
        QVERIFY(samples.size() >= 2);
        MainWindow window(store, true);
        window.resize(MainWindow::initialSize);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ChatWorkspace &chat = *window.chat();
        chat.setOpenConversations({samples.at(0).id, samples.at(1).id}, samples.at(0).id);

        Appearance::force(Appearance::Light);
        // The layout is run at once here, so the geometry read below belongs to the new state and
        // not to a pending update.
        chat.layoutNow();
        QCOMPARE(chat.tabsPane()->tabViews().size(), 2);
        QVERIFY(chat.transcript()->isVisible());
        QCOMPARE(chat.transcript()->cards().size(), samples.at(0).messages.size());
        QCOMPARE(chat.listPane()->rowCount(), samples.size());
        // The preview's fixed "now" counts as today: the newest sample shows a time of day.
        const QList<ChatListRow *> rows = chat.listPane()->builtRows();
        // Equal sizes, with at least two samples, also guarantee that rows.first() exists.
        QCOMPARE(rows.size(), samples.size());
        // The pattern is anchored at both ends: "14:05" passes, while a date such as "2026-12-01"
        // or a longer text fails.
        QVERIFY(QRegularExpression(u"^\\d\\d:\\d\\d$"_s).match(rows.first()->trailing()->text()).hasMatch());
        QCOMPARE(rows.first()->trailing()->text(),
                 ChatWorkspace::dateString(samples.first().updatedAt, store->referenceDate()));
        checkDetail(chat);
        const QImage light = save(window, u"chat-light"_s);

        Appearance::force(Appearance::Dark);
        chat.layoutNow();
        checkDetail(chat);
        const QImage dark = save(window, u"chat-dark"_s);
        // The margin of 40 grey levels rejects a dark scene in which only a few parts changed
        // colour: a light mean of 230 needs a dark mean below 190.
        QVERIFY(meanLuminance(dark) + 40 < meanLuminance(light));

        Appearance::force(Appearance::Light);
        chat.setListCollapsed(true);
        chat.layoutNow();
        QVERIFY(!chat.listPane()->isVisible());
        QVERIFY(chat.reopenButton()->isVisible());
        // With the list gone the detail pane takes over the left edge, so nothing of the old list
        // width may remain.
        QCOMPARE(chat.detailPane()->x(), 0);
        QVERIFY(chat.composer()->width() <= 792);
        checkDetail(chat);
        save(window, u"chat-collapsed"_s);
        chat.setListCollapsed(false);

        window.setSidebarCollapsed(true);
        window.resize(window.minimumSize());
        // The window system may apply a resize later, so the comparison is retried until the size
        // has arrived; the widths below depend on it.
        QTRY_COMPARE(window.size(), window.minimumSize());
        chat.layoutNow();
        // 960 less the 64-point sidebar leaves 896: L = 496 × 0.65.
        QCOMPARE(chat.width(), 896);
        // 496 × 0.65 is 322.4, and the pane takes 323 whole pixels.
        QCOMPARE(chat.listPane()->width(), 323);
        checkDetail(chat);
        save(window, u"chat-narrow"_s);

        // The chooser of a new conversation.
        window.setSidebarCollapsed(false);
        window.resize(MainWindow::initialSize);
        QTRY_COMPARE(window.size(), MainWindow::initialSize);
        // No open tabs and no active conversation leave just the new-conversation page, where the
        // chooser replaces the transcript.
        chat.setOpenConversations({}, std::nullopt);
        chat.layoutNow();
        QVERIFY(chat.chooser()->isVisible());
        save(window, u"chat-new"_s);
    }
};

QTEST_MAIN(TestChatScreen)
#include "test_chat_screen.moc"
