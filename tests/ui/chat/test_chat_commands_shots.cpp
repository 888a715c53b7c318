// The conversations screen's panels, dialogs and image preview in the main window on the preview
// store, in both appearances: checks where they sit and writes the pictures to $VELTO_SHOT_DIR
// when it is set.
#include "app/MainWindow.h"
#include "chat/ChatComposer.h"
#include "chat/ChatPreview.h"
#include "chat/workspace/ChatWorkspace.h"
#include "chat/workspace/ComposerPanels.h"
#include "chat/workspace/TranscriptView.h"
#include "support/ShotPath.h"
#include "support/StoreTestSupport.h"
#include "support/TestPictures.h"
#include "ui/Appearance.h"
#include "ui/ApplicationTheme.h"
#include "ui/QtDialogService.h"
#include "ui/VeltoStyle.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

MessageAttachment picture(QColor a, QColor b, QSize size, const QString &name)
{
    return TestPictures::pngAttachment(TestPictures::png(TestPictures::disc(a, b, size)), name);
}

void save(QWidget *widget, const QString &name)
{
    // With no path there is nothing to write. The tests still run their position checks, so they
    // are of use without a picture directory.
    const std::optional<QString> path = shotPath(name);
    if (!path)
        return;
    // Pending layout and repaint events are delivered first; otherwise the picture could show the
    // state before the last change.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // A failed QVERIFY in a helper marks the test as failed but returns only from the helper, so
    // the calling test goes on.
    QVERIFY(widget->grab().save(*path));
}

// Takes an int because the data column holds one. Any value other than Dark is named light.
QString modeName(int mode) { return mode == Appearance::Dark ? u"dark"_s : u"light"_s; }

// Matches by type, including derived types: a QMessageBox is a QDialog too, so asking for QDialog
// finds either. Gives null when nothing of that type is visible.
template<typename T> T *openTopLevel()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<T *>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

// The members are built in the order they are declared: the store first, then the window that
// takes it, then the workspace pointer taken from the window. Reordering them would read a member
// before it exists.
struct Window
{
    std::shared_ptr<VeltoStore> store = std::make_shared<VeltoStore>(true, std::make_shared<UnusedModelStreaming>());
    MainWindow window{store, true};
    ChatWorkspace *chat = window.chat();

    Window()
    {
        // A fixed size keeps the checked positions and the pictures the same from run to run.
        window.resize(1320, 848);
        window.show();
        window.activateWindow();
        // Only warns, because a failed check here would leave the constructor and not the test
        // function.
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("the window was not exposed");
        // Lays out at once, so positions can be read as soon as the object is built.
        chat->layoutNow();
    }

    // The first conversation with a question and an answer.
    std::optional<Conversation> answered() const
    {
        // The conversation is returned as a copy, so what a test does to the store afterwards
        // leaves the expected title and texts alone.
        for (const Conversation &conversation : store->conversations())
            if (conversation.messages.size() >= 2)
                return conversation;
        return std::nullopt;
    }
};

} // namespace

class TestChatCommandsShots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The application's style and theme, as the running application has them.
    void initTestCase()
    {
        // The application takes ownership of the style object, so it is not deleted here.
        QApplication::setStyle(new VeltoStyle);
        ApplicationTheme::install();
    }

    // Runs after every row, also a failed one, so a dialog left open or a forced appearance does
    // not reach the next row.
    void cleanup()
    {
        // Closing one modal can bring another to the front, so the loop asks again until none is
        // left. It relies on each modal accepting the close.
        while (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
        // Deferred deletions are asked for by type, which carries them out here without a return
        // to the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Appearance::force(std::nullopt);
    }

    // The rows for all three tests: the other two data functions call this one. The mode travels
    // as an int and is cast back in each test.
    void panels_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(Appearance::Light);
        QTest::newRow("dark") << int(Appearance::Dark);
    }

    void panels()
    {
        QFETCH(int, mode);
        Window w;
        // Forced after the window is built, so a window that is already open has to follow the
        // change.
        Appearance::force(Appearance::Mode(mode));
        const std::optional<Conversation> chat = w.answered();
        QVERIFY(chat);
        w.chat->openConversation(chat->id);
        // The second pass opens the other panel with the first still up, so the panel is fetched
        // again in each pass.
        for (const bool settings : {true, false}) {
            w.chat->previewComposerMenu(settings);
            w.chat->layoutNow();
            QWidget *panel = w.chat->panels()->panel();
            QVERIFY(panel && panel->isVisible());
            // Both rectangles are mapped to window coordinates, since the panel and the composer
            // need not share a parent.
            const QRect frame(panel->mapTo(&w.window, QPoint()), panel->size());
            const QRect composer(w.chat->composer()->mapTo(&w.window, QPoint()), w.chat->composer()->size());
            // QRect's bottom() is the last row inside the rectangle, hence the 1; the 8 is the
            // gap. A panel at top 500 with height 200 has bottom 699, and the composer must start
            // at 708.
            QCOMPARE(frame.bottom() + 1 + 8, composer.top());
            QVERIFY(w.window.rect().contains(frame));
            save(&w.window, (settings ? u"panel-options-"_s : u"panel-attach-"_s) + modeName(mode) + u".png"_s);
        }
    }

    void dialogs_data() { panels_data(); }

    void dialogs()
    {
        QFETCH(int, mode);
        Window w;
        Appearance::force(Appearance::Mode(mode));
        const std::optional<Conversation> chat = w.answered();
        QVERIFY(chat);
        w.chat->openConversation(chat->id);

        // For a question, retry opens the edit dialog filled with its text.
        w.chat->retry(chat->id, chat->messages.constFirst().id);
        QDialog *edit = openTopLevel<QDialog>();
        QVERIFY(edit);
        auto *editor = edit->findChild<QPlainTextEdit *>(QtDialogService::textEditorName());
        QVERIFY(editor);
        QCOMPARE(editor->size(), QSize(360, 120));
        QCOMPARE(editor->toPlainText(), chat->messages.constFirst().text);
        save(edit, u"edit-retry-"_s + modeName(mode) + u".png"_s);
        edit->reject();
        // Gets rid of the rejected dialog, if its deletion was deferred, before the next one
        // opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        w.chat->confirmDeletion(*chat);
        QMessageBox *box = openTopLevel<QMessageBox>();
        QVERIFY(box);
        QCOMPARE(box->text(), u"删除「"_s + chat->title + u"」？"_s);
        save(box, u"delete-confirmation-"_s + modeName(mode) + u".png"_s);
        box->close();
        QVERIFY(w.store->conversation(chat->id)); // closing is not deleting
    }

    void imagePreview_data() { panels_data(); }

    void imagePreview()
    {
        QFETCH(int, mode);
        Window w;
        Appearance::force(Appearance::Mode(mode));
        // Three shapes, wide, square and wide again in another ratio, so the preview has to fit
        // different proportions.
        const QList<MessageAttachment> items{
            picture(QColor(238, 236, 230), QColor(81, 59, 204), {960, 600}, u"设置页.png"_s),
            picture(QColor(30, 30, 34), QColor(240, 180, 60), {600, 600}, u"截图.png"_s),
            picture(QColor(226, 244, 156), QColor(81, 59, 204), {800, 450}, u"图表.png"_s)};
        // The index counts from zero, so the preview opens on the square picture, which has a
        // neighbour on either side.
        w.chat->previewAttachments(items, 1);
        auto *preview = w.window.findChild<ChatPreview *>();
        QVERIFY(preview);
        // The preview is a child that covers the whole window: same origin, same size.
        QCOMPARE(preview->mapTo(&w.window, QPoint()), QPoint(0, 0));
        QCOMPARE(preview->size(), w.window.size());
        save(&w.window, u"image-preview-"_s + modeName(mode) + u".png"_s);
        // The window then goes with the preview still open.
    }
};

QTEST_MAIN(TestChatCommandsShots)
#include "test_chat_commands_shots.moc"
