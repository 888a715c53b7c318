/*
 * Checks the geometry of the conversations screen as plain arithmetic: sizes go in, frames come
 * out, and no widget is involved. columns() splits the width between list and detail, and its
 * result feeds the tab and detail frames, so a change there moves the expectations of several
 * tests. Measures may be half points; where a frame has whole coordinates, these tests expect it
 * rounded outward, so neighbouring frames can overlap by a point.
 */
#include "chat/workspace/ChatLayout.h"

#include <QTest>

using namespace ChatLayout;

class TestChatLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listWidth_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<qreal>("list");
        QTest::addColumn<int>("listFrameWidth");
        QTest::addColumn<qreal>("dividerWidth");
        QTest::addColumn<int>("detailX");
        // The widths before capping in the first three row names fit 0.65 × width − 260: 770 gives
        // 500.5 − 260 = 240.5. The list is then framed at 241, and the detail starts after the
        // divider at 240.5 + 0.5 = 241.
        QTest::newRow("770 → 240.5, framed 241") << qreal(770) << false << qreal(240.5) << 241 << qreal(0.5) << 241;
        // The detail begins at 350 + 0.5 = 350.5, which rounds outward to 350, so its frame shares
        // a point with the divider.
        QTest::newRow("960 → 364 capped at 350") << qreal(960) << false << qreal(350) << 350 << qreal(0.5) << 350;
        QTest::newRow("700 → 195 raised to 228") << qreal(700) << false << qreal(228) << 228 << qreal(0.5) << 228;
        QTest::newRow("collapsed") << qreal(960) << true << qreal(0) << 0 << qreal(0) << 0;
    }
    void listWidth()
    {
        QFETCH(qreal, width);
        QFETCH(bool, collapsed);
        QFETCH(qreal, list);
        QFETCH(int, listFrameWidth);
        QFETCH(qreal, dividerWidth);
        QFETCH(int, detailX);
        const ListFrames f = listFrames(QSizeF(width, 800), collapsed, 3);
        QCOMPARE(ChatLayout::columns(width, collapsed).list, list);
        QCOMPARE(f.list.width(), listFrameWidth);
        QCOMPARE(f.divider.width(), dividerWidth);
        QCOMPARE(f.divider.left(), list);
        QCOMPARE(f.detail.left(), detailX);
        // QRect::right() is the last column inside the rectangle, so one is added to compare with
        // the window's edge.
        QCOMPARE(f.detail.right() + 1, int(width));
        // The rows' document keeps its full height of 3 × 65 = 195 even when the list is
        // collapsed.
        QCOMPARE(f.rowDocument.height(), qreal(3 * 65));
    }

    void listPaneChildren()
    {
        // L = 350, I = 310.
        const ListFrames f = listFrames(QSizeF(960, 700), false, 2);
        // The inner width runs from 20 to 330. Heading, gap and collapse button fill it exactly:
        // 272 + 10 + 28 = 310.
        QCOMPARE(f.heading, QRect(20, 11, 272, 26));
        QCOMPARE(f.collapse, QRect(302, 8, 28, 30));
        QCOMPARE(f.create, QRect(20, 62, 310, 35));
        // Search field and both buttons fill the same width with gaps of 8: 226 + 8 + 34 + 8 + 34
        // = 310.
        QCOMPARE(f.search, QRect(20, 108, 226, 34));
        QCOMPARE(f.filters, QRect(254, 108, 34, 34));
        QCOMPARE(f.saved, QRect(296, 108, 34, 34));
        // The rows scroll across the whole list width and down to the bottom edge: 162 + 538 =
        // 700.
        QCOMPARE(f.rowScroll, QRect(0, 162, 350, 538));
        QCOMPARE(f.emptyRows, QRect(12, 185, 326, 22));
        QCOMPARE(rowFrame(350, 0), QRect(10, 0, 330, 64));
        // Rows step by 65 but are 64 high, with 10 left free on each side: 3 × 65 = 195 and 350 −
        // 20 = 330.
        QCOMPARE(rowFrame(350, 3), QRect(10, 195, 330, 64));
        // A short screen gives the row list no height rather than a negative one.
        QCOMPARE(listFrames(QSizeF(960, 100), false, 0).rowScroll.height(), 0);
    }

    void columns_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<qreal>("detail");
        QTest::addColumn<qreal>("column");
        QTest::addColumn<qreal>("columnX");
        QTest::addColumn<qreal>("tabStart");
        // Shown: D = W − 350.5 rounded out, T = D − 32, X = 16.
        QTest::newRow("shown 1200") << qreal(1200) << false << qreal(850) << qreal(818) << qreal(16) << qreal(16);
        // While the list is shown the column has no upper limit: 2018 is far beyond the 792 that
        // applies when it is collapsed.
        QTest::newRow("shown 2400") << qreal(2400) << false << qreal(2050) << qreal(2018) << qreal(16) << qreal(16);
        // Here the list takes 240.5 and not 350, so the detail is 770 − 241 = 529 with nothing to
        // round.
        QTest::newRow("shown 770") << qreal(770) << false << qreal(529) << qreal(497) << qreal(16) << qreal(16);
        // Collapsed: the column is capped at 792 and centred; the tabs start after the reopen button.
        QTest::newRow("collapsed 1000") << qreal(1000) << true << qreal(1000) << qreal(792) << qreal(104)
                                        << qreal(52);
        // 700 − 32 = 668 is under the cap, so centring gives the ordinary margin: (700 − 668) / 2
        // = 16. For 1000 the capped column starts at (1000 − 792) / 2 = 104.
        QTest::newRow("collapsed 700") << qreal(700) << true << qreal(700) << qreal(668) << qreal(16) << qreal(52);
    }
    void columns()
    {
        QFETCH(qreal, width);
        QFETCH(bool, collapsed);
        QFETCH(qreal, detail);
        QFETCH(qreal, column);
        QFETCH(qreal, columnX);
        QFETCH(qreal, tabStart);
        const Columns c = ChatLayout::columns(width, collapsed);
        QCOMPARE(c.detail, detail);
        QCOMPARE(c.column, column);
        QCOMPARE(c.columnX, columnX);
        QCOMPARE(c.tabStart, tabStart);
    }

    void tabs_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<int>("count");
        QTest::addColumn<qreal>("tabWidth");
        QTest::addColumn<QRect>("scroll");
        QTest::addColumn<qreal>("documentWidth");
        // The tab strip runs from the tab start to 12 before the detail's right edge: 850 − 16 −
        // 12 = 822. A tab's share of it is kept between 120 and 200.
        QTest::newRow("one tab, full width capped") << qreal(1200) << false << 1 << qreal(200) << QRect(16, 0, 822, 47)
                                                    << qreal(200);
        // With no tabs the width is worked out as for one, which avoids a division by zero, while
        // the document stays 0 wide.
        QTest::newRow("no tab counts as one") << qreal(1200) << false << 0 << qreal(200) << QRect(16, 0, 822, 47)
                                              << qreal(0);
        // A third of 622 is over 207, so the cap of 200 applies and the strip is not filled.
        QTest::newRow("three share") << qreal(1000) << false << 3 << qreal(200) << QRect(16, 0, 622, 47)
                                     << qreal(600);
        QTest::newRow("four share 622") << qreal(1000) << false << 4 << qreal(155.5) << QRect(16, 0, 622, 47)
                                        << qreal(622);
        // An equal share would be about 41, so the floor of 120 applies and the document, 20 × 120
        // = 2400, is wider than the strip.
        QTest::newRow("twenty at 120, scrolling") << qreal(1200) << false << 20 << qreal(120)
                                                  << QRect(16, 0, 822, 47) << qreal(2400);
        QTest::newRow("collapsed from 52") << qreal(1000) << true << 2 << qreal(200) << QRect(52, 0, 936, 47)
                                           << qreal(400);
    }
    void tabs()
    {
        QFETCH(qreal, width);
        QFETCH(bool, collapsed);
        QFETCH(int, count);
        QFETCH(qreal, tabWidth);
        QFETCH(QRect, scroll);
        QFETCH(qreal, documentWidth);
        const TabFrames f = tabFrames(ChatLayout::columns(width, collapsed), count);
        QCOMPARE(f.tabWidth, tabWidth);
        QCOMPARE(f.tabScroll, scroll);
        QCOMPARE(f.tabDocument.width(), documentWidth);
        QCOMPARE(f.reopen, QRect(14, 9, 29, 29));
        QCOMPARE(f.tabLine, QRectF(0, 47.5, ChatLayout::columns(width, collapsed).detail, 0.5));
        // The second tab starts one tab width in and is 2 narrower than its step. At 155.5 it
        // spans 155.5 to 309, which rounds outward to x 155 and width 154.
        QCOMPARE(tabFrame(f.tabWidth, 1), QRectF(f.tabWidth, 10, f.tabWidth - 2, 28).toAlignedRect());
    }

    void composerAndStatus_data()
    {
        QTest::addColumn<bool>("status");
        QTest::addColumn<int>("transcriptHeight");
        QTest::addColumn<int>("toEndY");
        // Both values are measured up from the composer's top at 730. The transcript starts at 49,
        // so 730 − 57 = 673 puts its end at 722.
        QTest::newRow("no status") << false << 730 - 57 << 730 - 38;
        QTest::newRow("status lifts by 25") << true << 730 - 57 - 25 << 730 - 38 - 25;
    }
    void composerAndStatus()
    {
        QFETCH(bool, status);
        QFETCH(int, transcriptHeight);
        QFETCH(int, toEndY);
        const Columns c = ChatLayout::columns(1200, false);
        const DetailFrames f = detailFrames(c, 800, 54, status);
        // 70 is the composer's height of 54 plus a margin of 16 below it.
        QCOMPARE(f.composerTop, qreal(800 - 70));
        QCOMPARE(f.composer, QRect(16, 730, 818, 54));
        // The status line is 20 high and ends 5 above the composer, which makes the 25 by which it
        // lifts the transcript and the button.
        QCOMPARE(f.status, QRect(16, 705, 818, 20));
        QCOMPARE(f.transcript, QRect(0, 49, 850, transcriptHeight));
        // The transcript ends 8 points above the composer, or 33 with the status line.
        QCOMPARE(f.transcript.bottom() + 1, 730 - (status ? 33 : 8));
        // Centred in the detail: (850 − 28) / 2 = 411. The button ends 10 above the composer, or
        // 35 with the status line.
        QCOMPARE(f.toEnd, QRect(411, toEndY, 28, 28));
        // The chooser ends at 720 with or without the status line, so the status flag does not
        // move it.
        QCOMPARE(f.chooser, QRect(0, 50, 850, 670));
    }

    void chooser_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<qreal>("chooserHeight");
        QTest::addColumn<qreal>("panel");
        QTest::addColumn<qreal>("bird");
        QTest::addColumn<int>("birdWidth");
        QTest::addColumn<int>("scrollHeight");
        // An empty list keeps the panel as tall as one choice does, though its scroll area has no
        // height.
        QTest::newRow("empty reserves one row") << 0 << qreal(670) << qreal(206) << qreal(56) << 76 << 0;
        QTest::newRow("one") << 1 << qreal(670) << qreal(206) << qreal(56) << 76 << 53;
        // The panel grows by 53 a row up to four rows: 206 + 3 × 53 = 365. The fifth is reached by
        // scrolling, so the scroll area stays at 4 × 53 = 212.
        QTest::newRow("five: four shown") << 5 << qreal(670) << qreal(365) << qreal(56) << 76 << 212;
        // Two rows would make 206 + 53 = 259 with the large bird. In 260 points the small bird is
        // expected instead, with the panel at 260 − 12 = 248.
        QTest::newRow("short: small bird") << 2 << qreal(260) << qreal(248) << qreal(30) << 40 << 106;
        // The panel is taller than the space it is given, and the choices get no height at all.
        QTest::newRow("tiny: panel floor 150") << 3 << qreal(120) << qreal(150) << qreal(30) << 40 << 0;
    }
    void chooser()
    {
        QFETCH(int, rows);
        QFETCH(qreal, chooserHeight);
        QFETCH(qreal, panel);
        QFETCH(qreal, bird);
        QFETCH(int, birdWidth);
        QFETCH(int, scrollHeight);
        const ChooserFrames f = chooserFrames(850, chooserHeight, rows);
        QCOMPARE(f.panelHeight, panel);
        QCOMPARE(f.birdHeight, bird);
        // Rounded out: a half-point top adds a row.
        QVERIFY(f.bird.height() - int(bird) == 0 || f.bird.height() - int(bird) == 1);
        QCOMPARE(f.bird.width(), birdWidth);
        QCOMPARE(f.contentWidth, qreal(384));
        // The panel is centred but starts no higher than 5. Five rows give (670 − 365) / 2 =
        // 152.5, the half point that rounding has to deal with; the tiny case gives −15 and is
        // raised to 5.
        const qreal top = std::max((chooserHeight - panel) * 0.5, qreal(5));
        const qreal t = top + bird;
        // The contents hang from the bird's lower edge, so a smaller bird moves them all up
        // together. Their left edge is the centred (850 − 384) / 2 = 233.
        QCOMPARE(f.chooseTitle, integral(233, t + 16, 384, 26));
        QCOMPARE(f.searchAction, integral(233, t + 58, 384, 34));
        QCOMPARE(f.emptyChoices, integral(233, t + 105, 384, 22));
        QCOMPARE(f.choiceScroll, integral(233, t + 100, 384, scrollHeight));
        // The document holds every row, also those past the fourth: five rows make 265 inside a
        // scroll area of 212.
        QCOMPARE(f.choices.height(), qreal(rows * 53));
        QCOMPARE(choiceFrame(384, 2), QRect(0, 106, 384, 50));
    }

    void narrowChooserContent()
    {
        // Under 432 points the content keeps 24 points each side.
        const ChooserFrames f = chooserFrames(300, 400, 1);
        // 300 − 2 × 24 = 252. The full 384 fits with both margins from 432 upward.
        QCOMPARE(f.contentWidth, qreal(252));
        QCOMPARE(f.chooseTitle.left(), 24);
    }

    void cards()
    {
        QCOMPARE(firstCardTop(false, false), qreal(15));
        QCOMPARE(firstCardTop(false, true), qreal(15));
        QCOMPARE(firstCardTop(true, false), qreal(15));
        // The top is 11 only when both flags are set; either one alone leaves it at 15.
        QCOMPARE(firstCardTop(true, true), qreal(11));

        const QList<CardInput> input{{100, true}, {40, false}, {50, true}, {80.5, true}};
        const CardPlacement answer = placeCards(input, true, 15, 16, 818, 600);
        QCOMPARE(answer.frames.at(0), QRect(16, 15, 818, 100));
        // An input marked false gets a null frame and takes no space: the next card starts at 15 +
        // 100 = 115, directly after the first.
        QVERIFY(answer.frames.at(1).isNull());
        QCOMPARE(answer.frames.at(2), QRect(16, 115, 818, 50));
        // 165 + 80.5 = 245.5 rounds outward to 246, hence a height of 81. The end below is worked
        // out from the unrounded 80.5.
        QCOMPARE(answer.frames.at(3), QRect(16, 165, 818, 81));
        QCOMPARE(answer.lastTop, qreal(165));
        // The true flag adds 24 after the last card. The same cards with false end at 245.5.
        QCOMPARE(answer.end, qreal(165 + 80.5 + 24));
        // The document is at least as tall as the view, here 600. The question below is taller
        // than its view of 100 and gets its end plus 5: 250.5.
        QCOMPARE(answer.documentHeight, qreal(600));

        const CardPlacement question = placeCards(input, false, 15, 16, 818, 100);
        QCOMPARE(question.end, qreal(245.5));
        QCOMPARE(question.documentHeight, qreal(250.5));

        const CardPlacement none = placeCards({}, false, 15, 16, 818, 300);
        // Without cards there is no last top to report, so it is 0 and the document just fills the
        // view.
        QCOMPARE(none.lastTop, qreal(0));
        QCOMPARE(none.documentHeight, qreal(300));
    }

    void followingAndButton()
    {
        // The answer's top stays 12 below the visible top, or the end shows.
        QCOMPARE(followOffset(1000, 3000, 500), qreal(988));
        QCOMPARE(followOffset(1000, 1200, 500), qreal(700));
        // 5 − 12 would be negative, so the offset stops at 0, as does the end of a document
        // shorter than its view.
        QCOMPARE(followOffset(5, 3000, 500), qreal(0));
        QCOMPARE(endOffset(300, 500), qreal(0));

        // With the first flag off, even a distance of 3000 shows no button. With both on it shows
        // at no distance at all; with only the first, the distance must reach 32, so 1032 − 1000
        // shows it and 31 does not.
        QVERIFY(!showsToEnd(false, true, 3000, 0));
        QVERIFY(showsToEnd(true, true, 500, 500));
        QVERIFY(showsToEnd(true, false, 1032, 1000));
        QVERIFY(!showsToEnd(true, false, 1031, 1000));
    }
};

// Runs without a GUI application, so the layout functions must not come to need widgets, fonts or
// a screen.
QTEST_GUILESS_MAIN(TestChatLayout)
#include "test_chat_layout.moc"
