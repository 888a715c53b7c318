// The sideways strips of the conversations screen in the 1320-wide window when their items
// overflow: the tab strip, a message's and the composer's photo strips, the preview's filmstrip.
// No scroll bar lies over the items, every item takes a click low in it, the wheel scrolls the
// strip sideways and the selected tab comes into view.

#include "app/MainWindow.h"
#include "chat/ChatComposer.h"
#include "chat/ChatImageTile.h"
#include "chat/ChatMessageCard.h"
#include "chat/ChatPhotoStrip.h"
#include "chat/ChatPreview.h"
#include "chat/ChatTab.h"
#include "chat/workspace/ChatWorkspace.h"
#include "chat/workspace/ConversationTabs.h"
#include "chat/workspace/TranscriptView.h"
#include "support/ShotPath.h"
#include "support/StoreTestSupport.h"
#include "support/TestPictures.h"
#include "ui/Appearance.h"
#include "ui/VeltoStyle.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

enum class Strip { card, composer, filmstrip };

} // namespace

Q_DECLARE_METATYPE(Appearance::Mode)
Q_DECLARE_METATYPE(Strip)

namespace {

constexpr int tabCount = 12;

// The part of `item` the strip's viewport shows, in viewport coordinates.
QRect shownPart(QAbstractScrollArea *strip, QWidget *item)
{
    QWidget *viewport = strip->viewport();
    return QRect(item->mapTo(viewport, QPoint(0, 0)), item->size()).intersected(viewport->rect());
}

QColor pixel(const QImage &image, QPoint at) { return image.pixelColor(at * image.devicePixelRatio()); }

// One notch of a mouse wheel over the strip, towards `item`.
void wheelTowards(QAbstractScrollArea *strip, QWidget *item)
{
    QWidget *viewport = strip->viewport();
    const bool right = item->mapTo(viewport, item->rect().center()).x() > viewport->width() / 2;
    const QPoint over = viewport->rect().center();
    QWheelEvent wheel(over, viewport->mapToGlobal(over), QPoint(), QPoint(0, right ? -120 : 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QCoreApplication::processEvents();
}

// The window at its first size on a store of twelve conversations, all open as tabs with the one
// at `selected` shown.
struct Screen
{
    std::shared_ptr<VeltoStore> store;
    MainWindow window;
    QList<QUuid> ids;

    Screen(const TemporaryStore &root, int selected) : store(storeIn(root)), window(store, false)
    {
        window.show();
        window.resize(MainWindow::initialSize);
        window.activateWindow();
        for (const Conversation &chat : store->conversations())
            ids.append(chat.id);
        window.chat()->setOpenConversations(ids, ids.at(selected));
    }

    static std::shared_ptr<VeltoStore> storeIn(const TemporaryStore &root)
    {
        const ActionDefinition action = ActionDefinition::builtIns().constFirst();
        VeltoState state;
        for (int i = 1; i <= tabCount; ++i) {
            Conversation chat(action, GenerationOptions(action));
            chat.title = u"第 %1 个会话"_s.arg(i);
            chat.updatedAt = VeltoDate::now().addingSeconds(-60 * i); // listed in this order
            state.conversations.append(chat);
        }
        const QString path = root.storePath(QString::fromUtf8(QTest::currentTestFunction()) + u'-'
                                            + QString::fromUtf8(QTest::currentDataTag()));
        writeStoreFile(path, state);
        return openStore(path);
    }
};

QList<MessageAttachment> pictures(int count)
{
    QList<MessageAttachment> list;
    for (int i = 0; i < count; ++i) {
        const QImage disc = TestPictures::disc(QColor(230, 200 - 4 * i, 120), QColor(60, 60, 200), {160, 120});
        list.append(TestPictures::pngAttachment(TestPictures::png(disc), u"图 %1.png"_s.arg(i + 1)));
    }
    return list;
}

// The window at its first size on one conversation: a question with 24 pictures, its answer and
// a draft holding 14 more.
struct PhotoScreen
{
    QUuid question = QUuid::createUuid();
    std::shared_ptr<VeltoStore> store;
    MainWindow window;

    explicit PhotoScreen(const TemporaryStore &root) : store(storeIn(root, question)), window(store, false)
    {
        window.show();
        window.resize(MainWindow::initialSize);
        window.activateWindow();
    }

    static std::shared_ptr<VeltoStore> storeIn(const TemporaryStore &root, const QUuid &question)
    {
        const ActionDefinition action = ActionDefinition::builtIns().constFirst();
        Conversation chat(action, GenerationOptions(action));
        chat.title = u"很多图片"_s;
        ConversationMessage asked;
        asked.id = question;
        asked.text = u"这些图里有什么？"_s;
        asked.attachments = pictures(24);
        ConversationMessage answer;
        answer.id = QUuid::createUuid();
        answer.role = MessageRole::assistant;
        answer.text = u"每张图里都有一个圆。"_s;
        chat.messages = {asked, answer};
        chat.draft.attachments = pictures(14);
        VeltoState state;
        state.conversations = {chat};
        const QString path = root.storePath(QString::fromUtf8(QTest::currentTestFunction()) + u'-'
                                            + QString::fromUtf8(QTest::currentDataTag()));
        writeStoreFile(path, state);
        return openStore(path);
    }

    ChatPreview *preview() const { return window.findChild<ChatPreview *>(); }

    // The strip's scroll area and tiles as they are now.
    std::pair<QScrollArea *, QList<ChatImageTile *>> strip(Strip which) const
    {
        ChatWorkspace *workspace = window.chat();
        if (which == Strip::filmstrip) {
            ChatPreview *shown = preview();
            return shown ? std::pair(shown->filmstrip(), shown->tileViews()) : std::pair(nullptr, QList<ChatImageTile *>());
        }
        ChatPhotoStrip *photos = nullptr;
        if (which == Strip::card) {
            if (ChatMessageCard *card = workspace->transcript()->cards().value(question))
                photos = card->photos();
        } else {
            photos = workspace->composer()->photoStrip();
        }
        return photos ? std::pair(photos->scroll(), photos->tiles()) : std::pair(nullptr, QList<ChatImageTile *>());
    }
};

} // namespace

class TestChatSideStrips : public QObject
{
    Q_OBJECT

    TemporaryStore m_root;

private Q_SLOTS:
    // The application's own style, as in the running app (transient scroll bars).
    void initTestCase() { QApplication::setStyle(new VeltoStyle); }
    void cleanup() { Appearance::force(std::nullopt); }

    void everyTabOpensOnAClickLowInIt_data()
    {
        QTest::addColumn<Appearance::Mode>("mode");
        QTest::addColumn<int>("below"); // points below the tabs' top
        QTest::newRow("light, middle") << Appearance::Light << 14;
        QTest::newRow("light, lower third") << Appearance::Light << 21;
        QTest::newRow("light, bottom row") << Appearance::Light << 27;
        QTest::newRow("dark, middle") << Appearance::Dark << 14;
        QTest::newRow("dark, lower third") << Appearance::Dark << 21;
        QTest::newRow("dark, bottom row") << Appearance::Dark << 27;
    }

    // The window started on a store of twelve conversations, all open as tabs: from the second tab
    // to the last, then back to the first, each is clicked `below` points under its top; one out of
    // view is reached by the wheel first, and the selected one then shows whole.
    void everyTabOpensOnAClickLowInIt()
    {
        QFETCH(Appearance::Mode, mode);
        QFETCH(int, below);
        Appearance::force(mode);
        const QString suffix = mode == Appearance::Light ? u"light"_s : u"dark"_s;

        Screen screen(m_root, 0);
        MainWindow &window = screen.window;
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(window.width(), 1320);
        ChatWorkspace &workspace = *window.chat();
        const QList<QUuid> &ids = screen.ids;
        QTest::qWait(50);
        ConversationTabs *bar = workspace.tabsPane();
        QCOMPARE(bar->tabViews().size(), tabCount);
        QVERIFY(bar->document()->width() > bar->viewport()->width()); // they overflow
        // With the pointer low in the selected tab nothing is drawn over the strip: down a line
        // through it, the tab's fill shows from its top to its bottom and the pane's background
        // above and below it.
        ChatTab *first = bar->tabViews().first();
        QVERIFY(first->isSelected());
        QTest::mouseMove(window.windowHandle(), first->mapTo(&window, QPoint(60, below)));
        QTest::qWait(20);
        const QImage painted = window.grab().toImage();
        const int x = first->mapTo(bar, QPoint(28, 0)).x();
        const QColor background = pixel(painted, bar->mapTo(&window, QPoint(x, 2)));
        const QColor fill = pixel(painted, first->mapTo(&window, QPoint(28, 2)));
        QVERIFY(fill != background);
        for (int y = 1; y < bar->height(); ++y) { // the window's edge runs along the top row
            const bool inTab = y >= first->y() && y < first->y() + first->height();
            QVERIFY2(pixel(painted, bar->mapTo(&window, QPoint(x, y))) == (inTab ? fill : background),
                     qPrintable(u"%1 points below the strip's top"_s.arg(y)));
        }
        if (below == 27) {
            if (const std::optional<QString> shot = shotPath(u"chat-twelve-tabs-"_s + suffix + u".png"_s))
                QVERIFY(painted.save(*shot));
        }

        QList<QUuid> order = ids.mid(1);
        order.append(ids.first());
        for (const QUuid &id : order) {
            const int index = int(ids.indexOf(id));
            // Every selection rebuilds the tabs.
            ChatTab *tab = bar->tabViews().at(index);
            for (int turn = 0; turn < 30 && shownPart(bar, tab).width() < 60; ++turn) {
                wheelTowards(bar, tab);
                tab = bar->tabViews().at(index);
            }
            const QRect shown = shownPart(bar, tab);
            QVERIFY2(shown.width() >= 60, "the wheel brings every tab into view");
            const QPoint at(shown.center().x(), tab->mapTo(bar->viewport(), QPoint(0, below)).y());
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, bar->viewport()->mapTo(&window, at));
            QVERIFY2(workspace.active() == std::optional<QUuid>(id),
                     qPrintable(u"tab %1 clicked %2 points below its top"_s.arg(index + 1).arg(below)));
            QTest::qWait(10);
            // The selected tab shows whole.
            tab = bar->tabViews().at(index);
            QVERIFY(tab->isSelected());
            QCOMPARE(shownPart(bar, tab), QRect(tab->mapTo(bar->viewport(), QPoint(0, 0)), tab->size()));
            if (below == 27 && index == tabCount - 1) {
                if (const std::optional<QString> shot = shotPath(u"chat-twelve-tabs-last-"_s + suffix + u".png"_s))
                    QVERIFY(window.grab().save(*shot));
            }
        }
    }

    void selectedTabShowsWhole_data()
    {
        QTest::addColumn<int>("selected");
        QTest::newRow("the last") << tabCount - 1;
        QTest::newRow("the ninth") << 8;
        QTest::newRow("the first") << 0;
    }

    // The window opened on a tab beyond the bar's end shows it whole; a rebuild that keeps the
    // selection (the store changed) leaves the strip where the wheel took it.
    void selectedTabShowsWhole()
    {
        QFETCH(int, selected);
        Screen screen(m_root, selected);
        QVERIFY(QTest::qWaitForWindowActive(&screen.window));
        ChatWorkspace &workspace = *screen.window.chat();
        QTest::qWait(50);
        ConversationTabs *bar = workspace.tabsPane();
        QCOMPARE(bar->tabViews().size(), tabCount);
        ChatTab *tab = bar->tabViews().at(selected);
        QVERIFY(tab->isSelected());
        QCOMPARE(shownPart(bar, tab), QRect(tab->mapTo(bar->viewport(), QPoint(0, 0)), tab->size()));

        // The wheel takes the strip to the other end; the tabs rebuilt for a store change keep it.
        const bool toEnd = selected < tabCount / 2;
        for (int turn = 0; turn < 30; ++turn)
            wheelTowards(bar, bar->tabViews().at(toEnd ? tabCount - 1 : 0));
        QScrollBar *scroll = bar->horizontalScrollBar();
        const int scrolled = scroll->value();
        QCOMPARE(scrolled, toEnd ? scroll->maximum() : 0);
        const QPointer<ChatTab> before = tab;
        screen.store->toggleSaved(screen.ids.at(selected));
        workspace.layoutNow();
        QTest::qWait(10);
        QVERIFY(!before);
        QVERIFY(bar->tabViews().at(selected)->isSelected());
        QCOMPARE(scroll->value(), scrolled);
    }

    void everyPhotoOpensOnAClickLowInIt_data()
    {
        QTest::addColumn<Strip>("which");
        QTest::addColumn<Appearance::Mode>("mode");
        QTest::newRow("message, light") << Strip::card << Appearance::Light;
        QTest::newRow("message, dark") << Strip::card << Appearance::Dark;
        QTest::newRow("composer, light") << Strip::composer << Appearance::Light;
        QTest::newRow("composer, dark") << Strip::composer << Appearance::Dark;
        QTest::newRow("filmstrip, light") << Strip::filmstrip << Appearance::Light;
        QTest::newRow("filmstrip, dark") << Strip::filmstrip << Appearance::Dark;
    }

    // The strip is painted the same with the pointer high or low in its first tile. From the
    // second tile to the last, then back to the first, each is clicked in its middle, low in it or
    // on its bottom row; one out of view is reached by the wheel first. A message's or the
    // composer's tile opens the preview on its picture, a filmstrip tile selects its picture.
    void everyPhotoOpensOnAClickLowInIt()
    {
        QFETCH(Strip, which);
        QFETCH(Appearance::Mode, mode);
        Appearance::force(mode);
        PhotoScreen screen(m_root);
        MainWindow &window = screen.window;
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(window.width(), 1320);
        window.chat()->layoutNow();
        QTest::qWait(50);
        if (which == Strip::filmstrip) {
            ChatImageTile *opener = screen.strip(Strip::card).second.value(0);
            QVERIFY(opener);
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, opener->mapTo(&window, QPoint(20, 20)));
            QVERIFY(screen.preview());
            screen.preview()->layoutNow();
        }
        auto [area, tiles] = screen.strip(which);
        QVERIFY(area);
        QVERIFY(area->widget()->width() > area->viewport()->width()); // they overflow

        ChatImageTile *first = tiles.first();
        const QRect region(area->mapTo(&window, QPoint(0, 0)) * window.devicePixelRatio(),
                           area->size() * window.devicePixelRatio());
        QTest::mouseMove(window.windowHandle(), first->mapTo(&window, QPoint(first->width() / 2, first->height() / 4)));
        QTest::qWait(20);
        const QImage high = window.grab().toImage().copy(region);
        QTest::mouseMove(window.windowHandle(), first->mapTo(&window, QPoint(first->width() / 2, first->height() - 1)));
        QTest::qWait(20);
        const QImage whole = window.grab().toImage();
        if (const std::optional<QString> shot = shotPath(u"chat-strip-"_s + QString::fromUtf8(QTest::currentDataTag()).replace(u", "_s, u"-"_s) + u".png"_s))
            QVERIFY(whole.save(*shot));
        QCOMPARE(whole.copy(region), high);

        const int count = int(tiles.size());
        const int h = first->height();
        const int lows[] = {h / 2, h - 7, h - 1};
        int round = 0;
        for (int step = 1; step <= count; ++step) {
            const int index = step % count;
            const int below = lows[round++ % 3];
            std::tie(area, tiles) = screen.strip(which);
            QVERIFY(area && tiles.size() == count);
            ChatImageTile *tile = tiles.at(index);
            for (int turn = 0; turn < 40 && shownPart(area, tile).width() < 40; ++turn)
                wheelTowards(area, tile);
            const QRect shown = shownPart(area, tile);
            QVERIFY2(shown.width() >= 40, "the wheel brings every tile into view");
            const QPoint at(shown.center().x(), tile->mapTo(area->viewport(), QPoint(0, below)).y());
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, area->viewport()->mapTo(&window, at));
            ChatPreview *preview = screen.preview();
            const QString what = u"picture %1 clicked %2 points below its top"_s.arg(index + 1).arg(below);
            QVERIFY2(preview && preview->index() == index, qPrintable(what));
            if (which != Strip::filmstrip) {
                QTest::keyClick(preview, Qt::Key_Escape);
                QVERIFY(!screen.preview());
            } else {
                preview->layoutNow();
            }
        }
    }
};

QTEST_MAIN(TestChatSideStrips)

#include "test_chat_side_strips.moc"
