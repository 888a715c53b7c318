#pragma once

#include "ui/Rounding.h"

#include <QList>
#include <QRect>
#include <QRectF>
#include <QSizeF>

// The frame arithmetic of the conversations screen, as pure functions of the sizes it depends
// on. Frames are in the coordinates of the view that holds them; those returned as QRect are
// rounded outward to whole pixels, the QRectF ones (hairlines and document sizes) are exact.
namespace ChatLayout {

// (x, y, w, h) with negative sizes taken as 0, rounded outward.
inline QRect integral(qreal x, qreal y, qreal w, qreal h) { return Rounding::outward(x, y, w, h); }

// The columns of a screen of the given width.
struct Columns
{
    qreal list = 0;      // L: list pane width, 0 while collapsed
    qreal detailX = 0;   // where the detail pane starts
    qreal detail = 0;    // D: detail pane width (after rounding its frame)
    qreal column = 0;    // T: transcript column width
    qreal columnX = 0;   // X: its left edge in the detail pane
    qreal tabStart = 0;  // B: where the tab bar starts in the detail pane
};
qreal listWidth(qreal width, bool collapsed);
Columns columns(qreal width, bool collapsed);

// The panes and the list pane's children.
struct ListFrames
{
    QRect list;
    QRectF divider;
    QRect detail;
    QRect heading;
    QRect collapse;
    QRect create;
    QRect search;
    QRect filters;
    QRect saved;
    QRect rowScroll;
    QRect emptyRows;
    QRectF rowDocument;
};
ListFrames listFrames(QSizeF bounds, bool collapsed, int rowCount);
// Row i of the row document; rows are 64 high at a pitch of 65.
QRect rowFrame(qreal listWidth, int index);
constexpr int rowPitch = 65;

// The tab bar, in detail pane coordinates.
struct TabFrames
{
    QRect reopen;
    QRect tabScroll;
    qreal tabWidth = 0;
    QRectF tabDocument;
    QRectF tabLine;
};
TabFrames tabFrames(const Columns &columns, int tabCount);
QRect tabFrame(qreal tabWidth, int index);

// The bottom of the detail pane, in detail pane coordinates.
struct DetailFrames
{
    qreal composerTop = 0; // Y
    QRect composer;
    QRect status;
    QRect transcript;
    QRect toEnd;
    QRect chooser;
};
DetailFrames detailFrames(const Columns &columns, qreal height, qreal composerHeight, bool statusShown);

// The chooser's children, in chooser coordinates.
struct ChooserFrames
{
    qreal panelHeight = 0; // P
    qreal birdHeight = 0;  // b
    qreal contentWidth = 0; // S
    QRect bird;
    QRect chooseTitle;
    QRect searchAction;
    QRect choiceScroll;
    QRect emptyChoices;
    QRectF choices;
};
ChooserFrames chooserFrames(qreal detailWidth, qreal chooserHeight, int rowCount);
// Choice row i; rows are 50 high at a pitch of 53.
QRect choiceFrame(qreal contentWidth, int index);
constexpr int choicePitch = 53;

// The transcript's cards, stacked in message order.
struct CardInput
{
    qreal height = 0;
    bool present = true; // messages without a card take no space
};
struct CardPlacement
{
    QList<QRect> frames;   // one per input, empty for an absent card
    qreal end = 0;         // y after the last card (and the assistant's extra room)
    qreal lastTop = 0;     // top of the last card placed, 0 when none
    qreal documentHeight = 0;
};
qreal firstCardTop(bool collapsed, bool dark);
CardPlacement placeCards(const QList<CardInput> &cards, bool lastIsAssistant, qreal top, qreal columnX,
                         qreal column, qreal visibleHeight);

// Where the transcript scrolls to while it follows a streaming answer.
qreal followOffset(qreal lastCardTop, qreal documentHeight, qreal visibleHeight);
// Where the end of the transcript is.
qreal endOffset(qreal documentHeight, qreal visibleHeight);
// Whether the scroll-to-latest button shows.
bool showsToEnd(bool active, bool reading, qreal documentHeight, qreal visibleBottom);

} // namespace ChatLayout
