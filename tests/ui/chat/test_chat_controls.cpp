#include "chat/ChatChoiceRow.h"
#include "chat/ChatFade.h"
#include "chat/ChatListRow.h"
#include "chat/ChatMenuCommand.h"
#include "chat/ChatOptionValue.h"
#include "chat/ChatSearchInput.h"
#include "chat/ChatTab.h"
#include "ui/ActionIconView.h"
#include "ui/GlyphView.h"
#include "ui/StyleDecorator.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Shared definition for the tests that need one; the built-in list must hold at least one entry.
const ActionDefinition &action() { return ActionDefinition::builtIns().first(); }

// Builds the smallest conversation a list row needs. With withMessage false the message list stays
// empty, which is what makes the row fall back to its placeholder subtitle.
Conversation conversation(const QString &title, bool saved, bool withMessage)
{
    Conversation c(action(), GenerationOptions(action()));
    c.title = title;
    c.saved = saved;
    if (withMessage) {
        ConversationMessage m;
        m.id = QUuid::createUuid();
        m.text = u"第一条消息"_s;
        c.messages.append(m);
    }
    return c;
}

// Shows a widget as the active top-level window.
bool showActive(QWidget *w)
{
    // show() goes first because it creates the native window that is then activated, and that
    // pressThroughWindow() later gets from windowHandle().
    w->show();
    w->activateWindow();
    // Gives false on a timeout, so callers wrap it in QVERIFY and stop before hover or focus
    // checks that depend on an active window.
    return QTest::qWaitForWindowActive(w);
}

// Sends the enter event directly to `w`, without moving the real pointer. sendEvent() delivers
// synchronously, so a caller can check the hover state on the next line.
void enter(QWidget *w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QEnterEvent event(at, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &event);
}

// Counterpart of enter(). It is also sent with no enter before it, to bring a control to a known
// unhovered state.
void leave(QWidget *w)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
}

// Presses at a point of `w` through its window, so the press goes to whatever lies there.
void pressThroughWindow(QWidget *w, QPoint at)
{
    // The press may release `w`: nothing of it is read afterwards.
    QWindow *window = w->window()->windowHandle();
    // `at` is in the coordinates of `w`, and the window needs its own. For a row placed at (10,
    // 10), the point (186, 40) becomes (196, 50).
    const QPoint point = w->mapTo(w->window(), at);
    QTest::mousePress(window, Qt::LeftButton, {}, point);
    QTest::mouseRelease(window, Qt::LeftButton, {}, point);
}

// geometry() is relative to the parent, so the result is a point in the parent's coordinates. Pass
// that parent, not `w` itself, to pressThroughWindow().
QPoint centre(const QWidget *w) { return w->geometry().center(); }

// Presses `w` the way assistive technology would, with no mouse event and no need for `w` to be
// visible. A failed check returns from this helper only, and the calling test goes on. doAction()
// stays last because the callback may delete `w`.
void accessiblePress(QWidget *w)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Button);
    QAccessibleActionInterface *actions = iface->actionInterface();
    QVERIFY(actions != nullptr);
    if (actions != nullptr)
        actions->doAction(QAccessibleActionInterface::pressAction());
}

} // namespace

// Qt Test runs the private slots as tests, and a slot with the suffix _data supplies the table for
// the test of the same name.
class TestChatControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test, and after each row of a data table, even when a check failed, so the
    // light appearance forced by one test cannot leak into the next.
    void cleanup() { Appearance::force(std::nullopt); }

    void menuCommandRunsItsCallback();
    void rowTexts();
    void rowFrames_data();
    void rowFrames();
    void rowHoverShowsButtons();
    void rowPressesOpenExceptOnButtons();
    void rowReleasedFromItsOwnPress();
    void tabFrames();
    void tabCloseButtonVisibility();
    void tabPresses();
    void tabWithoutDefinitionShowsSymbol();
    void choiceRow();
    void searchInput_data();
    void searchInput();
    void searchInputFocusOnPress();
    void optionValuePopsItsItemUnderTheAnchor();
};

void TestChatControls::menuCommandRunsItsCallback()
{
    int runs = 0;
    ChatMenuCommand command(u"删除 A&B"_s, [&] { ++runs; });
    // Qt reads a single & in an action's text as a mnemonic marker, so it has to be doubled to
    // appear as a literal character.
    QCOMPARE(command.text(), u"删除 A&&B"_s);
    QVERIFY(command.shortcut().isEmpty());
    command.trigger();
    QCOMPARE(runs, 1);
    // trigger() and performCommand() each run the callback exactly once, hence 1 and then 2.
    command.performCommand();
    QCOMPARE(runs, 2);

    // The callback may release the item itself.
    auto *made = new ChatMenuCommand(u"x"_s, {});
    // The lambda captures this guarded pointer by reference. It turns null when the command is
    // destroyed, which is how the last check sees the deletion.
    QPointer<ChatMenuCommand> item = made;
    made->invoke = [&] { delete item.data(); };
    made->trigger();
    QVERIFY(item.isNull());
}

void TestChatControls::rowTexts()
{
    // The title looks like HTML on purpose: label and accessible name must hand it back character
    // for character. With no message in the conversation, the subtitle is the placeholder.
    ChatListRow empty(conversation(u"<img src=/etc/passwd>"_s, false, false), false, u"12:30"_s, {}, {}, {});
    QCOMPARE(empty.subtitle()->text(), u"尚未发送消息"_s);
    QCOMPARE(empty.titleLabel()->text(), u"<img src=/etc/passwd>"_s);
    QCOMPARE(empty.accessibleName(), u"<img src=/etc/passwd>"_s);
    QCOMPARE(empty.trailing()->font().family(), VeltoUI::monoFont(11).family());
    QCOMPARE(empty.trailing()->font().pixelSize(), 11);
    QCOMPARE(empty.titleLabel()->font().pixelSize(), 14);
    QCOMPARE(empty.titleLabel()->font().weight(), QFont::Medium);
    QCOMPARE(empty.saveButton()->toolTip(), u"保存会话"_s);
    QCOMPARE(empty.trashButton()->toolTip(), u"删除会话"_s);

    // The same row for a saved conversation with a message: the subtitle is now the message text,
    // and the save button offers to undo the saving.
    ChatListRow withText(conversation(u"标题"_s, true, true), false, u"12:30"_s, {}, {}, {});
    QCOMPARE(withText.subtitle()->text(), u"第一条消息"_s);
    QCOMPARE(withText.saveButton()->toolTip(), u"取消保存"_s);
    QCOMPARE(withText.saveButton()->accessibleName(), u"取消保存"_s);
}

// The saved indicator appears only when a row is both selected and saved, and it costs the
// subtitle 34 points.
void TestChatControls::rowFrames_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("subtitleWidth");
    QTest::addColumn<bool>("indicator");
    // The subtitle gets width - 58 with the indicator (280 - 58 = 222) and width - 24 without it
    // (280 - 24 = 256).
    QTest::newRow("selected saved") << 280 << true << true << u"12:30"_s << 222 << true;
    QTest::newRow("selected unsaved") << 280 << true << false << u"12:30"_s << 256 << false;
    QTest::newRow("saved not selected") << 280 << false << true << u"12:30"_s << 256 << false;
    // The text is long enough for its natural width to exceed a third of the row, so the cap on
    // the date's width takes effect.
    QTest::newRow("long date") << 280 << false << false << u"2026年12月27日 星期日 下午"_s << 256 << false;
    // 40 - 58 is negative, so the subtitle width has to stop at 0.
    QTest::newRow("narrow") << 40 << true << true << u"12:30"_s << 0 << true;
}

void TestChatControls::rowFrames()
{
    QFETCH(int, width);
    QFETCH(bool, selected);
    QFETCH(bool, saved);
    QFETCH(QString, date);
    QFETCH(int, subtitleWidth);
    QFETCH(bool, indicator);

    ChatListRow row(conversation(u"标题"_s, saved, true), selected, date, {}, {}, {});
    row.resize(width, 60);
    // A hidden widget gets no resize event until it is shown, so the layout is run by hand.
    row.layoutNow();
    QCOMPARE(row.showsSavedIndicator(), indicator);
    QCOMPARE(row.subtitle()->geometry(), QRect(12, 34, subtitleWidth, 19));
    QCOMPARE(row.glyph()->geometry(), QRect(12, 10, 16, 18));
    // The indicator, fade and buttons are placed from the right edge and checked whether or not
    // they are showing. At width 40 the fade therefore starts at 40 - 98 = -58.
    QCOMPARE(row.savedIndicator()->geometry(), QRect(width - 33, 35, 15, 15));
    QCOMPARE(row.fade()->geometry(), QRect(width - 98, 30, 38, 27));
    QCOMPARE(row.trashButton()->geometry(), QRect(width - 61, 30, 25, 26));
    QCOMPARE(row.saveButton()->geometry(), QRect(width - 33, 30, 25, 26));

    // The date takes its natural width plus 4, but at most a third of the row. For the long date
    // at width 280, d is 93.33, the date starts at 280 - 93.33 - 12 = 174.67 and it ends at 268.
    const qreal d = std::min(width / 3.0, row.trailing()->sizeHint().width() + 4.0);
    QCOMPARE(row.trailing()->geometry(), ChatFlippedView::integral(width - d - 12, 9, d, 20));
    QCOMPARE(row.titleLabel()->geometry(), ChatFlippedView::integral(36, 8, width - d - 53, 21));
    // Skipped for the 40 point row, where width - d - 53 is negative and leaves no room for a
    // title.
    if (width > 200) {
        // The title always ends about 5 points before the date.
        const int gapToDate = row.trailing()->x() - row.titleLabel()->geometry().right() - 1;
        // Before rounding, the title ends at width - d - 17 and the date starts at width - d - 12,
        // which is 5 apart. Rounding outward can take almost a point from each side, so 3 to 5 is
        // accepted. The long date gives 174 - 170 = 4.
        QVERIFY2(gapToDate >= 3 && gapToDate <= 5, qPrintable(QString::number(gapToDate)));
    }
    // Only the long date passes this test. Its edges 174.67 and 268 round outward to 174 and 268,
    // a width of 94, and qCeil(93.33 + 0.5) is 94 too.
    if (date.size() > 10)
        QCOMPARE(row.trailing()->width(), qCeil(width / 3.0 + 0.5)); // a third of the row, rounded outward
}

void TestChatControls::rowHoverShowsButtons()
{
    // Two rows are stacked without a gap, y 10 to 69 and y 70 to 129, so the pointer can later
    // pass from one straight to the other.
    QWidget window;
    window.resize(300, 140);
    auto *row = new ChatListRow(conversation(u"标题"_s, false, true), false, u"12:30"_s, {}, {}, {}, &window);
    row->setGeometry(10, 10, 280, 60);
    auto *selected = new ChatListRow(conversation(u"选中"_s, false, true), true, u"12:30"_s, {}, {}, {}, &window);
    selected->setGeometry(10, 70, 280, 60);

    // Not in the active window: hover is not taken.
    enter(row);
    QVERIFY(!row->isHovering());

    QVERIFY(showActive(&window));
    QCOMPARE(StyleDecorator::of(row)->fill(), VeltoUI::surface());
    QVERIFY(row->saveButton()->isHidden());
    QVERIFY(row->trashButton()->isHidden());
    QVERIFY(row->fade()->isHidden());

    // The same event that was ignored before the window became active now counts. Buttons and fade
    // appear together, and the fade and save button take the hover fill so that they blend with
    // the row.
    enter(row);
    QVERIFY(row->isHovering());
    QVERIFY(row->saveButton()->isVisible());
    QVERIFY(row->trashButton()->isVisible());
    QVERIFY(row->fade()->isVisible());
    QCOMPARE(StyleDecorator::of(row)->fill(), VeltoUI::paper());
    QCOMPARE(row->fade()->color(), VeltoUI::paper());
    QCOMPARE(StyleDecorator::of(row->saveButton())->fill(), VeltoUI::paper());
    QCOMPARE(StyleDecorator::of(row)->radius(), 13.0);

    leave(row);
    QVERIFY(!row->isHovering());
    QVERIFY(row->saveButton()->isHidden());
    QVERIFY(row->fade()->isHidden());
    QCOMPARE(StyleDecorator::of(row)->fill(), VeltoUI::surface());

    // Selection outranks hover for the fill: the tint stays, while the buttons still appear.
    QCOMPARE(StyleDecorator::of(selected)->fill(), VeltoUI::tint());
    enter(selected);
    QCOMPARE(StyleDecorator::of(selected)->fill(), VeltoUI::tint());
    QVERIFY(selected->saveButton()->isVisible());
    leave(selected);

    // The real pointer: moving onto the row's own button keeps the row hovered; leaving the row ends it.
    QTest::mouseMove(&window, QPoint(20, 20));
    // Events from the real pointer may arrive later than the call, so the check is retried until
    // it holds or times out.
    QTRY_VERIFY(row->isHovering());
    QTest::mouseMove(&window, row->mapTo(&window, centre(row->trashButton())));
    // Moving from a widget onto its own child sends the parent no leave event, so the hover must
    // survive here.
    QVERIFY(row->isHovering());
    // This point has y 100 and so lies in the second row, which must take over the hover.
    QTest::mouseMove(&window, QPoint(150, 100));
    QTRY_VERIFY(!row->isHovering());
    QVERIFY(selected->isHovering());
}

void TestChatControls::rowPressesOpenExceptOnButtons()
{
    QWidget window;
    window.resize(300, 80);
    int opened = 0;
    int saved = 0;
    int removed = 0;
    auto *row = new ChatListRow(
        conversation(u"标题"_s, false, true), false, u"12:30"_s, [&] { ++opened; }, [&] { ++saved; },
        [&] { ++removed; }, &window);
    row->setGeometry(10, 10, 280, 60);
    QVERIFY(showActive(&window));

    pressThroughWindow(row, centre(row->titleLabel()));
    QCOMPARE(opened, 1);
    pressThroughWindow(row, centre(row->subtitle()));
    QCOMPARE(opened, 2);
    pressThroughWindow(row, centre(row->glyph()));
    QCOMPARE(opened, 3);
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, row->mapTo(&window, centre(row->trailing())));
    QVERIFY(opened >= 4);
    const int openedBefore = opened;

    // The pointer over the row shows its buttons; presses on them do not open.
    QTest::mouseMove(row, row->rect().center());
    QVERIFY(row->saveButton()->isVisible());
    pressThroughWindow(row, centre(row->saveButton()));
    pressThroughWindow(row, centre(row->trashButton()));
    QCOMPARE(saved, 1);
    QCOMPARE(removed, 1);
    QCOMPARE(opened, openedBefore);
    // Beside the buttons, the press opens again.
    pressThroughWindow(row, QPoint(row->fade()->x() + 4, 40));
    QCOMPARE(opened, openedBefore + 1);

    accessiblePress(row);
    QCOMPARE(opened, openedBefore + 2);
}

void TestChatControls::rowReleasedFromItsOwnPress()
{
    QWidget window;
    window.resize(300, 80);
    // Declared before the row because the callback captures it by reference. It is filled in after
    // construction and read only when the press happens.
    QPointer<ChatListRow> row;
    int opened = 0;
    auto *made = new ChatListRow(
        conversation(u"标题"_s, false, true), false, u"12:30"_s,
        [&] {
            ++opened;
            delete row.data();
        },
        {}, {}, &window);
    row = made;
    made->setGeometry(10, 10, 280, 60);
    QVERIFY(showActive(&window));
    // The row dies during the press, yet the release is still sent to the window, so both the
    // row's handler and the window have to cope with the row being gone.
    pressThroughWindow(made, centre(made->titleLabel()));
    QCOMPARE(opened, 1);
    QVERIFY(row.isNull());

    // The same through the accessibility press, and through a tab's press.
    made = new ChatListRow(conversation(u"二"_s, false, true), false, u"1"_s, [&] { delete row.data(); }, {}, {}, &window);
    row = made;
    accessiblePress(made);
    QVERIFY(row.isNull());

    QPointer<ChatTab> tab;
    auto *madeTab = new ChatTab(u"标签"_s, u"bubble.left"_s, std::nullopt, true, [&] { delete tab.data(); }, {}, &window);
    tab = madeTab;
    madeTab->setGeometry(0, 0, 160, 30);
    // A child added to a window that is already visible stays hidden until it is shown itself, and
    // a hidden tab would not get the press.
    madeTab->show();
    pressThroughWindow(madeTab, QPoint(40, 15));
    QVERIFY(tab.isNull());

    // Now the close callback does the deleting, so the tab and its close button are both destroyed
    // while the button's press is being handled.
    madeTab = new ChatTab(u"标签"_s, u"bubble.left"_s, std::nullopt, true, {}, [&] { delete tab.data(); }, &window);
    tab = madeTab;
    madeTab->setGeometry(0, 0, 160, 30);
    madeTab->show();
    pressThroughWindow(madeTab, centre(madeTab->closeButton()));
    QVERIFY(tab.isNull());
}

// The title gets what lies between glyph and close button, width - 57, and the parts are centred
// vertically. At 160 by 30 the title spans x 30 to 133 and the button starts at 160 - 26 = 134.
void TestChatControls::tabFrames()
{
    ChatTab tab(u"很长的会话标题"_s, u"bubble.left"_s, action(), false, {}, {});
    tab.resize(160, 30);
    tab.layoutNow();
    QCOMPARE(tab.glyph()->geometry(), QRect(10, 0, 15, 30));
    QCOMPARE(tab.titleLabel()->geometry(), QRect(30, 6, 103, 18));
    QCOMPARE(tab.closeButton()->geometry(), QRect(134, 4, 22, 22));
    QCOMPARE(tab.closeButton()->toolTip(), u"关闭标签页"_s);
    QCOMPARE(tab.accessibleName(), u"很长的会话标题"_s);
    QCOMPARE(StyleDecorator::of(&tab)->radius(), 10.0);
    QCOMPARE(StyleDecorator::of(&tab)->fill(), VeltoUI::Color(Qt::transparent));

    ChatTab selected(u"t"_s, u"bubble.left"_s, action(), true, {}, {});
    // The selected fill is the line colour at 32 percent opacity; only its light variant is
    // compared.
    QColor expected = VeltoUI::line().light;
    expected.setAlphaF(0.32f);
    QCOMPARE(StyleDecorator::of(&selected)->fill().light, expected);
    QVERIFY(qobject_cast<ActionIconView *>(selected.glyph()));
    QCOMPARE(selected.titleLabel()->color(), VeltoUI::ink());

    ChatTab narrow(u"t"_s, u"bubble.left"_s, std::nullopt, false, {}, {});
    narrow.resize(20, 10);
    narrow.layoutNow();
    // 20 - 57 is negative, so the width stops at 0. The y is not clamped: (10 - 18) / 2 = -4 keeps
    // the title centred in a tab lower than itself.
    QCOMPARE(narrow.titleLabel()->geometry(), QRect(30, -4, 0, 18));
}

// An unselected tab shows its close button only while hovered, whereas a selected one shows it all
// the time, even after the pointer leaves.
void TestChatControls::tabCloseButtonVisibility()
{
    QWidget window;
    window.resize(400, 40);
    auto *plain = new ChatTab(u"一"_s, u"bubble.left"_s, std::nullopt, false, {}, {}, &window);
    plain->setGeometry(0, 0, 160, 30);
    auto *selected = new ChatTab(u"二"_s, u"bubble.left"_s, std::nullopt, true, {}, {}, &window);
    selected->setGeometry(170, 0, 160, 30);
    QVERIFY(showActive(&window));

    leave(plain); // the pointer may start anywhere
    QVERIFY(plain->closeButton()->isHidden());
    QVERIFY(selected->closeButton()->isVisible());
    enter(plain);
    QVERIFY(plain->closeButton()->isVisible());
    leave(plain);
    QVERIFY(plain->closeButton()->isHidden());
    enter(selected);
    leave(selected);
    QVERIFY(selected->closeButton()->isVisible());
}

void TestChatControls::tabPresses()
{
    QWidget window;
    window.resize(200, 40);
    int actions = 0;
    int closes = 0;
    auto *tab = new ChatTab(u"一"_s, u"bubble.left"_s, std::nullopt, true, [&] { ++actions; }, [&] { ++closes; }, &window);
    tab->setGeometry(0, 0, 160, 30);
    QVERIFY(showActive(&window));
    pressThroughWindow(tab, centre(tab->titleLabel()));
    pressThroughWindow(tab, centre(tab->glyph()));
    // The button covers y 4 to 25, so y 2 passes just above it although x 150 is within its span.
    pressThroughWindow(tab, QPoint(150, 2)); // beside the close button
    QCOMPARE(actions, 3);
    pressThroughWindow(tab, centre(tab->closeButton()));
    QCOMPARE(closes, 1);
    // Closing must not also count as activating the tab.
    QCOMPARE(actions, 3);
    accessiblePress(tab);
    QCOMPARE(actions, 4);
}

void TestChatControls::tabWithoutDefinitionShowsSymbol()
{
    ChatTab muted(u"t"_s, u"bubble.left"_s, std::nullopt, false, {}, {});
    // Without an action definition the glyph is a plain icon view built from the symbol name, not
    // an ActionIconView.
    QVERIFY(!qobject_cast<ActionIconView *>(muted.glyph()));
    QVERIFY(!muted.glyph()->icon().isNull());
    QCOMPARE(muted.titleLabel()->color(), VeltoUI::muted());

    // The glyph takes the tab's colour: compare the drawn pixels of a selected and a plain tab.
    Appearance::force(Appearance::Light);
    ChatTab ink(u"t"_s, u"bubble.left"_s, std::nullopt, true, {}, {});
    // Neither tab is shown, so both are laid out by hand to give their glyphs a size before they
    // are grabbed.
    for (ChatTab *tab : {&muted, &ink}) {
        tab->resize(160, 30);
        tab->layoutNow();
    }
    // Returns the smallest red + green + blue sum in the drawn glyph. Pixels with alpha of 200 or
    // less are skipped, as faint edges say little about the colour. A glyph with no opaque pixel
    // gives 765, so two blank glyphs fail the strict comparison below.
    auto darkest = [](ChatTab &tab) {
        const QImage image = tab.glyph()->grab().toImage();
        int best = 255 * 3;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qAlpha(p) > 200)
                    best = std::min(best, qRed(p) + qGreen(p) + qBlue(p));
            }
        return best;
    };
    QVERIFY(darkest(ink) < darkest(muted)); // ink is the darker colour in light mode
}

void TestChatControls::choiceRow()
{
    QWidget window;
    window.resize(320, 120);
    int actions = 0;
    auto *row = new ChatChoiceRow(action(), false, [&] { ++actions; }, &window);
    row->setGeometry(0, 0, 300, 52);
    auto *selected = new ChatChoiceRow(action(), true, {}, &window);
    selected->setGeometry(0, 60, 300, 52);
    QVERIFY(showActive(&window));

    QCOMPARE(row->badge()->geometry(), QRect(8, 9, 34, 34));
    // The icon's position is relative to the badge, not the row: (34 - 18) / 2 = 8 centres it
    // there.
    QCOMPARE(row->icon()->geometry(), QRect(8, 8, 18, 18));
    QCOMPARE(row->enterGlyph()->geometry(), QRect(275, 19, 14, 14));
    // The name stops at 54 + 220 = 274, just before the enter glyph at 275. The detail line runs
    // below the glyph and may reach 288.
    QCOMPARE(row->nameLabel()->geometry(), QRect(54, 9, 220, 18));
    QCOMPARE(row->detailLabel()->geometry(), QRect(54, 28, 234, 16));
    QCOMPARE(row->nameLabel()->text(), action().name);
    QCOMPARE(row->detailLabel()->text(), action().summary);
    QCOMPARE(row->accessibleName(), action().name);

    leave(row); // the pointer may start anywhere
    QVERIFY(row->enterGlyph()->isHidden());
    QVERIFY(selected->enterGlyph()->isVisible());
    QCOMPARE(StyleDecorator::of(row->badge())->fill(), VeltoUI::paper());
    QCOMPARE(StyleDecorator::of(selected->badge())->fill(), VeltoUI::tint());
    QCOMPARE(StyleDecorator::of(row)->fill(), VeltoUI::Color(Qt::transparent));
    QCOMPARE(StyleDecorator::of(selected)->fill(), VeltoUI::tint());

    enter(row);
    QCOMPARE(StyleDecorator::of(row)->fill(), VeltoUI::tint());
    QCOMPARE(StyleDecorator::of(row)->radius(), 11.0);
    leave(row);
    QCOMPARE(StyleDecorator::of(row)->fill(), VeltoUI::Color(Qt::transparent));
    // Leaving a selected row must bring back the tint, not the transparent fill of a plain row.
    enter(selected);
    leave(selected);
    QCOMPARE(StyleDecorator::of(selected)->fill(), VeltoUI::tint());

    // The icon sits inside the badge, so its centre is mapped through global coordinates to reach
    // row coordinates whatever the nesting. Four parts with one press each give the 4 actions
    // expected below.
    for (QWidget *part : {row->badge(), static_cast<QWidget *>(row->icon()), static_cast<QWidget *>(row->nameLabel()),
                          static_cast<QWidget *>(row->detailLabel())})
        pressThroughWindow(row, row->mapFromGlobal(part->mapToGlobal(part->rect().center())));
    QCOMPARE(actions, 4);
    accessiblePress(row);
    QCOMPARE(actions, 5);
}

// The text field gets width - 40: 220 gives 180, 40 gives exactly 0, and 30 would be negative and
// is held at 0.
void TestChatControls::searchInput_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("inputWidth");
    QTest::newRow("wide") << QSize(220, 34) << 180;
    QTest::newRow("just 40") << QSize(40, 34) << 0;
    QTest::newRow("narrow") << QSize(30, 34) << 0;
}

void TestChatControls::searchInput()
{
    QFETCH(QSize, size);
    QFETCH(int, inputWidth);
    ChatSearchInput search(u"搜索会话"_s);
    search.resize(size);
    search.layoutNow();
    // The height depends on platform and font, so it is read from the field itself instead of
    // being written as a number.
    const int h = search.input()->sizeHint().height();
    // For a height of 34 the top is (34 - 15) / 2 = 9.5, so the expected rectangle goes through
    // integral() to settle the half point.
    QCOMPARE(search.glyph()->geometry(), ChatFlippedView::integral(10, (size.height() - 15) / 2.0, 15, 15));
    QCOMPARE(search.input()->geometry(), ChatFlippedView::integral(31, (size.height() - h) / 2.0, inputWidth, h));
    QCOMPARE(search.input()->placeholderText(), u"搜索会话"_s);
    QCOMPARE(search.input()->accessibleName(), u"搜索会话"_s);
    QVERIFY(!search.input()->hasFrame());
    QCOMPARE(search.input()->font().pixelSize(), 13);
    QCOMPARE(StyleDecorator::of(&search)->radius(), 11.0);
    QCOMPARE(StyleDecorator::of(&search)->border(), std::optional<VeltoUI::Color>(VeltoUI::line()));
}

void TestChatControls::searchInputFocusOnPress()
{
    QWidget window;
    window.resize(260, 60);
    auto *other = new QLineEdit(&window);
    other->setGeometry(0, 40, 100, 20);
    auto *search = new ChatSearchInput(u"搜索"_s, &window);
    search->setGeometry(0, 0, 220, 34);
    QVERIFY(showActive(&window));
    // Focus is put elsewhere first, so that the last check can only pass if the press on the glyph
    // moved it into the text field.
    other->setFocus();
    QVERIFY(other->hasFocus());
    pressThroughWindow(search, centre(search->glyph()));
    QVERIFY(search->input()->hasFocus());
}

void TestChatControls::optionValuePopsItsItemUnderTheAnchor()
{
    QWidget window;
    window.resize(400, 500);
    // Created without a parent: the option value takes the menu over, as the parent check below
    // confirms, so the test does not delete it.
    auto *menu = new QMenu;
    menu->addAction(u"快速"_s);
    menu->addAction(u"均衡"_s);
    // The menu text carries a doubled & while the value shows a single one, so finding the current
    // item has to allow for the escaping.
    QAction *deep = menu->addAction(u"深度 & 慢"_s.replace(u"&"_s, u"&&"_s));
    auto *value = new ChatOptionValue(u"深度 & 慢"_s, menu, &window);
    value->setGeometry(200, 300, 120, 22);
    QCOMPARE(menu->parent(), value);
    QCOMPARE(value->font().pixelSize(), 12);
    QCOMPARE(value->font().weight(), QFont::Medium);
    QVERIFY(showActive(&window));

    QCOMPARE(value->currentItem(), deep);
    const QPoint anchor = value->mapToGlobal(QPoint(100, 0));
    QCOMPARE(value->menuAnchor(), QPoint(100, 0));
    // The click is at x 60, away from the anchor at x 100, so the menu's place cannot come from
    // where the click landed.
    QTest::mouseClick(value, Qt::LeftButton, {}, QPoint(60, 11));
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->activeAction(), deep);
    // The menu is shifted up so that the current item, not the menu's own top, lines up with the
    // anchor. If that item began 50 below the menu's top, the menu would open 50 above the anchor.
    QCOMPARE(menu->pos().y() + menu->actionGeometry(deep).top(), anchor.y());
    // An open popup takes the mouse and keyboard input, so it is closed before the second menu is
    // tried.
    menu->hide();

    // Without a matching item the menu opens at the anchor itself.
    auto *other = new QMenu;
    other->addAction(u"甲"_s);
    auto *unmatched = new ChatOptionValue(u"乙"_s, other, &window);
    unmatched->setGeometry(200, 200, 120, 22);
    unmatched->show();
    QCOMPARE(unmatched->currentItem(), nullptr);
    unmatched->openMenu();
    QTRY_VERIFY(other->isVisible());
    QCOMPARE(other->pos(), unmatched->mapToGlobal(QPoint(100, 0)));
    other->hide();
}

// QTEST_MAIN supplies main() with an application object and runs the slots. The moc output is
// included after it because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestChatControls)
#include "test_chat_controls.moc"
