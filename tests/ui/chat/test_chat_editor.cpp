#include "chat/ChatEditor.h"
#include "support/TestPictures.h"
#include "ui/VeltoUI.h"

#include <QApplication>
#include <QClipboard>
#include <QImageReader>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// A parent that records the keys its child lets through.
class KeyWitness : public QWidget
{
public:
    QList<int> keys;

protected:
    // Qt offers an ignored key event to the parent widget, so an entry here means the editor let
    // the key go. Keys other than Return and Enter are dropped unrecorded.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            keys.append(event->key());
    }
};

// Exposes the drop path, which shares insertFromMimeData with pasting.
class DropEditor : public ChatEditor
{
public:
    using ChatEditor::insertFromMimeData;
};

// The outer image list gains one entry per callback and the inner list holds that paste's
// pictures: two files pasted together give one entry of two.
struct Recorder
{
    int submits = 0;
    int pastes = 0;
    QList<QList<MessageAttachment>> images;

    // The callbacks capture this recorder's address, so it must stay where it is, and alive, for
    // as long as the editor can call them.
    void attach(ChatEditor &editor)
    {
        editor.submit = [this] { ++submits; };
        editor.pasted = [this] { ++pastes; };
        editor.pasteImages = [this](QList<MessageAttachment> list) { images.append(list); };
    }
};

QImage picture(int w, int h, QColor color)
{
    QImage image = TestPictures::filled(w, h, color, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, w / 2, h / 2, Qt::black);
    return image;
}

using TestPictures::encoded;

// The clipboard takes ownership of the data, so callers pass a heap object and do not delete it.
void setClipboard(QMimeData *data) { QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard); }

// A widget has focus only while its window is active, hence the wait before setFocus. The result
// is returned because QVERIFY cannot be used in a function that returns a value; the caller wraps
// it, and a failure then shows at the test's own line.
bool showFocused(QWidget &window, QWidget &focus)
{
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        return false;
    focus.setFocus();
    return focus.hasFocus();
}

} // namespace

class TestChatEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void returnKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("submits");

        QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << true;
        // A data column accepts only its exact type, so a single modifier is wrapped as flags; two
        // joined with | are flags already. Control by itself submits like a bare Return, but
        // adding Shift below makes it a line feed again.
        QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
        QTest::newRow("Shift+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
        QTest::newRow("Meta+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::MetaModifier) << false;
        QTest::newRow("Alt+Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::AltModifier) << false;
        QTest::newRow("Ctrl+Shift+Return")
            << int(Qt::Key_Return) << (Qt::ControlModifier | Qt::ShiftModifier) << false;
        // The keypad key has its own key code and carries the keypad modifier, and it inserts a
        // line feed even with no other modifier held.
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << false;
        QTest::newRow("Shift+keypad Enter")
            << int(Qt::Key_Enter) << (Qt::KeypadModifier | Qt::ShiftModifier) << false;
    }

    // Submitting keys submit and are consumed; the others insert one real line feed (a new
    // block, never U+2028) at the cursor and submit nothing.
    void returnKeys()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, submits);

        KeyWitness window;
        auto *editor = new ChatEditor(&window);
        Recorder record;
        record.attach(*editor);
        QVERIFY(showFocused(window, *editor));
        QTest::keyClicks(editor, u"ab"_s);
        // Puts the cursor between the two letters, so the expected "a\nb" shows that the line feed
        // lands at the cursor and not at the end.
        QTest::keyClick(editor, Qt::Key_Left);
        QTest::keyClick(editor, Qt::Key(key), modifiers);

        QCOMPARE(record.submits, submits ? 1 : 0);
        // Holds for both outcomes: a key that inserts a line feed must not reach the parent
        // either.
        QVERIFY(window.keys.isEmpty());
        if (submits) {
            QCOMPARE(editor->toPlainText(), u"ab"_s);
            QCOMPARE(editor->document()->blockCount(), 1);
        } else {
            QCOMPARE(editor->toPlainText(), u"a\nb"_s);
            QCOMPARE(editor->document()->blockCount(), 2);
            // toPlainText turns U+2028 into a line feed as well, so the text comparison could not
            // tell the two apart; the block count and the raw text can.
            QVERIFY(!editor->document()->toRawText().contains(QChar(0x2028)));
            // One undo step takes the line feed back.
            editor->undo();
            QCOMPARE(editor->toPlainText(), u"ab"_s);
        }
    }

    // Return without a submit callback is still consumed.
    void returnWithoutCallback()
    {
        KeyWitness window;
        auto *editor = new ChatEditor(&window);
        QVERIFY(showFocused(window, *editor));
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(window.keys.isEmpty());
        // A missing callback does not turn Return into a line feed: the text stays empty.
        QCOMPARE(editor->toPlainText(), QString());
    }

    // While an input method shows a pre-edit string, Return neither submits nor inserts; the
    // composition's commit then arrives as ordinary text.
    void returnDuringComposition()
    {
        QWidget window;
        auto *editor = new ChatEditor(&window);
        Recorder record;
        record.attach(*editor);
        QVERIFY(showFocused(window, *editor));
        // Gives the document committed text first, so the later commit is seen to join it and not
        // replace it.
        editor->insertPlainText(u"问"_s);

        // Pre-edit text is shown by the layout but is not part of the document until it is
        // committed.
        QInputMethodEvent preedit(u"ni"_s, {});
        QApplication::sendEvent(editor, &preedit);
        QVERIFY(editor->composing());
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(record.submits, 0);
        QCOMPARE(editor->document()->blockCount(), 1);

        // A default event has an empty pre-edit string, so this one ends the composition and
        // delivers its text at the same time.
        QInputMethodEvent commit;
        commit.setCommitString(u"你"_s);
        QApplication::sendEvent(editor, &commit);
        QVERIFY(!editor->composing());
        QCOMPARE(editor->toPlainText(), u"问你"_s);
        // With the composition over, the same key submits again, so the block does not outlast the
        // pre-edit.
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(record.submits, 1);
    }

    // The caret is drawn in the accent colour of the editor's appearance, and only with focus.
    void caretInAccent_data()
    {
        QTest::addColumn<Appearance::Mode>("mode");
        QTest::newRow("light") << Appearance::Light;
        QTest::newRow("dark") << Appearance::Dark;
    }

    void caretInAccent()
    {
        QFETCH(Appearance::Mode, mode);
        QWidget window;
        window.resize(300, 80);
        // Set on the window before the editor is created, so the editor is in the wanted
        // appearance from the start.
        Appearance::setOverride(&window, mode);
        auto *editor = new ChatEditor(&window);
        editor->setGeometry(0, 0, 300, 40);
        QVERIFY(showFocused(window, *editor));
        editor->insertPlainText(u"ab"_s);
        const QRect caret = editor->cursorRect();
        // cursorRect is in viewport coordinates, which match the grabbed picture. The point is the
        // caret's left edge at mid-height; after "ab" no letter follows the caret that could cover
        // it.
        const QPoint at(caret.x(), caret.center().y());
        QCOMPARE(editor->viewport()->grab().toImage().pixelColor(at), VeltoUI::accent().resolve(mode));
        QCOMPARE(editor->palette().color(QPalette::Text), VeltoUI::ink().resolve(mode));

        auto *other = new QPlainTextEdit(&window);
        other->setGeometry(0, 40, 300, 40);
        other->show();
        other->setFocus();
        QVERIFY(!editor->hasFocus());
        // Same point, same text: only the focus has moved, so a different colour means the caret
        // is no longer painted.
        QVERIFY(editor->viewport()->grab().toImage().pixelColor(at) != VeltoUI::accent().resolve(mode));
    }

    // textPastes is how often the pasted callback runs, and imageCount is the number of pictures
    // in the single pasteImages call. In these rows a paste reports through one or the other, and
    // content that yields no picture still counts as a text paste.
    void paste_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("textPastes");
        QTest::addColumn<int>("imageCount");
        QTest::addColumn<QString>("text");

        // Text wins over an image; formatting never comes along.
        QTest::newRow("text and image") << u"text+image"_s << 1 << 0 << u"<b>说明</b>"_s;
        QTest::newRow("in-process image") << u"qimage"_s << 0 << 1 << QString();
        QTest::newRow("encoded image") << u"png bytes"_s << 0 << 1 << QString();
        QTest::newRow("two image files") << u"two files"_s << 0 << 2 << QString();
        QTest::newRow("file that is no image") << u"text file"_s << 1 << 0 << QString();
        QTest::newRow("undecodable bytes") << u"garbage"_s << 1 << 0 << QString();
        // At 4 bytes a pixel, 100000 × 100000 would need 40 GB, so the picture has to be turned
        // down on its header's claim.
        QTest::newRow("header over the limit") << u"huge"_s << 1 << 0 << QString();
    }

    void paste()
    {
        QFETCH(QString, kind);
        QFETCH(int, textPastes);
        QFETCH(int, imageCount);
        QFETCH(QString, text);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        auto file = [&](const QString &name, const QByteArray &bytes) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            return QUrl::fromLocalFile(f.fileName());
        };

        auto *data = new QMimeData;
        if (kind == "text+image"_L1) {
            data->setText(text);
            data->setHtml(u"<p><b>说明</b></p>"_s);
            data->setImageData(picture(8, 6, Qt::blue));
        } else if (kind == "qimage"_L1) {
            data->setImageData(picture(8, 6, Qt::blue));
        } else if (kind == "png bytes"_L1) {
            data->setData(u"image/png"_s, encoded(picture(8, 6, Qt::blue)));
        } else if (kind == "two files"_L1) {
            data->setUrls({file(u"a.png"_s, encoded(picture(8, 6, Qt::blue))),
                           file(u"b.jpg"_s, encoded(picture(5, 9, Qt::green), "jpg"))});
        } else if (kind == "text file"_L1) {
            // No picture comes of it, so the list is pasted as its text.
            const QUrl url = file(u"notes.png"_s, "not a picture");
            data->setUrls({url});
            text = url.toString();
        } else if (kind == "garbage"_L1) {
            data->setData(u"image/png"_s, "\x89PNG\r\n\x1a\n garbage");
        } else if (kind == "huge"_L1) {
            data->setData(u"image/png"_s, TestPictures::pngClaiming(100000, 100000));
        }
        setClipboard(data);

        QWidget window;
        auto *editor = new ChatEditor(&window);
        Recorder record;
        record.attach(*editor);
        QVERIFY(showFocused(window, *editor));
        editor->paste();

        QCOMPARE(record.pastes, textPastes);
        QCOMPARE(editor->toPlainText(), text);
        QCOMPARE(record.images.size(), imageCount > 0 ? 1 : 0);
        if (imageCount == 0)
            return;
        const QList<MessageAttachment> images = record.images.first();
        QCOMPARE(images.size(), imageCount);
        QList<QSize> sizes{{8, 6}, {5, 9}};
        for (int i = 0; i < images.size(); ++i) {
            QCOMPARE(images[i].name, u"剪贴板图片.png"_s);
            QCOMPARE(images[i].mimeType, u"image/png"_s);
            QVERIFY(!images[i].id.isNull());
            QImage decoded;
            QVERIFY(decoded.loadFromData(images[i].data, "png"));
            QCOMPARE(decoded.size(), sizes[i]);
        }
        if (images.size() == 2)
            QVERIFY(images[0].id != images[1].id);
    }

    // The key binding pastes too, through the same path.
    void pasteKey()
    {
        auto *data = new QMimeData;
        data->setImageData(picture(8, 6, Qt::blue));
        setClipboard(data);
        QWidget window;
        auto *editor = new ChatEditor(&window);
        Recorder record;
        record.attach(*editor);
        QVERIFY(showFocused(window, *editor));
        // QPlainTextEdit by itself takes no pictures from the clipboard, so a recorded picture
        // shows that the shortcut reached the editor's own paste.
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(record.images.size(), 1);
        QCOMPARE(record.pastes, 0);
    }

    // A drop is no paste: its text goes in without the paste callbacks and images are ignored.
    void dropIsNoPaste()
    {
        // The clipboard holds different text from the drop, so a drop that read the clipboard by
        // mistake would show up in the result.
        auto *clip = new QMimeData;
        clip->setText(u"剪贴板内容"_s);
        setClipboard(clip);
        QMimeData dropped;
        dropped.setText(u"拖入"_s);
        dropped.setImageData(picture(8, 6, Qt::blue));
        DropEditor editor;
        Recorder record;
        record.attach(editor);
        // Called directly, so neither a shown window nor focus is needed. The data stays the
        // caller's, which is why it can live on the stack.
        editor.insertFromMimeData(&dropped);
        QCOMPARE(editor.toPlainText(), u"拖入"_s);
        QCOMPARE(record.pastes, 0);
        QVERIFY(record.images.isEmpty());
    }

    // Pasted pictures keep their pixels and lose their metadata.
    void pngCarriesNoProperties()
    {
        QImage image = picture(16, 12, QColor(10, 200, 30, 128));
        // Qt's PNG writer stores such text entries in the file by default, so this one would
        // appear in the bytes if the picture were written as it is.
        image.setText(u"Comment"_s, u"secret-note"_s);
        image.setDotsPerMeterX(5669);
        image.setDotsPerMeterY(5669);
        const QByteArray png = ChatEditor::pngWithoutProperties(image);
        QVERIFY(!png.isEmpty());
        QVERIFY(!png.contains("secret-note"));
        // A compressed text chunk would hide the words from the search above, so the chunk names
        // are looked for too.
        QVERIFY(!png.contains("tEXt"));
        QVERIFY(!png.contains("zTXt"));
        QVERIFY(!png.contains("iTXt"));
        QImage decoded;
        QVERIFY(decoded.loadFromData(png, "png"));
        // Image equality also depends on the pixel format, and a decoded PNG may come back in
        // another one. Converting both sides leaves only the pixels to compare, including the
        // half-transparent ones.
        QCOMPARE(decoded.convertToFormat(QImage::Format_ARGB32), image.convertToFormat(QImage::Format_ARGB32));
        // A null image gives empty bytes, which a caller can test for.
        QVERIFY(ChatEditor::pngWithoutProperties(QImage()).isEmpty());
    }
};

QTEST_MAIN(TestChatEditor)
#include "test_chat_editor.moc"
