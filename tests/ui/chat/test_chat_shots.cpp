// Builds a transcript column and a panel of the list controls in both appearances, checks that the
// pieces stack without overlapping, and writes the pictures to $VELTO_SHOT_DIR when it is set.

#include "chat/ChatChoiceRow.h"
#include "chat/ChatListRow.h"
#include "chat/ChatMessageCard.h"
#include "chat/ChatOptionValue.h"
#include "chat/ChatSearchInput.h"
#include "chat/ChatTab.h"
#include "richtext/ChatBodyText.h"
#include "support/ShotPath.h"
#include "support/TestPictures.h"
#include "ui/VeltoButton.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

using namespace Qt::StringLiterals;

namespace {

// Encodes the drawn disc as PNG bytes first, so the cards receive an attachment with image data
// and a file name, not a ready pixmap.
MessageAttachment picture(QColor a, QColor b, QSize size)
{
    return TestPictures::pngAttachment(TestPictures::png(TestPictures::disc(a, b, size)), u"截图.png"_s);
}

// Stacks one user message and one assistant answer in the way a transcript does, without a scroll
// area or a store. The cards are children of this widget and go with it; the callbacks do nothing,
// since the test only looks at geometry.
class Column : public QWidget
{
public:
    explicit Column(int width)
    {
        ConversationMessage user;
        user.id = QUuid::createUuid();
        user.role = MessageRole::user;
        user.text = u"帮我看看这两张截图，总结一下界面上的问题。"_s;
        // The line break inside the quote makes the quote area handle more than one line.
        user.quote = u"设置页的按钮在深色模式下几乎看不清，\n而且间距不统一。"_s;
        user.attachments = {picture(QColor(238, 236, 230), QColor(81, 59, 204), {320, 200}),
                            picture(QColor(30, 30, 34), QColor(240, 180, 60), {200, 200})};

        ConversationMessage answer;
        answer.id = QUuid::createUuid();
        answer.role = MessageRole::assistant;
        // The Markdown mixes a heading, a numbered list, bold text, inline code, a block quote,
        // bullets and a fenced code block, so one picture shows how these different blocks follow
        // each other.
        answer.text = u"## 主要问题\n\n两张截图里有三处需要处理：\n\n1. **对比度不足**：深色模式下按钮文字与背景太接近。\n"
                      u"2. 间距不统一，`padding` 在 8 与 12 之间混用。\n3. 图标大小不一致。\n\n"
                      u"> 建议统一使用 12 点的内边距。\n\n- 先修对比度\n- 再整理间距\n\n```css\n.button { padding: 12px; }\n```"_s;

        auto none = [] {};
        // The two cards differ in the second argument, false for the question and true for the
        // answer; transcript() then expects the answer's toolbar not to be hidden.
        m_cards << new ChatMessageCard(user, false, [](int) {}, none, none, none, none, [](const QString &) {}, none, this)
                << new ChatMessageCard(answer, true, [](int) {}, none, none, none, none, [](const QString &) {}, none, this);
        // Leaves 16 on each side: a column 760 wide gives cards of 728.
        const int inner = width - 32;
        int y = 15;
        for (ChatMessageCard *card : m_cards) {
            // position() lays the card out for the given width and returns the height it needs, so
            // it has to run before the geometry can be set.
            const int h = card->position(inner);
            card->setGeometry(16, y, inner, h);
            y += h + 12;
        }
        // y already includes the gap of 12 after the last card, so 22 rows stay free below it.
        resize(width, y + 10);
    }

    QList<ChatMessageCard *> m_cards;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The colour is resolved at each paint, so the background follows the appearance that is
        // forced at that time.
        QPainter(this).fillRect(rect(), VeltoUI::paper().resolve(this));
    }
};

// A folded long user message and an answer with a whole paragraph selected (lifted, with the quote
// control above it).
class States : public QWidget
{
public:
    States()
    {
        QStringList lines;
        // Twelve separate lines make the message long enough to fold, which states() checks
        // through isFoldable().
        for (int i = 1; i <= 12; ++i)
            lines << u"第 %1 行：一段很长的用户消息，用来看折叠。"_s.arg(i);
        ConversationMessage user;
        user.id = QUuid::createUuid();
        user.role = MessageRole::user;
        user.text = lines.join(u'\n');
        ConversationMessage answer;
        answer.id = QUuid::createUuid();
        answer.role = MessageRole::assistant;
        // Each line break starts a new text block, so the paragraph that selectSecond() picks is
        // block number 1.
        answer.text = u"第一段：先说结论。\n第二段：这一段被整段选中，上方留出引用按钮的位置。\n第三段：其余内容保持原样。"_s;
        auto none = [] {};
        m_folded = new ChatMessageCard(user, false, [](int) {}, none, none, none, none, [](const QString &) {}, none, this);
        // The answer's last callback restacks both cards, because the answer can need a different
        // height once a selection makes room for the quote control.
        m_answer = new ChatMessageCard(answer, false, [](int) {}, none, none, none, none, [](const QString &) {},
                                       [this] { place(); }, this);
        resize(760, 10);
        // place() walks both card pointers, so it can run only after both have been assigned. It
        // also replaces the provisional height of 10.
        place();
    }

    // Selects the second paragraph through the text cursor, as a user's selection would end up,
    // and lets the card react before returning.
    void selectSecond()
    {
        QTextDocument *doc = m_answer->body()->document();
        const QTextBlock second = doc->findBlockByNumber(1);
        QTextCursor c(doc);
        c.setPosition(second.position());
        // A block's length counts its closing separator: a paragraph of 10 characters has length
        // 11. Taking 1 off ends the selection at the last character and keeps it out of the third
        // paragraph.
        c.setPosition(second.position() + second.length() - 1, QTextCursor::KeepAnchor);
        m_answer->body()->setTextCursor(c);
        // Reactions that were queued by the selection run here, so states() can check the quote
        // control straight afterwards.
        QCoreApplication::processEvents();
    }

    // Computes the whole stack again from the top each time, so it can be called repeatedly and
    // the cards neither drift nor overlap when one height changes.
    void place()
    {
        int y = 15;
        for (ChatMessageCard *card : {m_folded, m_answer}) {
            const int h = card->position(728);
            card->setGeometry(16, y, 728, h);
            y += h + 12;
        }
        resize(760, y + 10);
    }

    ChatMessageCard *m_folded;
    ChatMessageCard *m_answer;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), VeltoUI::paper().resolve(this)); }
};

// Places the controls at fixed coordinates in two columns, the list pieces from x = 12 and the
// tabs, choices and option value from x = 312. The pictures therefore change only when a control's
// own drawing does.
class ControlsPanel : public QWidget
{
public:
    ControlsPanel()
    {
        const ActionDefinition &action = ActionDefinition::builtIns().first();
        // Two conversations feed the rows: this one has a title, the saved flag and a message,
        // while the other stays as constructed, so both kinds of row content appear.
        Conversation saved(action, GenerationOptions(action));
        saved.title = u"界面问题汇总"_s;
        saved.saved = true;
        ConversationMessage m;
        m.id = QUuid::createUuid();
        m.text = u"帮我看看这两张截图，总结一下界面上的问题。"_s;
        saved.messages << m;
        Conversation fresh(action, GenerationOptions(action));

        auto *search = new ChatSearchInput(u"搜索会话"_s, this);
        search->setGeometry(12, 12, 280, 34);
        auto *selected = new ChatListRow(saved, true, u"14:05"_s, {}, {}, {}, this);
        selected->setGeometry(12, 56, 280, 60);
        auto *plain = new ChatListRow(fresh, false, u"昨天"_s, {}, {}, {}, this);
        plain->setGeometry(12, 120, 280, 60);
        // Shows the same conversation as the selected row, but unselected; controls() puts it into
        // the hover state, so the two highlights can be compared in one picture.
        m_hovered = new ChatListRow(saved, false, u"2026-12-01"_s, {}, {}, {}, this);
        m_hovered->setGeometry(12, 184, 280, 60);

        auto *tab = new ChatTab(u"界面问题汇总"_s, u"bubble.left"_s, action, true, {}, {}, this);
        tab->setGeometry(312, 12, 180, 30);
        auto *tab2 = new ChatTab(u"新会话"_s, u"bubble.left"_s, std::nullopt, false, {}, {}, this);
        tab2->setGeometry(496, 12, 150, 30);
        auto *choice = new ChatChoiceRow(action, true, {}, this);
        choice->setGeometry(312, 56, 330, 52);
        auto *choice2 = new ChatChoiceRow(ActionDefinition::builtIns().at(1), false, {}, this);
        choice2->setGeometry(312, 112, 330, 52);
        auto *menu = new QMenu;
        menu->addAction(u"均衡"_s);
        auto *value = new ChatOptionValue(u"均衡"_s, menu, this);
        value->setGeometry(312, 176, 120, 22);
        // The lowest row ends at 184 + 60 = 244, which leaves the same margin of 12 as at the top.
        resize(660, 256);
    }

    ChatListRow *m_hovered;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), VeltoUI::surface().resolve(this)); }
};

// Without an output path nothing is grabbed and the test still passes; with one, a picture that
// cannot be written fails the test.
void save(QWidget &w, const QString &name)
{
    if (const std::optional<QString> path = shotPath(name))
        QVERIFY(w.grab().save(*path));
}

} // namespace

class TestChatShots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each data row, so the dark row's appearance does not carry over into the next
    // test function.
    void cleanup() { Appearance::force(std::nullopt); }
    void transcript_data();
    void transcript();
    void controls_data();
    void controls();
    // QTest finds the data by the name of the test plus _data, so sharing the two appearance rows
    // needs a function of this name.
    void states_data() { transcript_data(); }
    void states();
};

void TestChatShots::transcript_data()
{
    // The mode travels as a plain int, and each test casts it back to Appearance::Mode.
    QTest::addColumn<int>("mode");
    QTest::newRow("light") << int(Appearance::Light);
    QTest::newRow("dark") << int(Appearance::Dark);
}

void TestChatShots::transcript()
{
    QFETCH(int, mode);
    // The appearance is forced before the widgets are built, so they are created and first painted
    // in the mode under test.
    Appearance::force(Appearance::Mode(mode));
    Column column(760);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));
    QCOMPARE(column.m_cards.size(), 2);
    const QRect user = column.m_cards.at(0)->geometry();
    const QRect answer = column.m_cards.at(1)->geometry();
    QVERIFY(user.bottom() < answer.top());
    const QRect bubble = column.m_cards.at(0)->bubble()->geometry();
    QVERIFY(bubble.width() >= 320);
    // The user's bubble sits flush right inside its card. QRect::right() is x + width − 1, so in a
    // card 728 wide it must be 727.
    QCOMPARE(bubble.right(), user.width() - 1);
    // isHidden() asks about the widget's own hidden state, so the result does not depend on
    // whether its parents are on screen.
    QVERIFY(!column.m_cards.at(1)->toolbar()->isHidden());
    save(column, mode == Appearance::Light ? u"transcript-light.png"_s : u"transcript-dark.png"_s);
}

void TestChatShots::controls_data() { transcript_data(); }

void TestChatShots::controls()
{
    QFETCH(int, mode);
    Appearance::force(Appearance::Mode(mode));
    ControlsPanel panel;
    panel.show();
    panel.activateWindow();
    // The panel is captured as the active window, so the test waits for activation and not merely
    // for exposure.
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    // The enter event is sent straight to the row, so the hover does not depend on where the real
    // pointer is. sendEvent() returns after it was handled, which allows the check right below.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(panel.m_hovered, &enter);
    QVERIFY(panel.m_hovered->isHovering());
    save(panel, mode == Appearance::Light ? u"controls-light.png"_s : u"controls-dark.png"_s);
}

void TestChatShots::states()
{
    QFETCH(int, mode);
    Appearance::force(Appearance::Mode(mode));
    States states;
    states.show();
    QVERIFY(QTest::qWaitForWindowExposed(&states));
    // The selection is made after the window is exposed, so the card already has its real size
    // when it makes room for the quote control.
    states.selectSecond();
    QVERIFY(states.m_folded->isFoldable());
    QVERIFY(!states.m_answer->quoteButton()->isHidden());
    save(states, mode == Appearance::Light ? u"states-light.png"_s : u"states-dark.png"_s);
}

QTEST_MAIN(TestChatShots)
#include "test_chat_shots.moc"
