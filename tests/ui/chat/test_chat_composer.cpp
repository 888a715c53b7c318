#include "chat/ChatComposer.h"
#include "chat/ChatEditor.h"
#include "chat/ChatImageTile.h"
#include "chat/ChatPhotoStrip.h"
#include "chat/ChatShadow.h"
#include "support/TestPictures.h"
#include "ui/QtOutputDelivery.h"
#include "ui/StyleDecorator.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

using TestPictures::filled;
using TestPictures::png;

// Each call builds a separate attachment. The tests on order and removal rely on the ids being
// different.
MessageAttachment attachment(const QString &name = u"图.png"_s)
{
    return TestPictures::pngAttachment(png(filled(40, 30, Qt::darkCyan)), name);
}

// A missing quote is nullopt, not an empty string. The source is left unset; tests that need one
// set it themselves.
MessageDraft draftOf(const QString &text, int attachments = 0, std::optional<QString> quote = std::nullopt)
{
    MessageDraft draft;
    draft.text = text;
    for (int i = 0; i < attachments; ++i)
        draft.attachments.append(attachment());
    draft.quote = std::move(quote);
    return draft;
}

// A composer in a shown window, with every callback recorded.
struct Fixture
{
    QWidget window;
    // Owned by the window through its parent, so the fixture does not delete it. A test may delete
    // it earlier, as shadow() does, because a Qt child takes itself off its parent's list.
    ChatComposer *composer = new ChatComposer(&window);
    QList<MessageDraft> changes;
    QStringList events; // "change", "resize", "submit", "menu:<settings>", "preview:<index>"
    QWidget *menuAnchor = nullptr;

    Fixture()
    {
        window.resize(700, 400);
        // The draft is stored as a copy, so earlier entries keep what was reported at the time.
        // The log gets its entry too, which lets tests check the order against the other
        // callbacks.
        composer->onChange = [this](const MessageDraft &d) {
            changes.append(d);
            events.append(u"change"_s);
        };
        composer->onResize = [this] { events.append(u"resize"_s); };
        composer->onSubmit = [this] { events.append(u"submit"_s); };
        composer->onMenu = [this](bool settings, QWidget *anchor) {
            // The word in the log is "settings" or "attach". The anchor is kept apart, so a test
            // can check which button the menu belongs to.
            events.append(u"menu:"_s + (settings ? u"settings"_s : u"attach"_s));
            menuAnchor = anchor;
        };
        composer->onPreview = [this](const QList<MessageAttachment> &items, int index) {
            // Logs the index and the number of items: "preview:1/2" is the second picture of two.
            events.append(u"preview:%1/%2"_s.arg(index).arg(items.size()));
        };
    }

    // Lays the composer out before showing it, then waits for the window to become active, because
    // a widget has keyboard focus only in an active window. Check the result before sending keys.
    bool show(int width = 600)
    {
        place(width);
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    // Sizes the composer as its owner does.
    void place(int width)
    {
        // The height must be asked for first, as that call also decides the form and measures the
        // text for this width. The bottom edge stays at y = 300, so the composer grows upward: at
        // height 54 its top is at 246.
        const int h = composer->heightFor(width);
        composer->setGeometry(20, 300 - h, width, h);
        composer->layoutNow();
    }

    // Inserts the whole text in one edit at the cursor, whereas QTest::keyClicks sends one key per
    // character and so causes one change for each.
    void type(const QString &text)
    {
        composer->editor()->setFocus();
        composer->editor()->insertPlainText(text);
    }
};

// The clipboard takes ownership of the data, so the caller must neither delete nor reuse it.
void setClipboard(QMimeData *data) { QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard); }

// The colour of the most opaque pixel of an icon.
QColor inkOf(const QIcon &icon, int side)
{
    // The format without premultiplied alpha gives the glyph's true colour. Edge pixels are partly
    // transparent, so taking the most opaque pixel avoids them; on a tie the first one found
    // stays. An empty icon gives black.
    const QImage image = icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
    QRgb best = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > qAlpha(best))
                best = image.pixel(x, y);
    // The alpha is dropped, so the result can be compared with opaque colours.
    return QColor::fromRgb(qRed(best), qGreen(best), qBlue(best));
}

} // namespace

class TestChatComposer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Colours are compared with their light values, so the appearance is fixed for the whole run
    // and does not depend on the system's setting.
    void initTestCase() { Appearance::force(Appearance::Light); }

    void construction()
    {
        // Never shown, so the checks use isHidden(), which tells a widget's own state. isVisible()
        // would be false for every child here.
        ChatComposer composer;
        QCOMPARE(composer.draft(), MessageDraft());
        QCOMPARE(composer.hint()->text(), u"/ 继续提问…"_s);
        QVERIFY(!composer.hint()->isHidden());
        QVERIFY(composer.quoteText()->isHidden());
        QVERIFY(composer.quoteRemove()->isHidden());
        QVERIFY(!composer.photoStrip());
        QCOMPARE(composer.editor()->accessibleName(), u"消息输入"_s);
        QCOMPARE(composer.editor()->font().pixelSize(), 14);
        QVERIFY(composer.editor()->isUndoRedoEnabled());

        // The buttons show only a symbol. The tip therefore has to serve as the accessible name as
        // well, or a screen reader would have nothing to read.
        const QList<QPair<VeltoButton *, QString>> buttons{{composer.plus(), u"附加图片或截图"_s},
                                                           {composer.settings(), u"模型与推理设置"_s},
                                                           {composer.send(), u"发送"_s},
                                                           {composer.quoteRemove(), u"移除引用"_s}};
        for (const auto &[button, tip] : buttons) {
            QCOMPARE(button->text(), QString());
            QCOMPARE(button->toolTip(), tip);
            QCOMPARE(button->accessibleName(), tip);
        }
        QCOMPARE(composer.plus()->symbol(), u"plus"_s);
        QCOMPARE(composer.settings()->symbol(), u"slider.horizontal.2.square"_s);
        QCOMPARE(composer.quoteRemove()->symbol(), u"xmark"_s);

        const StyleDecorator *panel = StyleDecorator::of(&composer);
        QVERIFY(panel);
        QCOMPARE(panel->fill(), VeltoUI::surface());
        QCOMPARE(panel->radius(), 22.0);
        QCOMPARE(panel->border(), std::optional<VeltoUI::Color>(VeltoUI::line()));

        // Children from the bottom up.
        const QList<QWidget *> order{composer.plus(), composer.settings(), composer.editor(), composer.hint(),
                                     composer.send(), composer.quoteText(), composer.quoteRemove()};
        // Sibling widgets are listed in stacking order, the last on top. Only the widgets named
        // above are kept, so further children do not disturb the comparison. The hint lies above
        // the editor, which is why a click on it needs handling of its own.
        QList<QWidget *> children;
        for (QObject *child : composer.children())
            if (auto *w = qobject_cast<QWidget *>(child); w && order.contains(w))
                children.append(w);
        QCOMPARE(children, order);
    }

    void sendStates_data()
    {
        // The rows set out the order of precedence: generating always offers stop, whatever the
        // draft holds; otherwise content offers send; only without content does a resumable answer
        // offer resume.
        QTest::addColumn<bool>("generating");
        QTest::addColumn<bool>("resumable");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("tip");

        struct Row { const char *tag; bool generating; bool resumable; const char *draft; const char *symbol; bool enabled; QString tip; };
        const QString stop = u"暂停回答"_s, resume = u"继续回答"_s, send = u"发送"_s;
        // Blank text counts as no content: with a resumable answer it still offers resume, and
        // without one send is disabled. A quote or an attachment alone is enough to send.
        const Row rows[] = {
            {"generating, empty", true, false, "empty", "stop.fill", true, stop},
            {"generating, text", true, true, "text", "stop.fill", true, stop},
            {"resumable, empty", false, true, "empty", "play.fill", true, resume},
            {"resumable, blanks", false, true, "blanks", "play.fill", true, resume},
            {"resumable, text", false, true, "text", "arrow.up", true, send},
            {"resumable, quote", false, true, "quote", "arrow.up", true, send},
            {"text", false, false, "text", "arrow.up", true, send},
            {"quote only", false, false, "quote", "arrow.up", true, send},
            {"attachment only", false, false, "attachment", "arrow.up", true, send},
            {"blanks", false, false, "blanks", "arrow.up", false, send},
            {"empty", false, false, "empty", "arrow.up", false, send},
        };
        for (const Row &row : rows)
            QTest::newRow(row.tag) << row.generating << row.resumable << QString::fromLatin1(row.draft)
                                   << QString::fromLatin1(row.symbol) << row.enabled << row.tip;
    }

    void sendStates()
    {
        QFETCH(bool, generating);
        QFETCH(bool, resumable);
        QFETCH(QString, draft);
        QFETCH(QString, symbol);
        QFETCH(bool, enabled);
        QFETCH(QString, tip);

        // The value "empty" matches no branch and leaves the draft as it was built.
        MessageDraft d;
        if (draft == "text"_L1)
            d.text = u"你好"_s;
        else if (draft == "blanks"_L1)
            d.text = u"  \n \t\n"_s;
        else if (draft == "quote"_L1)
            d.quote = u"引用的一段"_s;
        else if (draft == "attachment"_L1)
            d.attachments.append(attachment());

        ChatComposer composer;
        // Start from another state so that every row is a change.
        composer.apply(draftOf(u"x"_s), !generating, false);
        composer.apply(d, generating, resumable);
        VeltoButton *send = composer.send();
        QCOMPARE(send->symbol(), symbol);
        QCOMPARE(send->isEnabled(), enabled);
        QCOMPARE(send->toolTip(), tip);
        QCOMPARE(send->accessibleName(), tip);
        // The arrow is drawn at 16 pixels, the stop and play symbols at 12.
        const int side = symbol == "arrow.up"_L1 ? 16 : 12;
        QCOMPARE(send->iconSize(), QSize(side, side));
        const StyleDecorator *fill = StyleDecorator::of(send);
        QVERIFY(fill);
        // A disabled button differs by its fill and glyph colours, and both have to change
        // together with the enabled state.
        QCOMPARE(fill->fill(), enabled ? VeltoUI::accent() : VeltoUI::line());
        QCOMPARE(fill->radius(), 16.0);
        QVERIFY(!fill->border());
        const QColor glyph = inkOf(send->icon(), side);
        // Read from the icon's pixels, since the icon has to be drawn again in the new colour when
        // the state changes.
        QCOMPARE(glyph, enabled ? QColor(Qt::white) : VeltoUI::muted().light);
    }

    // Typing switches between the states as the draft gains and loses content.
    void sendFollowsTyping()
    {
        Fixture f;
        QVERIFY(f.show());
        // Empty but resumable, so the button starts out as resume.
        f.composer->apply(MessageDraft(), false, true);
        QCOMPARE(f.composer->send()->toolTip(), u"继续回答"_s);
        f.type(u"再说说"_s);
        QCOMPARE(f.composer->send()->toolTip(), u"发送"_s);
        // No apply() runs between the edits, so the composer must remember from the last call that
        // the answer can be resumed.
        f.composer->editor()->selectAll();
        QTest::keyClick(f.composer->editor(), Qt::Key_Backspace);
        QCOMPARE(f.composer->send()->toolTip(), u"继续回答"_s);
    }

    void typingReportsTheDraft()
    {
        Fixture f;
        QVERIFY(f.show());
        MessageDraft start = draftOf(QString(), 0, u"一段引用"_s);
        // The source is set so that the checks below can follow it through typing and deleting.
        start.source = u"网页"_s;
        f.composer->apply(start, false, false);
        QVERIFY(f.events.isEmpty());
        QTest::keyClicks(f.composer->editor(), u"ab"_s);
        // Each key gives one pair, the change before the resize, so an owner that measures on
        // resize already has the new draft.
        QCOMPARE(f.events, QStringList({u"change"_s, u"resize"_s, u"change"_s, u"resize"_s}));
        QCOMPARE(f.changes.last().text, u"ab"_s);
        // Typing changes only the text; the quote and the source travel along in the reported
        // draft.
        QCOMPARE(f.changes.last().quote, std::optional<QString>(u"一段引用"_s));
        QCOMPARE(f.changes.last().source, std::optional<QString>(u"网页"_s));
        QVERIFY(f.composer->hint()->isHidden());

        // Emptying the text of a draft without attachments drops its source.
        QTest::keyClick(f.composer->editor(), Qt::Key_Backspace);
        QTest::keyClick(f.composer->editor(), Qt::Key_Backspace);
        QCOMPARE(f.changes.last().text, QString());
        // The draft was given a quote at the start, and that is not enough to keep the source.
        QVERIFY(!f.changes.last().source);
        QVERIFY(!f.composer->hint()->isHidden());

        // Shift-Return puts a line feed in the draft, so even a short text is stacked.
        f.events.clear();
        QTest::keyClicks(f.composer->editor(), u"a"_s);
        QTest::keyClick(f.composer->editor(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(f.changes.last().text, u"a\n"_s);
        QVERIFY(!f.events.contains(u"submit"_s));
        // Hands the reported draft back as an owner would. heightFor() has to follow, since
        // stacked() gives the form chosen at the last measurement.
        f.composer->apply(f.changes.last(), false, false);
        f.composer->heightFor(600);
        QVERIFY(f.composer->stacked());

        // Return without Shift submits, and the log ends with the submit, so no further change is
        // reported after it.
        QTest::keyClick(f.composer->editor(), Qt::Key_Return);
        QCOMPARE(f.events.last(), u"submit"_s);
    }

    // apply() reports nothing, replaces the text only when it differs, and keeps the strip while the
    // attachment ids stay the same.
    void applyKeepsOrRebuildsTheStrip()
    {
        Fixture f;
        QVERIFY(f.show());
        MessageDraft d = draftOf(u"看图"_s, 2);
        f.composer->apply(d, false, false);
        ChatPhotoStrip *built = f.composer->photoStrip();
        QVERIFY(built);
        QCOMPARE(built->tiles().size(), 2);
        QCOMPARE(built->side(), 80.0);
        // A QPointer turns null when its object is deleted, so it serves both to compare the strip
        // and to see it go.
        QPointer<ChatPhotoStrip> strip = built;
        QCOMPARE(f.composer->editor()->toPlainText(), u"看图"_s);

        d.quote = u"新的引用"_s;
        // The quote and the generating state change but the attachment ids do not, so the same
        // strip object must remain.
        f.composer->apply(d, true, false);
        QCOMPARE(f.composer->photoStrip(), strip.data());
        QVERIFY(!f.composer->quoteText()->isHidden());

        // The same ids in another order count as a different list, otherwise the thumbnails would
        // no longer match the draft's order.
        std::swap(d.attachments[0], d.attachments[1]);
        f.composer->apply(d, false, false);
        // The old strip still exists at this point, so the new one cannot have the same address
        // and the comparison is sound. It is hidden at once so that the two do not show together.
        QVERIFY(f.composer->photoStrip() != strip.data());
        QVERIFY(strip->isHidden());
        // The old strip is deleted later and not during apply(). Asking for deferred deletions by
        // type carries that out now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!strip);

        d.attachments.clear();
        f.composer->apply(d, false, false);
        QVERIFY(!f.composer->photoStrip());
        // Looks back over all the calls above: none of them may have reported a change or a
        // resize.
        QVERIFY(f.events.isEmpty());
        QVERIFY(f.changes.isEmpty());
    }

    // Applying the draft the editor already shows leaves the editor alone: the cursor stays and a
    // no-break space is no reason to replace the text.
    void applyingTheSameTextKeepsTheEditor()
    {
        Fixture f;
        QVERIFY(f.show());
        // Qt's toPlainText() turns a no-break space into an ordinary one. Comparing its result
        // with the draft as it stands would find a difference each time and replace the text.
        const QString text = u"价格\u00A0100\n第二行"_s;
        f.composer->apply(draftOf(text), false, false);
        ChatEditor *editor = f.composer->editor();
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(3);
        editor->setTextCursor(cursor);
        // The revision rises with every edit of the document, so an equal number shows that not
        // even an identical text was set.
        const int revision = editor->document()->revision();
        f.composer->apply(draftOf(text), true, false);
        QCOMPARE(editor->document()->revision(), revision);
        QCOMPARE(editor->textCursor().position(), 3);
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, u"!"_s);
        // The reported text must still hold the no-break space, not the ordinary one that
        // toPlainText() would give.
        QCOMPARE(f.changes.last().text, text + u"!"_s);
    }

    void typingGoesOnAfterAnAppliedDraft_data()
    {
        QTest::addColumn<QString>("earlier"); // the text shown before, "" for an empty composer
        QTest::addColumn<QString>("text");
        QTest::newRow("into an empty composer") << QString() << u"草稿甲 draft A"_s;
        QTest::newRow("replacing another draft") << u"另一段会话的草稿"_s << u"第一行\n第二行"_s;
    }

    // The draft of the conversation switched to comes in whole; what the user types next follows
    // it, as after any text put into a text view.
    void typingGoesOnAfterAnAppliedDraft()
    {
        QFETCH(QString, earlier);
        QFETCH(QString, text);
        Fixture f;
        QVERIFY(f.show());
        ChatEditor *editor = f.composer->editor();
        if (!earlier.isEmpty()) {
            f.composer->apply(draftOf(earlier), false, false);
            editor->moveCursor(QTextCursor::End);
        }
        f.composer->apply(draftOf(text), false, false);
        editor->setFocus();
        QTest::keyClicks(editor, u"!"_s);
        QCOMPARE(f.changes.last().text, text + u"!"_s);
    }

    void quoteLine()
    {
        Fixture f;
        QVERIFY(f.show());
        MessageDraft d = draftOf(QString(), 0, u"第一行\n第二行 <b>粗</b>"_s);
        d.source = u"剪贴板"_s;
        f.composer->apply(d, false, false);
        // The line feed becomes a space so that the quote fits one line, and the tags stay visible
        // as characters because the quote is not read as rich text.
        QCOMPARE(f.composer->quoteText()->text(), u"│  第一行 第二行 <b>粗</b>"_s);
        QVERIFY(!f.composer->quoteRemove()->isHidden());
        QVERIFY(f.composer->send()->isEnabled());

        // Applying a quote changes the form, so the composer is laid out again before the click;
        // otherwise the button might not be where it belongs.
        f.place(600);
        QTest::mouseClick(f.composer->quoteRemove(), Qt::LeftButton);
        QCOMPARE(f.events, QStringList({u"change"_s, u"resize"_s}));
        QVERIFY(!f.changes.last().quote);
        // Removing the quote leaves the source in place, even though the draft is now empty and
        // can no longer be sent.
        QCOMPARE(f.changes.last().source, std::optional<QString>(u"剪贴板"_s));
        QVERIFY(f.composer->quoteText()->isHidden());
        QVERIFY(f.composer->quoteRemove()->isHidden());
        QVERIFY(!f.composer->send()->isEnabled());
    }

    void buttonsCallTheOwner()
    {
        Fixture f;
        QVERIFY(f.show());
        f.composer->apply(draftOf(u"hi"_s, 2), false, false);
        // The attachments make the composer stacked, so the buttons and thumbnails get their
        // positions here before they are clicked.
        f.place(600);
        QTest::mouseClick(f.composer->plus(), Qt::LeftButton);
        QCOMPARE(f.menuAnchor, f.composer->plus());
        QTest::mouseClick(f.composer->settings(), Qt::LeftButton);
        QCOMPARE(f.menuAnchor, f.composer->settings());
        QTest::mouseClick(f.composer->send(), Qt::LeftButton);
        ChatPhotoStrip *strip = f.composer->photoStrip();
        QVERIFY(strip);
        // A press alone opens the preview. The owner gets the whole list together with the index,
        // so it can page through the other pictures.
        QTest::mousePress(strip->tiles().at(1), Qt::LeftButton, {}, QPoint(40, 60));
        QCOMPARE(f.events, QStringList({u"menu:attach"_s, u"menu:settings"_s, u"submit"_s, u"preview:1/2"_s}));
    }

    // Removing a thumbnail runs the change step once; removing the last keeps the source.
    void removeThumbnail()
    {
        Fixture f;
        QVERIFY(f.show());
        MessageDraft d = draftOf(QString(), 2);
        d.source = u"剪贴板"_s;
        // Noted before the removal, so the check can tell that the right one of the two
        // attachments is left.
        const QUuid kept = d.attachments[1].id;
        f.composer->apply(d, false, false);
        f.place(600);
        ChatPhotoStrip *strip = f.composer->photoStrip();
        QVERIFY(strip);
        ChatImageTile *first = strip->tiles().at(0);
        QVERIFY(first->removeControl());
        QTest::mouseClick(first->removeControl(), Qt::LeftButton);
        // One pair only: rebuilding the strip must not report a second change.
        QCOMPARE(f.events, QStringList({u"change"_s, u"resize"_s}));
        QCOMPARE(f.changes.last().attachments.size(), 1);
        QCOMPARE(f.changes.last().attachments[0].id, kept);

        // The removal has given the composer a new strip, so it is laid out again and the tile is
        // fetched anew rather than kept from before.
        f.place(600);
        QTest::mouseClick(f.composer->photoStrip()->tiles().at(0)->removeControl(), Qt::LeftButton);
        QVERIFY(f.changes.last().attachments.isEmpty());
        QCOMPARE(f.changes.last().source, std::optional<QString>(u"剪贴板"_s));
        QVERIFY(!f.composer->photoStrip());
    }

    void pasteText()
    {
        Fixture f;
        QVERIFY(f.show());
        auto *data = new QMimeData;
        data->setText(u"粘贴的文字"_s);
        // The clipboard offers text and a picture at once, as some programs do when copying. The
        // text must win, and no attachment may be made.
        data->setImageData(filled(10, 10, Qt::red));
        setClipboard(data);
        f.composer->editor()->setFocus();
        f.composer->editor()->paste();
        // Only the text: the draft is reported by the text change, with the clipboard as source.
        QCOMPARE(f.events, QStringList({u"change"_s, u"resize"_s}));
        QCOMPARE(f.changes.last().text, u"粘贴的文字"_s);
        QVERIFY(f.changes.last().attachments.isEmpty());
        QCOMPARE(f.changes.last().source, std::optional<QString>(u"剪贴板"_s));

        f.composer->editor()->selectAll();
        QTest::keyClick(f.composer->editor(), Qt::Key_Delete);
        // No attachment is left to hold the source, so deleting the pasted text clears it.
        QVERIFY(!f.changes.last().source);
    }

    // Two pasted pictures come after the draft's own, with new ids; the source stays while a
    // picture remains, also when the text is emptied.
    void pasteImages()
    {
        Fixture f;
        QVERIFY(f.show());
        MessageDraft d = draftOf(u"看"_s, 1);
        const QUuid existing = d.attachments[0].id;
        f.composer->apply(d, false, false);

        QTemporaryDir dir;
        QList<QUrl> urls;
        for (const QString &name : {u"a.png"_s, u"b.png"_s}) {
            const QString path = dir.filePath(name);
            // The files must really exist, since the clipboard carries only their addresses. The
            // directory removes them when the test ends.
            QVERIFY(filled(12, 8, Qt::blue).save(path, "PNG"));
            urls.append(QUrl::fromLocalFile(path));
        }
        auto *data = new QMimeData;
        data->setUrls(urls);
        setClipboard(data);
        f.composer->editor()->setFocus();
        f.composer->editor()->paste();

        // Two pictures pasted together make one change, not one for each.
        QCOMPARE(f.events, QStringList({u"change"_s, u"resize"_s}));
        // Refers into the list of changes, so it must not be used after another change is
        // appended, which the Delete key further down does.
        const MessageDraft &after = f.changes.last();
        QCOMPARE(after.text, u"看"_s);
        // One attachment from the draft and two pasted ones make three, and the draft's own stays
        // first.
        QCOMPARE(after.attachments.size(), 3);
        QCOMPARE(after.attachments[0].id, existing);
        QVERIFY(after.attachments[1].id != after.attachments[2].id);
        QVERIFY(after.attachments[1].id != existing && after.attachments[2].id != existing);
        for (int i = 1; i < 3; ++i) {
            // Pasted pictures get a fixed name, not the name of the file they came from.
            QCOMPARE(after.attachments[i].name, u"剪贴板图片.png"_s);
            QCOMPARE(after.attachments[i].mimeType, u"image/png"_s);
        }
        QCOMPARE(after.source, std::optional<QString>(u"剪贴板"_s));
        QCOMPARE(f.composer->photoStrip()->tiles().size(), 3);

        f.composer->editor()->selectAll();
        QTest::keyClick(f.composer->editor(), Qt::Key_Delete);
        QCOMPARE(f.changes.last().text, QString());
        // The attachments keep the source here, unlike in the text-only case, where deleting the
        // text drops it.
        QCOMPARE(f.changes.last().source, std::optional<QString>(u"剪贴板"_s));
    }

    // A finished answer delivered to the conversation's composer arrives as typing does.
    void outputDeliveryTypesIntoTheEditor()
    {
        Fixture f;
        const QUuid conversation = QUuid::createUuid();
        // The delivery is given only this name, derived from the conversation's id, so the editor
        // must carry it before the call.
        f.composer->editor()->setObjectName(OutputDelivery::composerName(conversation));
        QVERIFY(f.show());
        f.composer->editor()->setFocus();
        QtOutputDelivery delivery;
        delivery.insertIntoComposer(OutputDelivery::composerName(conversation), u"答案 <b>一</b>\n第二行"_s);
        // The text arrives as one edit, so there is one pair of events however long the answer is,
        // and the tags in it stay plain characters.
        QCOMPARE(f.events, QStringList({u"change"_s, u"resize"_s}));
        QCOMPARE(f.changes.last().text, u"答案 <b>一</b>\n第二行"_s);
        QVERIFY(f.composer->hint()->isHidden());
        QVERIFY(f.composer->send()->isEnabled());
    }

    void heightFor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("attachments");
        QTest::addColumn<bool>("quote");
        QTest::addColumn<bool>("stacked");
        // The text's height rounded up, plus 3, within 20 to 87: empty text measures 0, one line
        // of the 14-point editor font 21. 0: measured against the editor (measuredHeightMatchesTheEditor).
        QTest::addColumn<int>("textHeight");
        QTest::addColumn<int>("height"); // with textHeight 0: the height less the text area's

        QTest::newRow("empty") << QString() << 0 << false << false << 20 << 54;
        QTest::newRow("short") << u"你好"_s << 0 << false << false << 24 << 54;
        QTest::newRow("line feed") << u"a\nb"_s << 0 << false << true << 0 << 72;
        QTest::newRow("attachment") << QString() << 1 << false << true << 20 << 184;
        QTest::newRow("quote") << QString() << 0 << true << true << 20 << 120;
        QTest::newRow("attachment and quote") << u"看这个"_s << 1 << true << true << 24 << 24 + 72 + 92 + 28;
        QTest::newRow("long line") << QString(300, u'字') << 0 << false << true << 87 << 87 + 72;
        QTest::newRow("fifty lines") << QStringList(50, u"行"_s).join(u'\n') << 0 << false << true << 87 << 87 + 72;
    }

    void heightFor()
    {
        QFETCH(QString, text);
        QFETCH(int, attachments);
        QFETCH(bool, quote);
        QFETCH(bool, stacked);
        QFETCH(int, textHeight);
        QFETCH(int, height);

        ChatComposer composer;
        composer.apply(draftOf(text, attachments, quote ? std::optional<QString>(u"引"_s) : std::nullopt), false, false);
        const int h = composer.heightFor(600);
        QCOMPARE(composer.stacked(), stacked);
        QVERIFY(composer.textHeight() >= 20 && composer.textHeight() <= 87);
        if (textHeight)
            QCOMPARE(composer.textHeight(), textHeight);
        // Stacked, the height is the text area's plus the rows around it.
        QCOMPARE(h, stacked && !textHeight ? composer.textHeight() + height : height);
        QVERIFY(h >= 54 && h <= 279);
    }

    // The one-row limit is width − 142: a text exactly that wide stays on one row.
    void oneRowLimit()
    {
        ChatComposer composer;
        const QString text = u"一行文字 with words"_s;
        composer.apply(draftOf(text), false, false);
        // Measured with the editor's own font, so the limit is tested exactly whatever font the
        // system supplies.
        const qreal w = QFontMetricsF(composer.editor()->font()).horizontalAdvance(text);
        QCOMPARE(composer.heightFor(w + 142), 54);
        QVERIFY(!composer.stacked());
        // One pixel less than the text needs changes the form. The same composer is measured
        // twice, so heightFor() must decide anew on each call and not keep the earlier answer.
        QVERIFY(composer.heightFor(w + 141) > 54);
        QVERIFY(composer.stacked());
    }

    // The measured height is the editor's own: laid out at the stacked width, the editor's text
    // fills exactly textHeight − 3 (rounded up) until the cap.
    void measuredHeightMatchesTheEditor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("one line") << u"short"_s;
        QTest::newRow("two lines") << u"第一行\n第二行"_s;
        QTest::newRow("wrapped") << QString(60, u'字');
        QTest::newRow("wrapped words") << QStringList(30, u"word"_s).join(u' ');
        // The text ends in a line feed, so the document has a second, empty block that must count
        // as a line.
        QTest::newRow("empty last line") << u"a\n"_s;
    }

    void measuredHeightMatchesTheEditor()
    {
        QFETCH(QString, text);
        Fixture f;
        // The quote forces the stacked form, so short texts are measured at the stacked width as
        // well.
        f.composer->apply(draftOf(text, 0, u"q"_s), false, false);
        QVERIFY(f.show(600));
        QVERIFY(f.composer->stacked());
        ChatEditor *editor = f.composer->editor();
        // The stacked editor leaves 14 pixels free on either side, 28 in all.
        QCOMPARE(editor->width(), 600 - 28);
        // Adds up the heights the document's layout really gives its blocks, wrapped lines
        // included, as a reference independent of the composer's own measurement.
        qreal content = 0;
        for (QTextBlock b = editor->document()->begin(); b.isValid(); b = b.next())
            content += editor->document()->documentLayout()->blockBoundingRect(b).height();
        // A content height of 40.2 rounds up to 41 and gives 44. Anything above 84 meets the cap
        // of 87.
        QCOMPARE(f.composer->textHeight(), std::min(qCeil(content) + 3, 87));
    }

    void oneRowLayout()
    {
        Fixture f;
        QVERIFY(f.show(600));
        ChatComposer *c = f.composer;
        // The empty draft takes the one-row form, so the positions below are for a composer 600
        // wide and 54 high.
        QCOMPARE(c->height(), 54);
        QCOMPARE(c->plus()->geometry(), QRect(11, 13, 27, 28));
        QCOMPARE(c->settings()->geometry(), QRect(44, 13, 28, 28));
        // Ends at 589, which leaves 11 to the right edge, and starts 11 after the editor, which
        // ends at 546.
        QCOMPARE(c->send()->geometry(), QRect(557, 11, 32, 32));
        QCOMPARE(c->editor()->geometry(), QRect(84, 18, 462, 21));
        // Starts one pixel above the editor. clickOnHintFocusesTheEditor() uses that extra row.
        QCOMPARE(c->hint()->geometry(), QRect(84, 17, 462, 21));
    }

    void stackedLayout()
    {
        Fixture f;
        f.composer->apply(draftOf(u"文字"_s, 1, u"引用"_s), false, false);
        QVERIFY(f.show(600));
        ChatComposer *c = f.composer;
        const int h = c->height();
        // Strip, quote and text are all present, so each fixed part adds to the height.
        QCOMPARE(h, c->textHeight() + 72 + 92 + 28);
        ChatPhotoStrip *strip = c->photoStrip();
        QVERIFY(strip);
        QCOMPARE(strip->geometry(), QRect(14, 14, 572, 80));
        // The strip takes the first 92 pixels below the top margin, so the quote starts at 14 + 92
        // = 106.
        QCOMPARE(c->quoteText()->geometry(), QRect(14, 106, 540, 21));
        QCOMPARE(c->quoteRemove()->geometry(), QRect(560, 106, 24, 22));
        // Follows the quote line: 106 + 28 = 134.
        QCOMPARE(c->editor()->geometry(), QRect(14, 134, 572, c->textHeight()));
        QCOMPARE(c->hint()->geometry(), QRect(14, 133, 572, 21));
        // The buttons are placed from the bottom edge, so they keep their distance to it however
        // tall the text gets. The editor ends at h - 58, which leaves 12 above the send button.
        QCOMPARE(c->plus()->geometry(), QRect(11, h - 44, 27, 28));
        QCOMPARE(c->settings()->geometry(), QRect(44, h - 44, 28, 28));
        QCOMPARE(c->send()->geometry(), QRect(557, h - 46, 32, 32));
    }

    // A long text keeps the area at its cap; the editor scrolls inside it with no scroll bar.
    void longTextScrollsInside()
    {
        Fixture f;
        f.composer->apply(draftOf(QStringList(40, u"很长的一行"_s).join(u'\n')), false, false);
        QVERIFY(f.show(600));
        ChatEditor *editor = f.composer->editor();
        QCOMPARE(editor->height(), 87);
        // A range above zero shows that the text is taller than the editor, so the part that
        // doesn't fit can be reached by scrolling.
        QVERIFY(editor->verticalScrollBar()->maximum() > 0);
        QCOMPARE(editor->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Moving the cursor to the end has to bring it into view, which is how a user without a
        // scroll bar gets there.
        editor->moveCursor(QTextCursor::End);
        QVERIFY(editor->verticalScrollBar()->value() > 0);
    }

    void clickOnHintFocusesTheEditor()
    {
        Fixture f;
        QVERIFY(f.show(600));
        f.composer->send()->setFocusPolicy(Qt::StrongFocus);
        f.composer->send()->setFocus();
        QVERIFY(!f.composer->editor()->hasFocus());
        // The hint's top row lies above the editor; its middle over it.
        const QRect hint = f.composer->hint()->geometry();
        // Sent to the composer itself, at the row where the hint sticks out above the editor, so
        // the composer has to pass the focus on.
        QTest::mouseClick(f.composer, Qt::LeftButton, {}, QPoint(hint.center().x(), hint.top()));
        QVERIFY(f.composer->editor()->hasFocus());
        f.composer->send()->setFocus();
        // childAt() gives the widget a real click at the hint's middle would reach, so the test
        // holds whether the hint takes the click or lets it through.
        QTest::mouseClick(f.composer->window()->childAt(f.composer->mapTo(&f.window, hint.center())), Qt::LeftButton,
                          {}, QPoint(2, 2));
        QVERIFY(f.composer->editor()->hasFocus());
    }

    // The painted shadow lies beneath the panel, reaches past it and falls downward.
    void shadow()
    {
        Fixture f;
        QVERIFY(f.show(600));
        // Looked for in the window, because the shadow is the composer's sibling: a child would be
        // clipped to the composer's own rectangle.
        auto *shadow = f.window.findChild<ChatShadow *>();
        QVERIFY(shadow);
        QCOMPARE(shadow->target(), f.composer);
        const int r = shadow->reach();
        // The shadow's widget extends by its reach on all four sides, so the panel's top row is
        // row r in the image taken below.
        QCOMPARE(shadow->geometry(), f.composer->geometry().adjusted(-r, -r, r, r));
        // The list follows the stacking order, so a smaller index means further down.
        const QList<QWidget *> stack = f.window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        QVERIFY(stack.indexOf(shadow) < stack.indexOf(f.composer));

        // Starts transparent, so any alpha found later comes from the shadow alone.
        QImage image(shadow->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        shadow->render(&image);
        const int mid = image.width() / 2;
        // Both samples lie two rows outside the panel. With a reach of 30 and a panel 54 high, the
        // panel covers rows 30 to 83 and the samples are rows 28 and 85. More alpha below than
        // above means the shadow falls downward.
        const int above = qAlpha(image.pixel(mid, r - 2));
        const int below = qAlpha(image.pixel(mid, image.height() - r + 1));
        QVERIFY2(below > above, qPrintable(u"%1 %2"_s.arg(below).arg(above)));

        // The colour follows the composer's appearance (48/255 black in dark, 16/255 ink in light).
        auto peak = [&] {
            // Renders anew on each call, because the appearance changes between the two
            // measurements.
            QImage shot(shadow->size(), QImage::Format_ARGB32_Premultiplied);
            shot.fill(Qt::transparent);
            shadow->render(&shot);
            int best = 0;
            for (int y = 0; y < shot.height(); ++y)
                best = std::max(best, qAlpha(shot.pixel(shot.width() / 2, y)));
            return best;
        };
        const int light = peak();
        // Set on the window and not on the composer, so the composer must take the appearance over
        // from its parent and the shadow from the composer.
        Appearance::setOverride(&f.window, Appearance::Dark);
        const int dark = peak();
        Appearance::setOverride(&f.window, std::nullopt);
        // The blur can only weaken the colour, so the peak may not exceed the full alpha of 16 in
        // light and 48 in dark.
        QVERIFY2(light > 0 && light <= 16 && dark > light && dark <= 48,
                 qPrintable(u"light %1 dark %2"_s.arg(light).arg(dark)));

        // No layout call follows: the shadow has to notice the move itself.
        f.composer->move(40, 100);
        QCOMPARE(shadow->geometry(), f.composer->geometry().adjusted(-r, -r, r, r));
        // A shadow left behind by a hidden panel would be visible on its own, so it has to hide
        // along with the composer.
        f.composer->hide();
        QVERIFY(shadow->isHidden());
        // The shadow belongs to the window, so deleting the composer does not delete it through
        // the parent. It has to go by itself, and the next line carries out a deletion that was
        // put off.
        delete f.composer;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!f.window.findChild<ChatShadow *>());
    }
};

QTEST_MAIN(TestChatComposer)
#include "test_chat_composer.moc"
