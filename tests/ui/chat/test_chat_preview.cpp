#include "app/MainWindow.h"
#include "app/WindowContentView.h"
#include "chat/ChatImageTile.h"
#include "chat/ChatPictureView.h"
#include "chat/ChatPreview.h"
#include "support/StoreTestSupport.h"
#include "support/TestPictures.h"
#include "ui/ApplicationTheme.h"
#include "ui/GlyphView.h"
#include "ui/StyleDecorator.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"

#include <QApplication>
#include <QBuffer>
#include <QFontMetricsF>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using TestPictures::png;

// The attachment holds a real PNG of one flat colour, so the viewer has to decode it and its pixel
// size is known to the test.
MessageAttachment item(int w, int h, const QString &name = u"图.png"_s)
{
    return TestPictures::pngAttachment(png(TestPictures::filled(w, h, QColor(40, 120, 200))), name);
}

// Widths start at 30 and grow by one, so the width of the shown picture tells which index is on
// screen. Names count from 1: index 1 is 31 wide and called 图 2.png.
QList<MessageAttachment> items(int n)
{
    QList<MessageAttachment> list;
    for (int i = 0; i < n; ++i)
        list.append(item(30 + i, 20, u"图 %1.png"_s.arg(i + 1)));
    return list;
}

// A host that records the keys the viewer lets through.
class Host : public QWidget
{
public:
    // Qt passes an ignored key event on to the parent widget, so a key lands here only when the
    // viewer did not accept it.
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};

struct Fixture
{
    Host host;
    // Owned by the host through the parent link. After a close this pointer may dangle, so check
    // preview before using it.
    ChatPreview *view;
    QPointer<ChatPreview> preview; // null once the viewer is gone

    // Lays out without showing: Qt holds back resize events for hidden widgets, so layoutNow() is
    // what puts the children in place for tests that only read geometry.
    Fixture(const QList<MessageAttachment> &list, int index, QSize size = {900, 700})
    {
        host.resize(size);
        view = new ChatPreview(list, index, &host);
        preview = view;
        view->setGeometry(host.rect());
        view->layoutNow();
    }

    // Needed wherever a test relies on keyboard focus or on host.windowHandle(). Returns false if
    // the window does not become active in time, so callers wrap it in QVERIFY.
    bool show()
    {
        host.show();
        host.activateWindow();
        if (!QTest::qWaitForWindowActive(&host))
            return false;
        view->layoutNow();
        return true;
    }
};

// Expected frames go through the same rounding as the view, because centring can give halves: a
// picture 405 high around y 323 starts at 120.5.
QRect frame(qreal x, qreal y, qreal w, qreal h) { return ChatFlippedView::integral(x, y, w, h); }

} // namespace

class TestChatPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Windows open and close throughout the run, so closing the last one must not ask the
    // application to quit. Light is forced so that the dark colours found later must come from the
    // viewer and not from the desktop theme.
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        Appearance::force(Appearance::Light);
    }

    void construction()
    {
        // The file name looks like markup on purpose: the label has to carry it unchanged.
        Fixture f({item(40, 30, u"<b>截图</b>.png"_s)}, 0);
        ChatPreview *p = f.view;
        // Dark in a light application: the fill is paper's dark value.
        QCOMPARE(Appearance::of(p), Appearance::Dark);
        QCOMPARE(Appearance::of(p->name()), Appearance::Dark);
        QCOMPARE(StyleDecorator::of(p)->fill(), VeltoUI::paper());
        // A QColor made from a bare RGB number is opaque, and the comparison includes alpha, so
        // this also requires an opaque fill.
        QCOMPARE(VeltoUI::paper().resolve(p), QColor(0x211E27));
        QCOMPARE(p->filmstrip()->horizontalScrollBar()->palette().color(QPalette::Window),
                 ApplicationTheme::palette(Appearance::Dark).color(QPalette::Window));

        QCOMPARE(p->name()->text(), u"<b>截图</b>.png"_s);
        QCOMPARE(p->name()->font().pixelSize(), 15);
        QCOMPARE(p->count()->text(), u"1 / 1"_s);
        QCOMPARE(p->help()->text(), u"←  →  切换图片     ·     Esc 关闭"_s);
        QVERIFY(!p->icon()->icon().isNull());
        const QList<QPair<VeltoButton *, QString>> buttons{
            {p->previous(), u"上一张"_s}, {p->next(), u"下一张"_s}, {p->closeButton(), u"关闭预览"_s}};
        for (const auto &[button, tip] : buttons) {
            QCOMPARE(button->toolTip(), tip);
            QCOMPARE(button->accessibleName(), tip);
            // 19 is half of the 38-wide side buttons, which makes them round; the 34-wide close
            // button uses the same radius.
            QCOMPARE(StyleDecorator::of(button)->radius(), 19.0);
        }
        QCOMPARE(p->previous()->symbol(), u"chevron.left"_s);
        QCOMPARE(p->next()->symbol(), u"chevron.right"_s);
        QCOMPARE(p->closeButton()->symbol(), u"xmark"_s);

        // One picture: both side buttons off, on the surface fill; a 68-wide strip in the middle.
        QVERIFY(!p->previous()->isEnabled());
        QVERIFY(!p->next()->isEnabled());
        QCOMPARE(StyleDecorator::of(p->previous())->fill(), VeltoUI::surface());
        QCOMPARE(StyleDecorator::of(p->next())->fill(), VeltoUI::surface());
        // One tile needs 68, so the strip is centred at (900 − 68) / 2 = 416.
        QCOMPARE(p->filmstrip()->geometry(), QRect(416, 700 - 116, 68, 68));
        QCOMPARE(p->tileViews().size(), 1);
        QVERIFY(!p->tileViews().at(0)->removeControl());

        // The icon and the close button share a vertical middle at y 41: 32 + 9 and 24 + 17.
        QCOMPARE(p->icon()->geometry(), QRect(24, 32, 18, 18));
        QCOMPARE(p->closeButton()->geometry(), QRect(900 - 58, 24, 34, 34));
        // The side buttons are centred on the picture area, not on the window. The area starts at
        // 62 and is 700 − 178 = 522 high, so its middle is 323 and a 38-high button starts at 304.
        QCOMPARE(p->previous()->geometry(), frame(34, 62 + (700 - 178) / 2.0 - 19, 38, 38));
        QCOMPARE(p->next()->geometry(), frame(900 - 72, 62 + (700 - 178) / 2.0 - 19, 38, 38));
        QCOMPARE(p->help()->geometry(), QRect(0, 700 - 48, 900, 28));
    }

    // Buttons and arrow keys step without wrapping; other keys go on to the host.
    void stepping()
    {
        Fixture f(items(3), 1);
        QVERIFY(f.show());
        ChatPreview *p = f.view;
        QVERIFY(p->previous()->isEnabled() && p->next()->isEnabled());
        QCOMPARE(StyleDecorator::of(p->next())->fill(), VeltoUI::tint());

        QTest::keyClick(p, Qt::Key_Right);
        QCOMPARE(p->index(), 2);
        QCOMPARE(p->count()->text(), u"3 / 3"_s);
        QCOMPARE(p->name()->text(), u"图 3.png"_s);
        QVERIFY(!p->next()->isEnabled());
        QCOMPARE(StyleDecorator::of(p->next())->fill(), VeltoUI::surface());
        // Already at the last index, so this press must neither move to 3 nor wrap round to 0.
        QTest::keyClick(p, Qt::Key_Right);
        QCOMPARE(p->index(), 2);

        QTest::mouseClick(p->previous(), Qt::LeftButton);
        QTest::mouseClick(p->previous(), Qt::LeftButton);
        QCOMPARE(p->index(), 0);
        QVERIFY(!p->previous()->isEnabled());
        QTest::keyClick(p, Qt::Key_Left);
        QCOMPARE(p->index(), 0);
        QTest::mouseClick(p->next(), Qt::LeftButton);
        QCOMPARE(p->index(), 1);
        // 31 is 30 + 1, so the decoded picture followed the index and not just the labels.
        QCOMPARE(p->photo()->picture().width(), 31);

        // Includes the presses at both ends that changed nothing: the viewer still consumes an
        // arrow key it cannot act on.
        QVERIFY(f.host.keys.isEmpty());
        QTest::keyClick(p, Qt::Key_A);
        QCOMPARE(f.host.keys, QList<int>({Qt::Key_A}));
        QVERIFY(f.preview);
    }

    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << u"escape"_s;
        QTest::newRow("close button") << u"button"_s;
        QTest::newRow("background") << u"background"_s;
        QTest::newRow("picture") << u"picture"_s;
    }

    // Closing may delete the viewer at once or detach it and delete it later. Both are accepted,
    // as long as it has left the host immediately and is gone once deferred deletions have run.
    void closing()
    {
        QFETCH(QString, how);
        Fixture f(items(2), 0);
        QVERIFY(f.show());
        ChatPreview *p = f.view;
        // The background and picture clicks go to the window, so Qt itself picks the widget under
        // the point. The viewer fills the host from (0, 0), so its coordinates serve as window
        // coordinates; (450, 20) lies above the picture area, which starts at 62.
        if (how == "escape"_L1)
            QTest::keyClick(p, Qt::Key_Escape);
        else if (how == "button"_L1)
            QTest::mouseClick(p->closeButton(), Qt::LeftButton);
        else if (how == "background"_L1)
            QTest::mouseClick(f.host.windowHandle(), Qt::LeftButton, {}, QPoint(450, 20));
        else
            QTest::mouseClick(f.host.windowHandle(), Qt::LeftButton, {}, p->photo()->geometry().center());
        // The null check must come first, since f.view may already point to a deleted object.
        QVERIFY(f.preview.isNull() || f.view->parent() == nullptr);
        // deleteLater() waits for an event loop to take over, and the test body runs outside one,
        // so the pending deletions are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(f.preview.isNull());
        QVERIFY(f.host.findChildren<ChatPreview *>().isEmpty());
    }

    // A press on a filmstrip tile selects it and keeps the viewer open.
    void tileSelects()
    {
        Fixture f(items(4), 0);
        QVERIFY(f.show());
        ChatImageTile *tile = f.view->tileViews().at(2);
        // Only a press, with no release: selection must not wait for the full click.
        QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(30, 30));
        QVERIFY(f.preview);
        QCOMPARE(f.view->index(), 2);
        f.view->layoutNow();
        // Tiles repeat every 70, a 68 cell plus a gap of 2, so index 2 starts at 140. The tile
        // sits 4 inside its ring on each side, leaving 60.
        QCOMPARE(f.view->around()->geometry(), QRect(140, 0, 68, 68));
        QCOMPARE(tile->geometry(), QRect(144, 4, 60, 60));

        // A real click on a tile leaves the arrow keys with the viewer.
        QTest::mouseClick(f.host.windowHandle(), Qt::LeftButton, {},
                          f.view->tileViews().at(1)->mapTo(&f.host, QPoint(30, 30)));
        QCOMPARE(f.view->index(), 1);
        QVERIFY(f.view->hasFocus());
        // Sent to the window rather than to the viewer, so it reaches whichever widget holds the
        // focus.
        QTest::keyClick(f.host.windowHandle(), Qt::Key_Right);
        QCOMPARE(f.view->index(), 2);
    }

    void pictureSize_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSizeF>("shown");
        // Area 720 × 522 at (90, 62) in a 900 × 700 viewer.
        QTest::newRow("small, own size") << QSize(120, 80) << QSizeF(120, 80);
        // The smaller ratio wins: 720 / 1600 = 0.45 against 522 / 900 = 0.58, giving 720 × 405.
        QTest::newRow("wide, scaled down") << QSize(1600, 900) << QSizeF(720, 405);
        // Here the height limits: 522 / 1044 = 0.5, giving 200 × 522.
        QTest::newRow("tall, scaled down") << QSize(400, 1044) << QSizeF(200, 522);
        // An invalid QSize marks the row whose bytes are no image; the viewer still reserves a
        // frame of fixed size for it.
        QTest::newRow("undecodable") << QSize() << QSizeF(672, 448);
    }

    void pictureSize()
    {
        QFETCH(QSize, picture);
        QFETCH(QSizeF, shown);
        // The undecodable case starts from a good attachment and swaps only the bytes, so the
        // other fields stay plausible.
        MessageAttachment a = picture.isValid() ? item(picture.width(), picture.height()) : item(1, 1);
        if (!picture.isValid())
            a.data = "not a picture";
        Fixture f({a}, 0);
        const QPointF centre(90 + 720 / 2.0, 62 + 522 / 2.0);
        QCOMPARE(f.view->photo()->geometry(),
                 frame(centre.x() - shown.width() / 2, centre.y() - shown.height() / 2, shown.width(), shown.height()));
        QCOMPARE(f.view->photo()->picture().isNull(), !picture.isValid());
    }

    // The picture view fits its picture proportionally, up or down, centred.
    void pictureViewFits()
    {
        ChatPictureView view;
        view.resize(200, 100);
        view.setPicture(TestPictures::filled(50, 50, Qt::red));
        const QImage shot = TestPictures::rendered(view, QImage::Format_ARGB32);
        QCOMPARE(shot.pixelColor(100, 50), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(51, 1), QColor(Qt::red));
        QCOMPARE(qAlpha(shot.pixel(48, 50)), 0);
        QCOMPARE(qAlpha(shot.pixel(152, 50)), 0);
        QVERIFY(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    // Twenty pictures at 900 wide: an 852-wide strip that scrolls the ring into view.
    void filmstripScrolls()
    {
        Fixture f(items(20), 0);
        QVERIFY(f.show());
        ChatPreview *p = f.view;
        QCOMPARE(p->filmstrip()->geometry(), QRect(24, 700 - 116, 852, 68));
        // Twenty tiles at a pitch of 70, without the gap after the last one: 1398, wider than the
        // 852 strip, so it has to scroll.
        QCOMPARE(p->tiles()->size(), QSize(20 * 70 - 2, 68));
        QScrollBar *bar = p->filmstrip()->horizontalScrollBar();
        QCOMPARE(bar->value(), 0);

        // From index 11, the eight Right presses below end exactly on 19, the last picture.
        QTest::mousePress(p->tileViews().at(11), Qt::LeftButton, {}, QPoint(30, 30));
        p->layoutNow();
        QTest::keyClick(p, Qt::Key_End); // not a viewer key: no effect on the index
        for (int i = 0; i < 8; ++i)
            QTest::keyClick(p, Qt::Key_Right);
        p->layoutNow();
        QCOMPARE(p->index(), 19);
        const QRect ring = p->around()->geometry();
        QCOMPARE(ring, QRect(19 * 70, 0, 68, 68));
        QVERIFY(bar->value() > 0);
        QVERIFY(ring.left() >= bar->value());
        // QRect::right() is the last pixel inside, 1330 + 67 = 1397 here, hence the strict
        // comparison.
        QVERIFY(ring.right() < bar->value() + p->filmstrip()->viewport()->width());

        QTest::mousePress(p->tileViews().at(0), Qt::LeftButton, {}, QPoint(30, 30));
        // The tile is off screen, but a press on it still selects.
        p->layoutNow();
        QCOMPARE(p->index(), 0);
        QCOMPARE(bar->value(), 0);
    }

    // Opened on a far picture, the strip shows the ring once it is on screen.
    void openedOnAFarPicture()
    {
        // Built without Fixture, because that calls layoutNow(); here the viewer has to lay out
        // and scroll by itself after being shown.
        Host host;
        host.resize(900, 700);
        auto *view = new ChatPreview(items(20), 18, &host);
        view->setGeometry(host.rect());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QScrollBar *bar = view->filmstrip()->horizontalScrollBar();
        // The scrolling may come some event loop turns after exposure, so this polls. The ring
        // starts at 18 × 70 = 1260, beyond the 852 strip.
        QTRY_VERIFY(bar->value() > 0);
        const QRect ring = view->around()->geometry();
        QVERIFY(ring.left() >= bar->value());
        QVERIFY(ring.right() < bar->value() + view->filmstrip()->viewport()->width());
    }

    // A long name is cut at W − 180; the count follows 12 to the right.
    void longName()
    {
        const QString name = QString(200, u'长') + u".png"_s;
        Fixture f({item(10, 10, name)}, 0);
        ChatPreview *p = f.view;
        // The text limit of 720 plus 6 gives 726. The name starts at 54, so the count begins at 54
        // + 726 + 12 = 792, which is w + 66.
        const qreal w = 900 - 180 + 6;
        QCOMPARE(p->name()->geometry(), frame(54, 28, w, 26));
        QCOMPARE(p->count()->geometry(), frame(w + 66, 29, 72, 23));
        QVERIFY(p->name()->isElided());

        Fixture shortName({item(10, 10, u"a.png"_s)}, 0);
        // Measured with the label's own font, so the expectation holds whatever font the machine
        // supplies.
        const qreal natural = QFontMetricsF(shortName.view->name()->font()).horizontalAdvance(u"a.png"_s) + 6;
        QCOMPARE(shortName.view->count()->geometry(), frame(natural + 66, 29, 72, 23));
    }

    void windowButtons_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("dismissed") << u"dismiss"_s;
        QTest::newRow("deleted by its owner") << u"delete"_s;
        QTest::newRow("moved out of the window") << u"reparent"_s;
    }

    // While shown, the window's close, minimise and zoom buttons are hidden; afterwards each gets
    // back exactly the hidden state it had.
    void windowButtons()
    {
        QFETCH(QString, how);
        MainWindow window(std::make_shared<VeltoStore>(true, std::make_shared<UnusedModelStreaming>()), true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QList<QWidget *> buttons{window.root()->windowButton(WindowButton::Close),
                                       window.root()->windowButton(WindowButton::Minimize),
                                       window.root()->windowButton(WindowButton::Zoom)};
        for (QWidget *button : buttons)
            QVERIFY(button && !button->isHidden());
        // One button is hidden beforehand, so simply showing all three at the end would fail the
        // test.
        buttons.at(1)->hide();

        auto *view = new ChatPreview(items(2), 0, window.root());
        QPointer<ChatPreview> preview = view;
        view->setGeometry(window.root()->rect());
        view->show();
        for (QWidget *button : buttons)
            QVERIFY(button->isHidden());
        QVERIFY(window.windowButtonsHidden());

        QWidget elsewhere;
        if (how == "dismiss"_L1)
            view->dismiss();
        else if (how == "delete"_L1)
            delete view;
        else
            view->setParent(&elsewhere);
        // Checked before deferred deletions run: the buttons must come back when the viewer leaves
        // the window, not when it is destroyed.
        QVERIFY(!buttons.at(0)->isHidden());
        QVERIFY(buttons.at(1)->isHidden());
        QVERIFY(!buttons.at(2)->isHidden());
        QVERIFY(!window.windowButtonsHidden());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Does nothing if the viewer is already gone. In the reparented case it deletes the viewer
        // while its new parent still exists, and the checks after it make sure that destruction
        // does not restore the buttons a second time.
        delete preview.data();
        QVERIFY(!buttons.at(0)->isHidden());
        QVERIFY(buttons.at(1)->isHidden());
    }

    // Buttons the window had hidden before stay hidden, and the window still says so.
    void windowButtonsHiddenBefore()
    {
        MainWindow window(std::make_shared<VeltoStore>(true, std::make_shared<UnusedModelStreaming>()), true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setWindowButtonsHidden(true);
        auto *view = new ChatPreview(items(1), 0, window.root());
        view->show();
        view->dismiss();
        QVERIFY(window.windowButtonsHidden());
        for (const auto kind : {WindowButton::Close, WindowButton::Minimize, WindowButton::Zoom})
            QVERIFY(window.root()->windowButton(kind)->isHidden());
        // Deletes the dismissed viewer while the window is still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Outside the main window there are no title buttons to hide.
    void noWindowButtons()
    {
        Fixture f(items(1), 0);
        QVERIFY(f.show());
        // Showing and dismissing must both work when the host is a plain widget and not a
        // MainWindow.
        f.view->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(f.preview.isNull());
    }
};

// Creates the QApplication that widgets require. The moc include below is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestChatPreview)
#include "test_chat_preview.moc"
