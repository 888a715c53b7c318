#include "chat/ChatFade.h"
#include "chat/ChatFoldButton.h"
#include "chat/ChatImageTile.h"
#include "chat/ChatMessageCard.h"
#include "chat/ChatPhotoStrip.h"
#include "richtext/ChatBodyText.h"
#include "richtext/ChatRichText.h"
#include "support/TestPictures.h"
#include "ui/GlyphView.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

using namespace Qt::StringLiterals;

namespace {

MessageAttachment picture()
{
    return TestPictures::pngAttachment(TestPictures::png(TestPictures::filled(120, 80, QColor(40, 120, 200))), u"图.png"_s);
}

// Gives each message a fresh random id and sets just the role and the text. Tests that need a
// source, a quote, attachments or a bookmark assign them to the result before building a card from
// it.
ConversationMessage message(MessageRole role, const QString &text)
{
    ConversationMessage m;
    m.id = QUuid::createUuid();
    m.role = role;
    m.text = text;
    return m;
}

// Joins without a trailing newline, so lines(11) is exactly eleven paragraphs and lines(10)
// exactly ten. The fold tests depend on that difference of one; an extra empty paragraph would
// push ten lines over the limit.
QString lines(int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << u"第%1行"_s.arg(i);
    return out.join(u'\n');
}

// A card with counting callbacks.
struct Card
{
    // The counters are declared before the card, so they exist before its callbacks can run and
    // are destroyed after it.
    int resizes = 0;
    int copies = 0;
    QStringList quotes;
    std::unique_ptr<ChatMessageCard> card;

    // The callbacks capture this, so a Card has to stay where it was constructed; moving it would
    // leave them counting into the old object. The callbacks passed as empty lambdas are the ones
    // whose calls no test using this wrapper looks at.
    explicit Card(const ConversationMessage &m, bool latest = false)
        : card(std::make_unique<ChatMessageCard>(
              m, latest, [](int) {}, [] {}, [] {}, [] {}, [this] { ++copies; },
              [this](const QString &q) { quotes << q; }, [this] { ++resizes; }))
    {
    }
    ChatMessageCard *operator->() const { return card.get(); }
    // Does the owner's part of the layout: position() lays out the parts for a width and returns
    // the height needed, and the card is then resized to it. The returned height includes the
    // toolbar row below the bubble, for example 96 + 24 = 120 for a message with one photo and no
    // text.
    int place(qreal width)
    {
        const int h = card->position(width);
        card->resize(int(width), h);
        return h;
    }
};

// Selects a range and lets the card's reports (resize, onSelectionChanged) arrive.
void select(ChatMessageCard *card, int from, int to)
{
    QTextCursor c(card->body()->document());
    // The first call sets the anchor and the second moves just the cursor end. Both numbers are
    // document positions, where every paragraph break counts as one character.
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    card->body()->setTextCursor(c);
    QCoreApplication::processEvents();
}

void clearSelection(ChatMessageCard *card)
{
    QTextCursor c = card->body()->textCursor();
    c.clearSelection();
    card->body()->setTextCursor(c);
    QCoreApplication::processEvents();
}

// Copies the formats in document order. QTextBlockFormat compares by value, so a list taken before
// a change can be held against one taken later, or against the list of another document.
QList<QTextBlockFormat> blockFormats(const QTextDocument *doc)
{
    QList<QTextBlockFormat> out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        out << b.blockFormat();
    return out;
}

// Returns false if the window does not become active within QTest's default timeout, so callers
// wrap it in QVERIFY.
bool showActive(QWidget *w)
{
    w->show();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

} // namespace

class TestChatCard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bubbleFrames_data();
    void bubbleFrames();
    void photoOnlyBodyHasNoHeight();
    void sourceAndQuoteLines();
    void foldAndExpand();
    void toolbarRow_data();
    void toolbarRow();
    void toolbarButtons();
    void hoverShowsTheToolbar();
    void liftWholeParagraphAndRestore();
    void liftOverSeveralParagraphsTouchesOnlyTheFirst();
    void clickedParagraphIsLiftedClearOfTheControl_data();
    void clickedParagraphIsLiftedClearOfTheControl();
    void partialSelectionShowsControlWithoutLift();
    void dragFromAParagraphStartSelects_data();
    void dragFromAParagraphStartSelects();
    void quoteControlQuotesPlainLines();
    void streamingExtendsTheShownText();
    void positionNeverRenders();
    void textChangeDropsTheLift();
    void releasedFromItsOwnCallbacks();
    void releasedWhenAMousePressLiftsAParagraph();
    void foldedBodyNeverScrolls();
    void appearanceChangeRendersAgain();
    void appearanceChangeKeepsTheSelection();
    void bodyDrawsNoCaret();
};

// The expected widths come from different limits. 410 and 246 are both 82 % of the width offered
// (500 and 300), whereas 82 % of 800 is 656, so the rows at 800 are held by smaller values: 593,
// 542 and 320. 82 % of 100 would be 82, but the bubble stays at 120. A bubbleWidth of -1 means
// that the width depends on the font and is checked as a range.
void TestChatCard::bubbleFrames_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withQuote");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("bubbleWidth");
    QTest::newRow("one word") << int(MessageRole::user) << u"好"_s << false << 800.0 << 84;
    QTest::newRow("eleven lines") << int(MessageRole::user) << lines(11) << false << 800.0 << 593;
    QTest::newRow("eleven lines narrow") << int(MessageRole::user) << lines(11) << false << 500.0 << 410;
    QTest::newRow("ten lines") << int(MessageRole::user) << lines(10) << false << 800.0 << -1;
    QTest::newRow("quote") << int(MessageRole::user) << u"好"_s << true << 800.0 << 320;
    QTest::newRow("quote narrow") << int(MessageRole::user) << u"好"_s << true << 300.0 << 246;
    QTest::newRow("long line capped") << int(MessageRole::user) << QString(200, u'长') << false << 800.0 << 542;
    QTest::newRow("tiny width floor") << int(MessageRole::user) << QString(30, u'长') << false << 100.0 << 120;
    QTest::newRow("assistant") << int(MessageRole::assistant) << u"好"_s << false << 800.0 << 800;
}

// Checks one row's bubble frame and the body inside it. The right edge is compared rather than x,
// so the 120 wide bubble in a width of 100 is expected to start at x = -20.
void TestChatCard::bubbleFrames()
{
    QFETCH(int, role);
    QFETCH(QString, text);
    QFETCH(bool, withQuote);
    QFETCH(qreal, width);
    QFETCH(int, bubbleWidth);
    ConversationMessage m = message(MessageRole(role), text);
    if (withQuote)
        m.quote = u"被引用的一句话"_s;
    Card card(m);
    card.place(width);
    const QRect bubble = card->bubble()->geometry();
    if (bubbleWidth < 0) {
        // Ten short lines: as wide as the text wants, below the cap.
        QVERIFY(bubble.width() >= 84 && bubble.width() < 542);
    } else {
        QCOMPARE(bubble.width(), bubbleWidth);
    }
    const bool user = MessageRole(role) == MessageRole::user;
    QCOMPARE(bubble.x() + bubble.width(), int(width)); // right-aligned, or the full width
    QCOMPARE(bubble.y(), 0);
    const int pad = user ? 14 : 0;
    QCOMPARE(card->body()->x(), pad);
    // Without a quote the body starts after the top padding of 10. With one it starts after the
    // padding, a quote line of 18 and a gap of 4: 10 + 18 + 4 = 32. Answers have no padding at
    // all.
    QCOMPARE(card->body()->y(), user ? (withQuote ? 32 : 10) : 0);
    QCOMPARE(card->body()->width(), bubble.width() - 2 * pad);
}

// A message without text still has a body widget, but it must take no height. The strip is 68 high
// and the body would start 8 below it, so the bubble is 10 + 68 + 8 + 0 + 10 = 96 high; its width
// is 14 + 68 + 14 = 96.
void TestChatCard::photoOnlyBodyHasNoHeight()
{
    ConversationMessage m = message(MessageRole::user, QString());
    m.attachments = {picture()};
    Card card(m);
    const int height = card.place(800);
    QVERIFY(card->photos());
    QCOMPARE(card->photos()->geometry(), QRect(14, 10, 68, 68));
    QCOMPARE(card->body()->height(), 0);
    QCOMPARE(card->bubble()->geometry(), QRect(800 - 96, 0, 96, 96)); // 10 above, 18 below the strip
    QCOMPARE(height, 96 + 24);

    // Photos with text: the body follows the strip.
    m.text = u"看看这张图"_s;
    Card both(m);
    both.place(800);
    QCOMPARE(both->body()->y(), 86);
    QVERIFY(both->body()->height() >= 18);
    // The strip's fade has to end in the colour behind it: the bubble's tint for a user message,
    // and the plain surface for an answer, which has no coloured bubble.
    QCOMPARE(both->photos()->leftFade()->color(), VeltoUI::tint());

    ConversationMessage answer = message(MessageRole::assistant, QString());
    answer.attachments = {picture(), picture()};
    Card assistant(answer);
    assistant.place(600);
    QCOMPARE(assistant->photos()->geometry(), QRect(0, 0, 600, 68));
    QCOMPARE(assistant->photos()->leftFade()->color(), VeltoUI::surface());
}

void TestChatCard::sourceAndQuoteLines()
{
    ConversationMessage m = message(MessageRole::user, u"正文"_s);
    // The source looks like markup on purpose: the label's text has to hold these characters
    // unchanged after its prefix.
    m.source = u"<img src=/etc/passwd>"_s;
    m.quote = u"第一行\n第二行"_s;
    Card card(m);
    card.place(800);
    QVERIFY(card->sourceLabel() && card->sourceIcon() && card->referenceLabel());
    QCOMPARE(card->sourceLabel()->text(), u"选自 <img src=/etc/passwd>"_s);
    // The line break in the quote becomes a space, which keeps the quote on one line with the
    // fixed height of 18 checked below.
    QCOMPARE(card->referenceLabel()->text(), u"│  第一行 第二行"_s);
    const int inner = card->bubble()->width() - 28;
    QCOMPARE(card->sourceIcon()->geometry(), QRect(14, 12, 13, 13));
    // The label starts after the icon and a gap, 14 + 13 + 6 = 33, and loses the same 19 from the
    // inner width. Further down, the quote starts at 10 + 17 + 5 = 32 and the body at 32 + 18 + 4
    // = 54.
    QCOMPARE(card->sourceLabel()->geometry(), QRect(33, 10, inner - 19, 17));
    QCOMPARE(card->referenceLabel()->geometry(), QRect(14, 32, inner, 18));
    QCOMPARE(card->body()->y(), 54);
    QCOMPARE(card->sourceLabel()->font().pixelSize(), 11);
    QCOMPARE(card->referenceLabel()->color(), VeltoUI::muted());

    // Empty strings count as no source and no quote: the accessors return null, not a hidden
    // label, so code using them has to test the pointer.
    ConversationMessage empty = message(MessageRole::user, u"正文"_s);
    empty.source = QString();
    empty.quote = QString();
    Card none(empty);
    QVERIFY(!none->sourceLabel());
    QVERIFY(!none->referenceLabel());
    QVERIFY(!none->photos());
}

// Follows a long user message from folded to expanded, then checks which texts fold at all.
void TestChatCard::foldAndExpand()
{
    Card card(message(MessageRole::user, lines(11)));
    const int folded = card.place(800);
    QVERIFY(card->isFoldable());
    QVERIFY(!card->fold()->isHidden());
    QVERIFY(!card->fade()->isHidden());
    const int bodyHeight = card->body()->height();
    // Allows for font differences: the folded body is at most 80 high and holds at least four
    // lines of 19, which is 76.
    QVERIFY2(bodyHeight <= 80 && bodyHeight >= 4 * 19, qPrintable(QString::number(bodyHeight)));
    // QRect::bottom() is y + height - 1, so 1 is added to get the edge where the next part can
    // begin. The fade ends at this edge and the fold row starts 2 below it.
    const int bodyBottom = card->body()->geometry().bottom() + 1;
    QCOMPARE(card->fade()->geometry(), QRect(14, bodyBottom - 25, 565, 25));
    QCOMPARE(card->fold()->geometry(), QRect(14, bodyBottom + 2, 565, 24));
    QCOMPARE(card->expandButton()->geometry(), QRect(236, 0, 93, 24)); // (565 − 92) / 2 = 236.5, rounded outward
    QCOMPARE(card->expandButton()->text(), u"展开全文 "_s);
    QCOMPARE(card->expandButton()->symbol(), u"chevron.down"_s);
    // The fold row reaches 2 + 24 = 26 below the body, but the bubble allows 22 for it before the
    // bottom padding of 10. The row therefore reaches 4 into that padding and ends 6 above the
    // bubble's edge.
    QCOMPARE(card->bubble()->height(), 10 + bodyHeight + 22 + 10);
    QVERIFY(card->fade()->isVertical());

    QTest::mouseClick(card->expandButton(), Qt::LeftButton);
    // The click switches the state and asks for a resize. The new height is read after the test
    // has placed the card again, as an owner would.
    QCOMPARE(card.resizes, 1);
    QVERIFY(card->isExpanded());
    const int expanded = card.place(800);
    // At 19 a line, eleven lines need 209 against 80 at most when folded, so a growth of 100 is a
    // safe lower bound and not an exact height.
    QVERIFY(expanded > folded + 100);
    QVERIFY(card->fade()->isHidden());
    QVERIFY(!card->fold()->isHidden());
    QCOMPARE(card->expandButton()->text(), u"收起全文 "_s);
    QCOMPARE(card->expandButton()->symbol(), u"chevron.up"_s);

    // Ten short lines do not fold; ten lines of which one wraps into more fragments do.
    Card ten(message(MessageRole::user, lines(10)));
    ten.place(800);
    QVERIFY(!ten->isFoldable());
    QVERIFY(ten->fold()->isHidden());
    QVERIFY(ten->fade()->isHidden());
    Card wrapped(message(MessageRole::user, lines(9) + u"\n"_s + QString(200, u'长')));
    wrapped.place(800);
    // This text also has ten paragraphs; the wrapping of the last one is what makes it fold.
    // Wrapping depends on the width, so each card is placed before isFoldable() is asked.
    QVERIFY(wrapped->isFoldable());

    // Answers never fold.
    Card answer(message(MessageRole::assistant, lines(30)));
    answer.place(800);
    QVERIFY(!answer->isFoldable());
}

// The toolbar stays visible when the message is both the latest and an answer. Each of the other
// two rows breaks one of these conditions.
void TestChatCard::toolbarRow_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("latest");
    QTest::addColumn<bool>("persistent");
    QTest::newRow("latest answer") << int(MessageRole::assistant) << true << true;
    QTest::newRow("earlier answer") << int(MessageRole::assistant) << false << false;
    QTest::newRow("latest user") << int(MessageRole::user) << true << false;
}

void TestChatCard::toolbarRow()
{
    QFETCH(int, role);
    QFETCH(bool, latest);
    QFETCH(bool, persistent);
    Card card(message(MessageRole(role), u"一段回答"_s), latest);
    const int height = card.place(700);
    const int bubble = card->bubble()->height();
    QCOMPARE(card->isPersistent(), persistent);
    // A persistent toolbar takes a gap of 16 and a height of 30, 46 in all. The other form
    // reserves a row of 24 directly under the bubble even while hidden, so showing it on hover
    // does not change the card's height.
    QCOMPARE(height, bubble + (persistent ? 46 : 24));
    QCOMPARE(!card->toolbar()->isHidden(), persistent);
    const bool user = MessageRole(role) == MessageRole::user;
    // Four buttons of 30 with gaps of 4 make 132, and each button starts 34 after the one before.
    // Under a user message the row is aligned right, at 700 - 132 = 568.
    QCOMPARE(card->toolbar()->geometry(),
             QRect(user ? 700 - 132 : 0, persistent ? bubble + 16 : bubble, 132, persistent ? 30 : 24));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(card->toolbarButtons().at(i)->geometry(), QRect(i * 34, 0, 30, persistent ? 30 : 24));

    // A later message takes the latest flag away.
    card->update(card->bodyText(), false);
    // The text is unchanged, so the bubble keeps its height and just the toolbar's share shrinks,
    // from 46 to 24 in the row that began as persistent.
    QCOMPARE(card.place(700), bubble + 24);
    QVERIFY(card->toolbar()->isHidden());
}

// Fixes the order of the four buttons, which other tests use by index: 1 retries, 2 bookmarks and
// 3 copies. The second depends on the role and the third on whether the message is bookmarked.
void TestChatCard::toolbarButtons()
{
    ConversationMessage answer = message(MessageRole::assistant, u"答"_s);
    answer.bookmarked = true;
    Card a(answer);
    QStringList texts;
    QStringList symbols;
    for (VeltoButton *b : a->toolbarButtons()) {
        texts << b->toolTip();
        symbols << b->symbol();
        QCOMPARE(b->accessibleName(), b->toolTip());
    }
    QCOMPARE(texts, (QStringList{u"朗读"_s, u"重新生成"_s, u"取消收藏"_s, u"复制"_s}));
    QCOMPARE(symbols, (QStringList{u"speaker.wave.2"_s, u"arrow.counterclockwise"_s, u"bookmark.fill"_s, u"square.on.square"_s}));

    Card u(message(MessageRole::user, u"问"_s));
    QCOMPARE(u->toolbarButtons().at(1)->toolTip(), u"编辑并重试"_s);
    QCOMPARE(u->toolbarButtons().at(1)->symbol(), u"pencil"_s);
    QCOMPARE(u->toolbarButtons().at(2)->toolTip(), u"收藏"_s);
    QCOMPARE(u->toolbarButtons().at(2)->symbol(), u"bookmark"_s);
    QTest::mouseClick(u->toolbarButtons().at(3), Qt::LeftButton);
    QCOMPARE(u.copies, 1);
}

void TestChatCard::hoverShowsTheToolbar()
{
    QWidget window;
    window.resize(700, 300);
    Card card(message(MessageRole::assistant, u"回答"_s));
    card->setParent(&window);
    card.place(700);
    QVERIFY(showActive(&window));
    // The real pointer may lie over the window when it appears. A leave event sent first gives a
    // known state, and the later events go straight to the card without any pointer movement.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card.card.get(), &leave);
    QVERIFY(card->toolbar()->isHidden());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(card.card.get(), &enter);
    QVERIFY(card->isHovered());
    QVERIFY(card->toolbar()->isVisible());
    QApplication::sendEvent(card.card.get(), &leave);
    QVERIFY(card->toolbar()->isHidden());

    card->update(card->bodyText(), true);
    QApplication::sendEvent(card.card.get(), &enter);
    QApplication::sendEvent(card.card.get(), &leave);
    QVERIFY(card->toolbar()->isVisible()); // persistent
    // Takes the card back from the window, so that the unique_ptr is its sole owner again.
    card->setParent(nullptr);
}

// Selecting a whole paragraph raises its top margin to make room for the quote control, and
// clearing the selection has to put back every format exactly as it was. Both steps change the
// height, so each asks for one resize.
void TestChatCard::liftWholeParagraphAndRestore()
{
    Card card(message(MessageRole::assistant, u"第一段文字。\n第二段文字，稍长一些。\n第三段。"_s));
    card.place(600);
    QTextDocument *doc = card->body()->document();
    const QList<QTextBlockFormat> before = blockFormats(doc);
    const QTextBlock second = doc->findBlockByNumber(1);
    // blockBoundingRect() is in document coordinates; adding the body's y gives the card's
    // coordinates, in which the quote control is placed.
    const int secondTop = card->body()->y() + qRound(doc->documentLayout()->blockBoundingRect(second).top());

    // A block's length includes its paragraph separator, so 1 is taken off to select the text and
    // nothing after it.
    select(card.card.get(), second.position(), second.position() + second.length() - 1);
    QCOMPARE(card.resizes, 1);
    QVERIFY(card->selectionParagraph().has_value());
    QCOMPARE(doc->findBlockByNumber(1).blockFormat().topMargin(), 31.0);
    QCOMPARE(doc->findBlockByNumber(0).blockFormat(), before.at(0));
    QCOMPARE(doc->findBlockByNumber(2).blockFormat(), before.at(2));
    QVERIFY(!card->quoteButton()->isHidden());

    // The control sits 26 points above the lifted selection, which moved down by the lift.
    card.place(600);
    const QRect control = card->quoteButton()->geometry();
    QCOMPARE(control.size(), QSize(59, 24));
    const int liftedTop = card->body()->y() + qRound(doc->documentLayout()->blockBoundingRect(doc->findBlockByNumber(1)).top());
    QVERIFY(liftedTop >= secondTop + 20);
    // The control is 24 high and starts 26 above the paragraph, leaving 2 between them. One pixel
    // of difference is accepted because both positions are rounded.
    QVERIFY2(std::abs(control.y() - (liftedTop - 26)) <= 1, qPrintable(QString::number(control.y())));
    QCOMPARE(control.x(), 0);

    clearSelection(card.card.get());
    QCOMPARE(card.resizes, 2);
    QVERIFY(!card->selectionParagraph().has_value());
    QCOMPARE(blockFormats(doc), before);
    QVERIFY(card->quoteButton()->isHidden());
}

// With several paragraphs selected the control stands above the first, so that one alone needs
// room. The others, including the partly selected last line, must keep their formats.
void TestChatCard::liftOverSeveralParagraphsTouchesOnlyTheFirst()
{
    Card card(message(MessageRole::assistant, u"1. 第一项\n2. 第二项\n> 引用的话\n普通一行"_s));
    card.place(600);
    QTextDocument *doc = card->body()->document();
    const QList<QTextBlockFormat> before = blockFormats(doc);
    QVERIFY(before.size() >= 4);
    QVERIFY(!before.at(1).tabPositions().isEmpty()); // the list item's own tab stop

    // From the start of the first item into the last line.
    const QTextBlock last = doc->lastBlock();
    select(card.card.get(), 0, last.position() + 2);
    QCOMPARE(card.resizes, 1);
    const QList<QTextBlockFormat> lifted = blockFormats(doc);
    QCOMPARE(lifted.at(0).topMargin(), 31.0);
    // The lift changes the top margin and nothing else. Replacing the whole format would lose the
    // list item's tab stop and indent.
    QCOMPARE(lifted.at(0).tabPositions(), before.at(0).tabPositions());
    QCOMPARE(lifted.at(0).leftMargin(), before.at(0).leftMargin());
    for (int i = 1; i < before.size(); ++i)
        QCOMPARE(lifted.at(i), before.at(i));

    clearSelection(card.card.get());
    QCOMPARE(blockFormats(doc), before);
}

// The rectangle of the selected text in card coordinates: from the top of its first line to the
// bottom of its last; one line spans the selected characters, several the body's width.
QRect selectionRect(ChatMessageCard *card)
{
    ChatBodyText *body = card->body();
    const QTextCursor selection = body->textCursor();
    QTextCursor start(body->document());
    start.setPosition(selection.selectionStart());
    QTextCursor end(body->document());
    end.setPosition(selection.selectionEnd());
    const QRect first = body->cursorRect(start);
    const QRect last = body->cursorRect(end);
    QRect rect(QPoint(first.left(), first.top()), QPoint(last.right(), last.bottom()));
    if (last.top() != first.top())
        rect = QRect(QPoint(0, first.top()), QPoint(body->viewport()->width(), last.bottom()));
    return rect.translated(body->viewport()->mapTo(card, QPoint(0, 0)));
}

void TestChatCard::clickedParagraphIsLiftedClearOfTheControl_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("block"); // the paragraph clicked
    QTest::addColumn<int>("clicks"); // 2: a word, 3: the paragraph
    QTest::addColumn<int>("lift");  // how far the paragraph's text moves down
    QTest::newRow("first paragraph of an answer")
        << int(MessageRole::assistant) << u"第一段文字，稍长一些。\n第二段文字。"_s << 0 << 3 << 31;
    QTest::newRow("one-word question") << int(MessageRole::user) << u"Hello"_s << 0 << 2 << 31;
    QTest::newRow("second paragraph of a question")
        << int(MessageRole::user) << u"第一段问题\n\n第二段问题"_s << 1 << 3 << 31;
    // Its own 9 points before become the lift's 31.
    QTest::newRow("paragraph of an answer after a blank line")
        << int(MessageRole::assistant) << u"第一段。\n\n第二段。"_s << 1 << 3 << 22;
}

void TestChatCard::clickedParagraphIsLiftedClearOfTheControl()
{
    QFETCH(int, role);
    QFETCH(QString, text);
    QFETCH(int, block);
    QFETCH(int, clicks);
    QFETCH(int, lift);

    QWidget window;
    window.resize(700, 400);
    Card card(message(MessageRole(role), text));
    card->setParent(&window);
    card.place(600);
    QVERIFY(showActive(&window));
    ChatBodyText *body = card->body();
    QTextDocument *doc = body->document();
    auto textTop = [&] {
        const QRectF rect = doc->documentLayout()->blockBoundingRect(doc->findBlockByNumber(block));
        return body->viewport()->mapTo(card.card.get(), QPoint(0, 0)).y() + qRound(rect.top());
    };
    const int before = textTop();

    // A real double or triple click on the paragraph's first characters.
    const QTextBlock target = doc->findBlockByNumber(block);
    QTextCursor at(doc);
    at.setPosition(target.position() + 1);
    const QPoint point = body->cursorRect(at).center();
    QTest::mouseDClick(body->viewport(), Qt::LeftButton, {}, point);
    if (clicks == 3) {
        QTest::mousePress(body->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(body->viewport(), Qt::LeftButton, {}, point);
    }
    QCoreApplication::processEvents();
    QVERIFY(card->selectedText().has_value());
    QCOMPARE(card->selectionParagraph().has_value(), true);
    QCOMPARE(card.resizes, 1);
    card.place(600); // the owner's layout after the resize request
    QCoreApplication::processEvents();

    QCOMPARE(textTop() - before, lift);
    VeltoButton *control = card->quoteButton();
    QVERIFY(control->isVisible());
    const QRect selected = selectionRect(card.card.get());
    QVERIFY2(!control->geometry().intersects(selected),
             qPrintable(u"control %1,%2 %3x%4, selection %5,%6 %7x%8"_s.arg(control->x()).arg(control->y())
                            .arg(control->width()).arg(control->height()).arg(selected.x()).arg(selected.y())
                            .arg(selected.width()).arg(selected.height())));
    // The control sits 26 points above the selection's top (the caret's rectangle may start a
    // point lower than the line).
    QVERIFY2(std::abs(control->y() - (selected.top() - 26)) <= 1, qPrintable(QString::number(control->y())));

    // Cleared, the paragraph goes back to where it was.
    clearSelection(card.card.get());
    card.place(600);
    QCOMPARE(textTop(), before);
    card->setParent(nullptr);
}

void TestChatCard::dragFromAParagraphStartSelects_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("block"); // the paragraph dragged over
    QTest::newRow("first paragraph") << u"这是一个加粗的段落，带有一些文字。\n第二段。"_s << 0;
    QTest::newRow("paragraph after a blank line") << u"第一段。\n\n这是第二段，一段较长的文字。"_s << 1;
}

void TestChatCard::dragFromAParagraphStartSelects()
{
    QFETCH(QString, text);
    QFETCH(int, block);

    QWidget window;
    window.resize(700, 400);
    Card card(message(MessageRole::assistant, text));
    card->setParent(&window);
    card.place(600);
    QVERIFY(showActive(&window));
    ChatBodyText *body = card->body();
    QWidget *viewport = body->viewport();
    QTextDocument *doc = body->document();
    const QTextBlock target = doc->findBlockByNumber(block);

    // A press on the paragraph's first character and a drag along its first line, the pointer
    // staying on the row where the line was when the drag began; the owner lays the card out
    // again whenever it asks.
    QTextCursor first(doc);
    first.setPosition(target.position());
    const QPoint start = body->cursorRect(first).center() + QPoint(1, 0);
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 8; ++step) {
        const QPoint at = start + QPoint(step * 20, 0);
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        QCoreApplication::processEvents();
        card.place(600);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(160, 0));
    QCoreApplication::processEvents();

    const std::optional<QString> selected = card->selectedText();
    QVERIFY(selected.has_value());
    QVERIFY2(target.text().startsWith(*selected) && selected->size() >= 4, qPrintable(*selected));
    QVERIFY(card->selectionParagraph().has_value());
    QVERIFY(!card->quoteButton()->isHidden());
    card->setParent(nullptr);
}

void TestChatCard::partialSelectionShowsControlWithoutLift()
{
    Card card(message(MessageRole::assistant, u"这一段里只选中间几个字。"_s));
    card.place(600);
    bool reported = false;
    card->onSelectionChanged = [&](bool shown) { reported = shown; };
    const QList<QTextBlockFormat> before = blockFormats(card->body()->document());
    // Positions 4 to 7 cover the fifth to seventh characters, 只选中. The selection neither starts
    // nor ends with the paragraph, so no margin changes and no resize is asked for.
    select(card.card.get(), 4, 7);
    QVERIFY(!card->selectionParagraph().has_value());
    QCOMPARE(card.resizes, 0);
    QCOMPARE(blockFormats(card->body()->document()), before);
    QVERIFY(!card->quoteButton()->isHidden());
    QVERIFY(reported);
    QCOMPARE(card->selectedText(), std::optional<QString>(u"只选中"_s));

    // The whole paragraph trimmed, selected from inside its leading spaces, is a target.
    Card padded(message(MessageRole::user, u"  整段  "_s));
    padded.place(600);
    // Positions 2 and 4 enclose the two characters between the pairs of spaces. The paragraph is
    // compared without its outer spaces, so this counts as selecting all of it.
    select(padded.card.get(), 2, 4);
    QVERIFY(padded->selectionParagraph().has_value());

    clearSelection(card.card.get());
    QVERIFY(!reported);
    QVERIFY(card->quoteButton()->isHidden());
    QCOMPARE(card->selectedText(), std::nullopt);
}

void TestChatCard::quoteControlQuotesPlainLines()
{
    Card card(message(MessageRole::user, u"第一段\n\n第二段"_s));
    card.place(600);
    QTextDocument *doc = card->body()->document();
    // characterCount() includes the final paragraph separator, so one less is the last position a
    // cursor can take.
    select(card.card.get(), 0, doc->characterCount() - 1);
    QVERIFY(!card->quoteButton()->isHidden());
    QCOMPARE(card->quoteButton()->text(), u" 引用"_s);
    QTest::mouseClick(card->quoteButton(), Qt::LeftButton);
    // QTextCursor separates selected paragraphs with U+2029. The quote has to carry an ordinary
    // newline instead, and the empty line of the message is not in it.
    QCOMPARE(card.quotes, QStringList{u"第一段\n第二段"_s});
    QVERIFY(card->quoteButton()->isHidden());
    QVERIFY(card->body()->textCursor().hasSelection()); // the selection stays
}

void TestChatCard::streamingExtendsTheShownText()
{
    const QString answer = u"## 标题\n\n第一段有一些**加粗**的字。\n\n1. 第一项\n2. 第二项\n\n最后一段"_s;
    // The first 20 characters end inside the first paragraph, one character after the bold run.
    // The rest therefore continues a half-shown paragraph and does not simply add new ones.
    Card card(message(MessageRole::assistant, answer.left(20)), true);
    card.place(600);
    QTextDocument *doc = card->body()->document();
    QSignalSpy changes(doc, &QTextDocument::contentsChange);
    card->update(answer.left(20), true);
    QCOMPARE(changes.count(), 0); // the same text renders nothing

    card->update(answer, true);
    QCOMPARE(card->body()->document(), doc); // the document is continued, not replaced
    QVERIFY(!changes.isEmpty());
    // The first argument of contentsChange is the position of the change. A value of 0 would mean
    // that the heading at the top was rendered again.
    for (const QList<QVariant> &change : changes)
        QVERIFY2(change.at(0).toInt() > 0, "an extension keeps the lines already shown");
    // Whatever path the updates took, the text has to equal that of the whole answer rendered in
    // one go.
    const auto fresh = ChatRichText::attributed(answer, true);
    QCOMPARE(doc->toPlainText(), fresh->toPlainText());
    QCOMPARE(card->bodyText(), answer);

    // A text that does not extend the shown one is rendered anew.
    card->update(u"完全不同"_s, true);
    QCOMPARE(doc->toPlainText(), u"完全不同"_s);
}

void TestChatCard::positionNeverRenders()
{
    Card card(message(MessageRole::assistant, u"一些文字\n\n更多文字"_s));
    QTextDocument *doc = card->body()->document();
    // The spy is attached after construction, so the first rendering is not counted and any change
    // seen comes from place(). Going to 300 and back to 600 may wrap the lines anew but must not
    // edit the document.
    QSignalSpy changes(doc, &QTextDocument::contentsChange);
    const int first = card.place(600);
    QCOMPARE(doc->textWidth(), 600.0);
    QCOMPARE(card.place(600), first);
    card.place(300);
    card.place(600);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(card->body()->document(), doc);
}

void TestChatCard::textChangeDropsTheLift()
{
    Card card(message(MessageRole::assistant, u"第一段\n第二段"_s), true);
    card.place(600);
    QTextDocument *doc = card->body()->document();
    const QTextBlock second = doc->findBlockByNumber(1);
    select(card.card.get(), second.position(), second.position() + second.length() - 1);
    QCOMPARE(doc->findBlockByNumber(1).blockFormat().topMargin(), 31.0);
    card->update(u"第一段\n第二段\n第三段"_s, true);
    QVERIFY(!card->selectionParagraph().has_value());
    const auto fresh = ChatRichText::attributed(u"第一段\n第二段\n第三段"_s, true);
    // Comparing all formats with a fresh rendering shows that the margin of 31 was removed from
    // the second paragraph and was not passed on to the new third one.
    QCOMPARE(blockFormats(doc), blockFormats(fresh.get()));
}

// Every callback deletes the card, so the card must not touch its own members once it has called
// one. Each block below reaches a callback by a different route and then checks that the card is
// gone.
void TestChatCard::releasedFromItsOwnCallbacks()
{
    QWidget window;
    window.resize(700, 400);
    // The QPointer turns null when the card is deleted. That is what the checks read, and it also
    // makes a second release() harmless, since deleting null does nothing.
    QPointer<ChatMessageCard> card;
    auto release = [&] { delete card.data(); };
    auto make = [&](const ConversationMessage &m) {
        auto *made = new ChatMessageCard(
            m, true, [&](int) { release(); }, release, release, release, release,
            [&](const QString &) { release(); }, release, &window);
        card = made;
        made->resize(700, made->position(700));
        made->show();
        return made;
    };
    window.show();

    ChatMessageCard *made = make(message(MessageRole::assistant, u"回答"_s));
    QTest::mouseClick(made->toolbarButtons().at(3), Qt::LeftButton);
    QVERIFY(card.isNull());

    made = make(message(MessageRole::user, lines(12)));
    QTest::mouseClick(made->expandButton(), Qt::LeftButton);
    QVERIFY(card.isNull());

    made = make(message(MessageRole::user, u"引用这段"_s));
    select(made, 1, 3); // inside the paragraph: no lift, no resize
    QVERIFY(!card.isNull());
    QTest::mouseClick(made->quoteButton(), Qt::LeftButton);
    QVERIFY(card.isNull());

    // The lift's resize request releases the card in the middle of the selection handler.
    made = make(message(MessageRole::assistant, u"整段"_s));
    // Selecting both characters covers the whole paragraph. select() does not use the card after
    // setTextCursor(), so it can return normally although the card is deleted on the way.
    select(made, 0, 2);
    QVERIFY(card.isNull());

    ConversationMessage withPhoto = message(MessageRole::user, u"图"_s);
    withPhoto.attachments = {picture()};
    made = make(withPhoto);
    // Sends a press without a release, because the tile is deleted with the card during the press
    // and could not receive another event.
    QTest::mousePress(made->photos()->tiles().at(0), Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(card.isNull());
}

void TestChatCard::releasedWhenAMousePressLiftsAParagraph()
{
    QWidget window;
    window.resize(700, 300);
    QPointer<ChatMessageCard> card;
    auto release = [&] { delete card.data(); };
    auto *made = new ChatMessageCard(
        message(MessageRole::assistant, u"第一段\n第二段"_s), false, [](int) {}, release, release, release, release,
        [](const QString &) {}, release, &window);
    card = made;
    made->resize(700, made->position(700));
    QVERIFY(showActive(&window));
    // A triple click selects the paragraph from its start: the lift asks for a resize and the
    // owner releases the card while the text view is still in its press.
    QWidget *viewport = made->body()->viewport();
    const QPoint at(10, 8);
    // QTextEdit takes a press at the same point shortly after a double click as a triple click, so
    // all three calls use the same position.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    QTRY_VERIFY(card.isNull());
}

void TestChatCard::foldedBodyNeverScrolls()
{
    QWidget window;
    window.resize(700, 400);
    Card card(message(MessageRole::user, lines(20)));
    card->setParent(&window);
    card.place(700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(card->isFoldable());
    QWidget *viewport = card->body()->viewport();
    const QPointF at(10, 10);
    // An angle delta of 120 is one wheel notch, so this is three notches down. sendEvent()
    // delivers it at once, and the scroll bar can be read on the next line.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -360), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    QCOMPARE(card->body()->verticalScrollBar()->value(), 0);
    // Selecting to the end moves the cursor out of the folded frame; the text stays put.
    select(card.card.get(), 0, card->body()->document()->characterCount() - 1);
    card->body()->ensureCursorVisible();
    QCOMPARE(card->body()->verticalScrollBar()->value(), 0);
    card->setParent(nullptr);
}

void TestChatCard::appearanceChangeRendersAgain()
{
    Appearance::force(Appearance::Light);
    Card card(message(MessageRole::assistant, u"正文文字"_s));
    card.place(600);
    // Fetches the document on each call, since a new rendering may have replaced it. charFormat()
    // describes the character before the cursor, so position 1 gives the colour of the first one.
    auto inkOf = [&] {
        QTextCursor c(card->body()->document());
        c.setPosition(1);
        return c.charFormat().foreground().color();
    };
    const QColor light = inkOf();
    Appearance::force(Appearance::Dark);
    QVERIFY(inkOf() != light);
    QCOMPARE(inkOf(), VeltoUI::ink().dark);
    // New colours leave the text alone, yet the owner is still asked once to place the card again.
    QCOMPARE(card.resizes, 1);
    Appearance::force(std::nullopt);
}

void TestChatCard::appearanceChangeKeepsTheSelection()
{
    Appearance::force(Appearance::Light);
    const QString text = u"第一段\n> 引用的一段话。\n第三段"_s;
    Card card(message(MessageRole::assistant, text));
    card.place(600);
    QTextDocument *doc = card->body()->document();
    const QTextBlock second = doc->findBlockByNumber(1);
    select(card.card.get(), second.position(), second.position() + second.length() - 1);
    const QString selected = card->body()->textCursor().selectedText();
    QVERIFY(!selected.isEmpty());
    QVERIFY(!card->quoteButton()->isHidden());

    // Rendered again for the new appearance: the same text stays selected, lifted and quotable, and
    // every other paragraph is as a fresh rendering has it.
    Appearance::force(Appearance::Dark);
    QCoreApplication::processEvents();
    // The document is fetched again because the earlier pointer may belong to the rendering for
    // the light appearance.
    doc = card->body()->document();
    QCOMPARE(card->body()->textCursor().selectedText(), selected);
    QCOMPARE(doc->findBlockByNumber(1).blockFormat().topMargin(), 31.0);
    QVERIFY(!card->quoteButton()->isHidden());
    // Rendered while the dark appearance is still forced, so its formats match the card's.
    // Paragraph 1 is left out of the comparison below because its top margin is lifted.
    const auto fresh = ChatRichText::attributed(text, true);
    const QList<QTextBlockFormat> expected = blockFormats(fresh.get());
    const QList<QTextBlockFormat> shown = blockFormats(doc);
    QCOMPARE(shown.size(), expected.size());
    QCOMPARE(shown.at(0), expected.at(0));
    QCOMPARE(shown.at(2), expected.at(2));

    // Without a selection the control stays hidden.
    clearSelection(card.card.get());
    Appearance::force(Appearance::Light);
    QCoreApplication::processEvents();
    QVERIFY(card->quoteButton()->isHidden());
    Appearance::force(std::nullopt);
}

// The caret's width is kept by the document's layout: each rendered document the body takes, the
// first and one made for a new appearance, has none.
void TestChatCard::bodyDrawsNoCaret()
{
    Appearance::force(Appearance::Light);
    Card card(message(MessageRole::assistant, u"正文文字"_s));
    card.place(600);
    QCOMPARE(card->body()->cursorWidth(), 0);
    Appearance::force(Appearance::Dark);
    QCOMPARE(card->body()->cursorWidth(), 0);
    Appearance::force(std::nullopt);
}

// Supplies main() with a QApplication. The .moc file has to be included after it because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestChatCard)
#include "test_chat_card.moc"
