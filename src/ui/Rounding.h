#pragma once

#include <QRect>
#include <QRectF>

// How hand-laid frames become whole pixels.
namespace Rounding {

// (x, y, width, height) rounded outward: the left and top edges down, the right and bottom edges
// up, so that the result covers the exact frame; negative sizes count as 0.
QRect outward(qreal x, qreal y, qreal width, qreal height);
inline QRect outward(const QRectF &frame) { return outward(frame.x(), frame.y(), frame.width(), frame.height()); }

} // namespace Rounding
