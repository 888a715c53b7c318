#include "ui/Rounding.h"

namespace Rounding {

QRect outward(qreal x, qreal y, qreal width, qreal height)
{
    return QRectF(x, y, width > 0 ? width : 0, height > 0 ? height : 0).toAlignedRect();
}

} // namespace Rounding
