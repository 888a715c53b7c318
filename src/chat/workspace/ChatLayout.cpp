#include "chat/workspace/ChatLayout.h"

#include <algorithm>
#include <cmath>

namespace ChatLayout {

namespace {

qreal atLeastZero(qreal value) { return std::max(value, qreal(0)); }

} // namespace

qreal listWidth(qreal width, bool collapsed)
{
    if (collapsed)
        return 0;
    // A width of 900 gives 500 * 0.65 = 325; the limits hold the list at 228 in narrow windows and
    // at 350 in wide ones.
    return std::clamp((width - 400) * 0.65, qreal(228), qreal(350));
}

Columns columns(qreal width, bool collapsed)
{
    Columns c;
    c.list = listWidth(width, collapsed);
    c.detailX = c.list + (collapsed ? 0 : 0.5);
    // Takes the rounded width, so the column is centred in the pixels the detail widget really
    // covers.
    c.detail = integral(c.detailX, 0, width - c.detailX, 0).width();
    c.column = atLeastZero(c.detail - 32);
    if (collapsed)
        c.column = std::min(c.column, qreal(792));
    // Centres the column: a collapsed detail of 1000 gives a column of 792 at x 104. The minimum
    // of 16 matters when the detail is narrower than 32 and the column has shrunk to zero.
    c.columnX = std::max((c.detail - c.column) * 0.5, qreal(16));
    c.tabStart = collapsed ? 52 : c.columnX;
    return c;
}

ListFrames listFrames(QSizeF bounds, bool collapsed, int rowCount)
{
    const qreal height = bounds.height();
    const Columns c = columns(bounds.width(), collapsed);
    const qreal L = c.list;
    const qreal I = atLeastZero(L - 40);
    ListFrames f;
    f.list = integral(0, 0, L, height);
    f.divider = QRectF(L, 0, collapsed ? 0 : 0.5, atLeastZero(height));
    f.detail = integral(c.detailX, 0, bounds.width() - c.detailX, height);
    f.heading = integral(20, 11, I - 38, 26);
    f.collapse = integral(L - 48, 8, 28, 30);
    f.create = integral(20, 62, I, 35);
    f.search = integral(20, 108, I - 84, 34);
    f.filters = integral(L - 96, 108, 34, 34);
    f.saved = integral(L - 54, 108, 34, 34);
    f.rowScroll = integral(0, 162, L, height - 162);
    f.emptyRows = integral(12, 185, L - 24, 22);
    f.rowDocument = QRectF(0, 0, L, qreal(std::max(rowCount, 0)) * rowPitch);
    return f;
}

QRect rowFrame(qreal listWidth, int index) { return integral(10, qreal(index) * rowPitch, listWidth - 20, 64); }

TabFrames tabFrames(const Columns &c, int tabCount)
{
    TabFrames f;
    const qreal available = c.detail - c.tabStart - 12;
    f.reopen = integral(14, 9, 29, 29);
    f.tabScroll = integral(c.tabStart, 0, available, 47);
    // Counting at least one tab avoids a division by zero. With 547 available, three tabs get
    // about 182 each; five would get 109, so they stay at 120 and their 600 wide document scrolls.
    f.tabWidth = std::clamp(available / qreal(tabCount < 2 ? 1 : tabCount), qreal(120), qreal(200));
    f.tabDocument = QRectF(0, 0, qreal(std::max(tabCount, 0)) * f.tabWidth, 47);
    f.tabLine = QRectF(0, 47.5, c.detail, 0.5);
    return f;
}

QRect tabFrame(qreal tabWidth, int index) { return integral(qreal(index) * tabWidth, 10, tabWidth - 2, 28); }

DetailFrames detailFrames(const Columns &c, qreal height, qreal composerHeight, bool statusShown)
{
    DetailFrames f;
    const qreal D = c.detail;
    // The status line takes Y - 25 to Y - 5, so when it shows, the transcript's bottom moves from
    // Y - 8 to Y - 33 and the button to the end rises by the same 25.
    const qreal lift = statusShown ? 25 : 0;
    f.composerTop = height - 16 - composerHeight;
    const qreal Y = f.composerTop;
    f.composer = integral(c.columnX, Y, c.column, composerHeight);
    f.status = integral(c.columnX, Y - 25, c.column, 20);
    f.transcript = integral(0, 49, D, Y - 57 - lift);
    f.toEnd = integral((D - 28) * 0.5, Y - 38 - lift, 28, 28);
    f.chooser = integral(0, 50, D, Y - 60);
    return f;
}

ChooserFrames chooserFrames(qreal D, qreal U, int rowCount)
{
    ChooserFrames f;
    const qreal S = std::min(atLeastZero(D - 48), qreal(384));
    const qreal C = (D - S) * 0.5;
    f.contentWidth = S;
    // No rows count as one, which leaves room in the panel for the empty text, and more than four
    // add no height.
    const int shownRows = std::clamp(rowCount, 1, 4);
    f.panelHeight = std::min(qreal(shownRows) * choicePitch + 153, std::max(U - 12, qreal(150)));
    const qreal top = std::max((U - f.panelHeight) * 0.5, qreal(5));
    const qreal b = U > 260 ? 56 : 30;
    f.birdHeight = b;
    f.bird = integral((D - 4 * b / 3) * 0.5, top, 4 * b / 3, b);
    const qreal t = top + b;
    f.chooseTitle = integral(C, t + 16, S, 26);
    f.searchAction = integral(C, t + 58, S, 34);
    const qreal rows = qreal(std::max(rowCount, 0));
    // The smallest of three limits wins: the rows' full height, the room left below the search
    // field less 4, and 212. Without rows it is zero, leaving the place to the empty text.
    const qreal scrollHeight = std::min({rows * choicePitch, atLeastZero(U - (t + 100) - 4), qreal(212)});
    f.choiceScroll = integral(C, t + 100, S, scrollHeight);
    f.emptyChoices = integral(C, t + 105, S, 22);
    f.choices = QRectF(0, 0, S, rows * choicePitch);
    return f;
}

QRect choiceFrame(qreal contentWidth, int index) { return integral(0, qreal(index) * choicePitch, contentWidth, 50); }

qreal firstCardTop(bool collapsed, bool dark) { return collapsed && dark ? 11 : 15; }

CardPlacement placeCards(const QList<CardInput> &cards, bool lastIsAssistant, qreal top, qreal columnX,
                         qreal column, qreal visibleHeight)
{
    CardPlacement p;
    p.frames.reserve(cards.size());
    qreal y = top;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const CardInput &card = cards.at(i);
        if (!card.present) {
            // An absent card still gets an empty frame, so frames and cards keep the same indexes,
            // but it takes no height and leaves lastTop alone.
            p.frames.append(QRect());
            continue;
        }
        p.frames.append(integral(columnX, y, column, card.height));
        p.lastTop = y;
        // Adds the unrounded height, so rounding does not build up down the list. From top 15,
        // heights 40 and 60 give tops 15 and 55 and an end of 115, or 139 when the last card is
        // the assistant's.
        y += card.height;
        if (i == cards.size() - 1 && lastIsAssistant)
            y += 24;
    }
    p.end = y;
    p.documentHeight = std::max(visibleHeight, y + 5);
    return p;
}

qreal endOffset(qreal documentHeight, qreal visibleHeight) { return atLeastZero(documentHeight - visibleHeight); }

qreal followOffset(qreal lastCardTop, qreal documentHeight, qreal visibleHeight)
{
    // Puts the last card 12 below the top edge unless the document ends sooner: for a card at 500
    // and a visible height of 400, a document of 1000 gives 488, one of 800 gives 400.
    return std::min(atLeastZero(lastCardTop - 12), endOffset(documentHeight, visibleHeight));
}

bool showsToEnd(bool active, bool reading, qreal documentHeight, qreal visibleBottom)
{
    if (!active)
        return false;
    if (reading)
        return true;
    // Fewer than 32 pixels left below the visible part count as being at the end.
    return documentHeight - visibleBottom >= 32;
}

} // namespace ChatLayout
