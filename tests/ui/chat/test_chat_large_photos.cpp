// Photos as today's phones take them, up to 108 megapixels, in the main window: attached with
// "附加图片文件", pasted, shown as thumbnails in the composer and in a message's card, and in the
// image preview, each decoded at about the size it is shown at. A picture whose header claims an
// absurd size is refused as too large.
#include "app/MainWindow.h"
#include "chat/ChatComposer.h"
#include "chat/ChatEditor.h"
#include "chat/ChatImageTile.h"
#include "chat/ChatMessageCard.h"
#include "chat/ChatPictureView.h"
#include "chat/ChatPreview.h"
#include "chat/workspace/ChatWorkspace.h"
#include "chat/workspace/ComposerAttachments.h"
#include "chat/workspace/ComposerPanels.h"
#include "store/VeltoStore.h"
#include "support/ChatEndToEnd.h"
#include "support/FakeDialogService.h"
#include "support/ScriptedStream.h"
#include "support/ShotPath.h"
#include "support/TestPictures.h"
#include "ui/Appearance.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QColor ground(0xE4, 0xD9, 0xC4);
const QColor subject(0x2F, 0x6B, 0x4E);

// A photo of `size`: a plain ground with a subject over its middle half, encoded in `format`.
// Made once per size and format (large ones take a while to encode).
QByteArray photo(QSize size, const char *format)
{
    static QHash<QString, QByteArray> made;
    const QString key = u"%1x%2.%3"_s.arg(size.width()).arg(size.height()).arg(QLatin1StringView(format));
    if (const auto found = made.constFind(key); found != made.constEnd())
        return *found;
    QImage image(size, QImage::Format_RGB32);
    image.fill(ground);
    QPainter painter(&image);
    painter.fillRect(QRect(size.width() / 4, size.height() / 4, size.width() / 2, size.height() / 2), subject);
    painter.end();
    const QByteArray bytes = TestPictures::encoded(image, format);
    made.insert(key, bytes);
    return bytes;
}

bool near(QColor a, QColor b, int tolerance = 12)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

QColor centreOf(QWidget *view)
{
    const QImage shot = view->grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

QSize declaredSize(const QByteArray &bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

// The shown thumbnails inside `host`.
QList<ChatImageTile *> tilesIn(QWidget *host)
{
    QList<ChatImageTile *> shown;
    for (ChatImageTile *tile : host->findChildren<ChatImageTile *>()) {
        if (tile->isVisible())
            shown.append(tile);
    }
    return shown;
}

void save(QWidget *widget, const QString &name)
{
    if (const std::optional<QString> path = shotPath(name))
        QVERIFY(widget->grab().save(*path));
}

// The main window on a store in a temporary directory that holds one conversation, with a
// question (holding `attachments`) and its answer when `attachments` is given.
struct Window
{
    QTemporaryDir dir;
    std::shared_ptr<ScriptedStream> stream = std::make_shared<ScriptedStream>();
    std::shared_ptr<VeltoStore> store;
    std::unique_ptr<MainWindow> window;
    FakeDialogService dialogs;
    QUuid id;

    explicit Window(const QList<MessageAttachment> &attachments = {})
    {
        store = std::make_shared<VeltoStore>(dir.path() + u"/Velto/workspace.json"_s, stream, VeltoEnvironment{});
        const ActionDefinition action = ChatEndToEnd::localAction(u"看图说话"_s);
        store->upsertAction(action);
        id = store->createConversation(action.id);
        if (!attachments.isEmpty()) {
            MessageDraft draft;
            draft.text = u"这张照片里有什么？"_s;
            draft.attachments = attachments;
            store->setDraft(draft, id);
            const qsizetype before = stream->calls().size();
            store->send(id);
            if (ScriptedCall *call = stream->waitForCall(before)) {
                call->piece(u"一片空地，中间是一块绿色。"_s);
                call->end();
            }
        }
        window = std::make_unique<MainWindow>(store, false);
        window->resize(1320, 848);
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("the window did not become active");
        chat()->layoutNow();
    }

    ChatWorkspace *chat() const { return window->chat(); }
    MessageDraft draft() const { return store->conversation(id)->draft; }
};

} // namespace

class TestChatLargePhotos : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void attachingPhotoFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal"); // empty: attached

        QTest::newRow("48 MP JPEG") << u"IMG_4800.jpg"_s << photo({8000, 6000}, "JPEG") << QString();
        QTest::newRow("108 MP JPEG") << u"IMG_10800.jpg"_s << photo({12000, 9000}, "JPEG") << QString();
        QTest::newRow("header claiming 30000 × 30000")
            << u"巨图.png"_s << TestPictures::pngClaiming(30000, 30000) << u"图片“巨图.png”太大，无法打开。"_s;
    }

    // The attach panel's "附加图片文件" takes the photo as it is and the composer shows it.
    void attachingPhotoFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);

        QTemporaryDir files;
        QFile file(files.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        Window w;
        ChatWorkspace *chat = w.chat();
        chat->previewComposerMenu(false);
        w.dialogs.imagePaths = {file.fileName()};
        VeltoButton *attach = chat->panels()->attachFilesButton();
        QTest::mouseClick(attach, Qt::LeftButton, {}, attach->rect().center());
        QVERIFY(w.dialogs.answer(true));
        chat->layoutNow();

        if (!refusal.isEmpty()) {
            QCOMPARE(chat->statusLine()->text(), refusal);
            QVERIFY(w.draft().attachments.isEmpty());
            QVERIFY(tilesIn(chat->composer()).isEmpty());
            return;
        }
        QCOMPARE(w.draft().attachments.size(), 1);
        QCOMPARE(w.draft().attachments.first().data, bytes);
        QCOMPARE(w.draft().attachments.first().mimeType, u"image/jpeg"_s);
        const QList<ChatImageTile *> tiles = tilesIn(chat->composer());
        QCOMPARE(tiles.size(), 1);
        QVERIFY(near(centreOf(tiles.first()), subject));
        // A thumbnail, not the photo's hundreds of megabytes.
        QVERIFY(tiles.first()->image().width() <= 2 * 256 && tiles.first()->image().height() <= 2 * 256);
    }

    // A photo pasted from the clipboard becomes a PNG attachment of its own size.
    void pastingALargePhoto()
    {
        const QByteArray bytes = photo({8000, 8000}, "PNG");
        Window w;
        ChatEditor *editor = w.chat()->composer()->editor();
        editor->setFocus();
        QVERIFY(editor->hasFocus());
        auto *data = new QMimeData;
        data->setData(u"image/png"_s, bytes);
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        w.chat()->layoutNow();

        QCOMPARE(editor->toPlainText(), QString());
        QTRY_COMPARE(w.draft().attachments.size(), 1); // written once typing pauses
        const MessageAttachment pasted = w.draft().attachments.first();
        QCOMPARE(pasted.name, u"剪贴板图片.png"_s);
        QVERIFY(TestPictures::isPng(pasted.data));
        QCOMPARE(declaredSize(pasted.data), QSize(8000, 8000));
        const QList<ChatImageTile *> tiles = tilesIn(w.chat()->composer());
        QCOMPARE(tiles.size(), 1);
        QVERIFY(near(centreOf(tiles.first()), subject));
    }

    void photoInCardAndPreview_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("shot"); // a picture to write, when VELTO_SHOT_DIR is set
        const QByteArray jpeg = photo({8000, 6000}, "JPEG");
        QTest::newRow("48 MP JPEG") << jpeg << QSize(8000, 6000) << false << u"large-photo-light"_s;
        QTest::newRow("48 MP JPEG, dark") << jpeg << QSize(8000, 6000) << true << u"large-photo-dark"_s;
        QTest::newRow("108 MP JPEG") << photo({12000, 9000}, "JPEG") << QSize(12000, 9000) << false << QString();
        QTest::newRow("64 MP PNG") << photo({8000, 8000}, "PNG") << QSize(8000, 8000) << false << QString();
    }

    // The window opens on a question holding the photo: its card shows the thumbnail, which opens
    // the preview with the photo fitted in it.
    void photoInCardAndPreview()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QFETCH(QString, shot);
        Appearance::force(dark ? Appearance::Dark : Appearance::Light);
        const auto restore = qScopeGuard([] { Appearance::force(std::nullopt); });

        const QString mime = TestPictures::isPng(bytes) ? u"image/png"_s : u"image/jpeg"_s;
        const QString name = mime == u"image/png"_s ? u"截图.png"_s : u"IMG_20240601.jpg"_s;
        Window w({{QUuid::createUuid(), bytes, name, mime}});
        ChatMessageCard *question = nullptr;
        for (ChatMessageCard *card : w.window->findChildren<ChatMessageCard *>()) {
            if (card->isVisible() && !card->message().attachments.isEmpty())
                question = card;
        }
        QVERIFY(question);
        const QList<ChatImageTile *> tiles = tilesIn(question);
        QCOMPARE(tiles.size(), 1);
        ChatImageTile *tile = tiles.first();
        QVERIFY(!tile->image().isNull());
        QVERIFY(near(centreOf(tile), subject));
        if (!shot.isEmpty())
            save(w.window.get(), shot + u"-card.png"_s);

        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        auto *preview = w.window->findChild<ChatPreview *>();
        QVERIFY(preview && preview->isVisible());
        preview->layoutNow();
        ChatPictureView *photoView = preview->photo();
        QVERIFY(!photoView->picture().isNull());
        // Fitted into the picture area, in the photo's proportions.
        const QRect area(90, 62, preview->width() - 180, preview->height() - 178);
        const QRect shown = photoView->geometry();
        QVERIFY(area.contains(shown));
        QVERIFY(shown.width() == area.width() || shown.height() == area.height());
        QVERIFY(qAbs(shown.width() * size.height() - shown.height() * size.width()) <= size.width() + size.height());
        QVERIFY(near(centreOf(photoView), subject));
        // Decoded for the screen, not whole.
        const QScreen *screen = preview->screen();
        const QSize screenPixels = (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize();
        QVERIFY(photoView->picture().width() <= std::max(screenPixels.width(), shown.width() * 2));
        if (!shot.isEmpty())
            save(w.window.get(), shot + u"-preview.png"_s);
    }
};

QTEST_MAIN(TestChatLargePhotos)
#include "test_chat_large_photos.moc"
