// The application started on a store file that already holds data: what the conversations screen
// shows before the user does anything.
#include "app/ApplicationDelegate.h"
#include "app/MainWindow.h"
#include "richtext/ChatBodyText.h"
#include "chat/ChatComposer.h"
#include "chat/ChatMessageCard.h"
#include "chat/workspace/ChatWorkspace.h"
#include "chat/workspace/TranscriptView.h"
#include "support/FakeSettingsPortal.h"
#include "support/PrivateDataDirectories.h"
#include "support/PrivateSessionBus.h"
#include "support/ShotPath.h"
#include "support/StoreTestSupport.h"
#include "ui/Appearance.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QDir>
#include <QAbstractTextDocumentLayout>
#include <QCursor>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

ConversationMessage said(MessageRole role, const QString &text, int seconds)
{
    ConversationMessage m;
    m.id = QUuid::createUuid();
    m.role = role;
    m.text = text;
    m.createdAt = VeltoDate{800'000'000.0 + seconds};
    return m;
}

// A conversation of `count` messages, questions and answers in turn; every answer holds several
// paragraphs, so that eight messages are taller than the window.
Conversation conversationOf(const QString &title, int count, double updatedAt)
{
    const ActionDefinition action = ActionDefinition::builtIns().constLast();
    Conversation c(action, GenerationOptions(action));
    c.title = title;
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) {
            c.messages.append(said(MessageRole::user, u"%1 的第 %2 个问题"_s.arg(title).arg(i / 2 + 1), i));
        } else {
            QStringList paragraphs;
            for (int p = 1; p <= 5; ++p)
                paragraphs << u"第 %1 段：这是一段较长的回答文字，用来占满消息卡片的宽度，并让整个会话比窗口更高。"_s.arg(p);
            c.messages.append(said(MessageRole::assistant, paragraphs.join(u"\n\n"_s), i));
        }
    }
    c.updatedAt = VeltoDate{updatedAt};
    return c;
}

// Whether a part of a picture shows anything drawn on its background: text is far darker (light)
// or lighter (dark) than the fill around it.
bool showsText(const QImage &image, const QRect &area)
{
    int darkest = 255;
    int lightest = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const int gray = qGray(image.pixel(x, y));
            darkest = std::min(darkest, gray);
            lightest = std::max(lightest, gray);
        }
    }
    return lightest - darkest > 100;
}

} // namespace

class TestChatStartup : public QObject
{
    Q_OBJECT

    PrivateDataDirectories m_directories;
    PrivateSessionBus m_bus;
    FakeSettingsPortal m_portal;

    // Starts the application on the store file there is, the portal answering light or dark while
    // the window comes up, and waits until the window has settled.
    std::unique_ptr<ApplicationDelegate> launch(bool dark)
    {
        auto delegate = std::make_unique<ApplicationDelegate>();
        delegate->applicationDidFinishLaunching();
        MainWindow *window = delegate->controller();
        if (!window)
            return nullptr;
        m_portal.announce(dark ? 1 : 2);
        if (!QTest::qWaitForWindowActive(window))
            return nullptr;
        if (!QTest::qWaitFor([&] { return Appearance::current() == (dark ? Appearance::Dark : Appearance::Light); }))
            return nullptr;
        QTest::qWait(200);
        return delegate;
    }

    static QImage save(QWidget *window, const QString &name)
    {
        const QImage image = window->grab().toImage();
        if (const std::optional<QString> path = shotPath(name + u".png"_s))
            image.save(*path);
        return image;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_directories.isValid());
        // The desktop portal on a bus of the test's own, there before the application asks it.
        m_bus.start();
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
        QDBusConnection portalBus = QDBusConnection::connectToBus(m_bus.address(), u"portal"_s);
        QVERIFY(portalBus.isConnected());
        QVERIFY(portalBus.registerObject(u"/org/freedesktop/portal/desktop"_s, &m_portal,
                                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(portalBus.registerService(u"org.freedesktop.portal.Desktop"_s));
        ApplicationDelegate::configure();
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void cleanupTestCase() { QDBusConnection::disconnectFromBus(u"portal"_s); }
    void cleanup() { QFile::remove(VeltoStore::defaultStoragePath()); }

    // Started on a store of two conversations, the screen opens the one updated last with its
    // cards in view shown at the column's width, scrolled to the end of the transcript.
    void opensTheLatestConversationAtItsEnd_data()
    {
        QTest::addColumn<int>("newest"); // messages of the conversation updated last
        QTest::addColumn<int>("other");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light, eight messages") << 8 << 2 << false;
        QTest::newRow("light, two messages") << 2 << 8 << false;
        QTest::newRow("dark, eight messages") << 8 << 2 << true;
        QTest::newRow("dark, two messages") << 2 << 8 << true;
    }

    void opensTheLatestConversationAtItsEnd()
    {
        QFETCH(int, newest);
        QFETCH(int, other);
        QFETCH(bool, dark);

        VeltoState state;
        const Conversation latest = conversationOf(u"最新"_s, newest, 800'000'900.0);
        state.conversations = {conversationOf(u"较早"_s, other, 800'000'100.0), latest};
        writeStoreFile(VeltoStore::defaultStoragePath(), state);
        const std::unique_ptr<ApplicationDelegate> delegate = launch(dark);
        QVERIFY(delegate);
        MainWindow *window = delegate->controller();

        ChatWorkspace *chat = window->chat();
        QCOMPARE(chat->active(), std::optional<QUuid>(latest.id));
        TranscriptView *transcript = chat->transcript();
        QVERIFY(transcript->isVisible());
        QScrollBar *bar = transcript->verticalScrollBar();
        const int end = std::max(transcript->document()->height() - transcript->viewport()->height(), 0);
        if (newest == 8)
            QVERIFY(end > 0);
        QCOMPARE(bar->maximum(), end);
        QCOMPARE(bar->value(), end);
        QVERIFY(chat->toEndButton()->isHidden());

        // The document covers the whole viewport: nothing of a card is cut off at its side.
        QCOMPARE(transcript->viewport()->size(), transcript->size());
        QCOMPARE(transcript->document()->width(), transcript->viewport()->width());

        const QImage painted =
            save(window, u"startup-%1-%2"_s.arg(dark ? u"dark"_s : u"light"_s).arg(newest));
        const int column = chat->composer()->width();
        const QRect visible(0, bar->value(), transcript->viewport()->width(), transcript->viewport()->height());
        int shown = 0;
        for (const ConversationMessage &message : latest.messages) {
            ChatMessageCard *card = transcript->cards().value(message.id);
            QVERIFY(card);
            if (!card->geometry().intersects(visible))
                continue;
            ++shown;
            QVERIFY2(card->isVisible(), qPrintable(message.text.left(12)));
            QCOMPARE(card->width(), column);
            QCOMPARE(card->x(), chat->composer()->x());
            if (message.role == MessageRole::assistant)
                QCOMPARE(card->bubble()->width(), column);
            // Its text is painted where it is in view (a line or more of it).
            QWidget *body = card->body();
            const QRect text(body->mapTo(window, QPoint(0, 0)), body->size());
            const QRect inView = text.intersected(QRect(transcript->viewport()->mapTo(window, QPoint(0, 0)),
                                                        transcript->viewport()->size()));
            if (inView.height() >= 20)
                QVERIFY2(showsText(painted, inView), qPrintable(message.text.left(12)));
        }
        QVERIFY(shown >= 2);
    }

    // In the window, a triple click on the first paragraph of the answer lifts it clear of the
    // quote control that then shows above it.
    void firstParagraphOfTheAnswerSelected_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void firstParagraphOfTheAnswerSelected()
    {
        QFETCH(bool, dark);
        VeltoState state;
        const Conversation chat = conversationOf(u"会话"_s, 2, 800'000'100.0);
        state.conversations = {chat};
        writeStoreFile(VeltoStore::defaultStoragePath(), state);
        const std::unique_ptr<ApplicationDelegate> delegate = launch(dark);
        QVERIFY(delegate);
        MainWindow *window = delegate->controller();
        TranscriptView *transcript = window->chat()->transcript();
        ChatMessageCard *card = transcript->cards().value(chat.messages.constLast().id);
        QVERIFY(card && card->isVisible());
        ChatBodyText *body = card->body();
        QTextDocument *document = body->document();
        const QTextBlock first = document->firstBlock();
        auto firstTop = [&] {
            return body->viewport()->mapTo(window, QPoint(0, 0)).y()
                   + qRound(document->documentLayout()->blockBoundingRect(first).top());
        };
        const int before = firstTop();

        QTextCursor at(document);
        at.setPosition(first.position() + 2);
        const QPoint point = body->cursorRect(at).center();
        QCursor::setPos(body->viewport()->mapToGlobal(point));
        QTest::mouseDClick(body->viewport(), Qt::LeftButton, {}, point);
        QTest::mousePress(body->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(body->viewport(), Qt::LeftButton, {}, point);
        QTest::qWait(100);

        // The whole paragraph, with its line break as a triple click takes it.
        QCOMPARE(card->selectedText().value_or(QString()), first.text() + u"\n"_s);
        QCOMPARE(firstTop() - before, 31);
        VeltoButton *control = card->quoteButton();
        QVERIFY(control->isVisible());
        QTextCursor start(document);
        start.setPosition(first.position());
        QTextCursor end(document);
        end.setPosition(first.position() + first.length() - 1);
        const QRect selected = QRect(body->cursorRect(start).topLeft(), body->cursorRect(end).bottomRight())
                                   .translated(body->viewport()->mapTo(window, QPoint(0, 0)));
        const QRect frame(control->mapTo(window, QPoint(0, 0)), control->size());
        QVERIFY(!frame.intersects(selected));
        QVERIFY(frame.bottom() < selected.top());
        save(window, u"first-paragraph-%1"_s.arg(dark ? u"dark"_s : u"light"_s));
    }

    // A store file that cannot be read: the first screen says so, and the file stays as it was.
    void unreadableStoreSaysWhyTheLibraryIsEmpty()
    {
        VeltoState state;
        state.conversations = {conversationOf(u"会话"_s, 2, 800'000'100.0)};
        const QString path = VeltoStore::defaultStoragePath();
        writeStoreFile(path, state);
        QByteArray truncated = bytesOf(path);
        truncated.chop(truncated.size() / 2);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(truncated), truncated.size());
        }

        const std::unique_ptr<ApplicationDelegate> delegate = launch(false);
        QVERIFY(delegate);
        MainWindow *window = delegate->controller();

        ChatWorkspace *chat = window->chat();
        QCOMPARE(chat->active(), std::nullopt);
        VeltoLabel *status = chat->statusLine();
        QVERIFY(status->isVisible());
        QVERIFY2(status->text().startsWith(u"无法读取本地数据，已保留原文件。"_s), qPrintable(status->text()));
        QCOMPARE(status->toolTip(), status->text());
        // Above the composer, inside the detail pane.
        QCOMPARE(status->geometry().bottom() + 1 + 5, chat->composer()->y());
        QCOMPARE(bytesOf(path), truncated);
    }
};

QTEST_MAIN(TestChatStartup)
#include "test_chat_startup.moc"
