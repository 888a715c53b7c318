#include "ui/VeltoStyle.h"

#include <QStyleFactory>

using namespace Qt::StringLiterals;

VeltoStyle::VeltoStyle() : QProxyStyle(QStyleFactory::create(u"Fusion"_s)) {}

int VeltoStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                          QStyleHintReturn *returnData) const
{
    if (hint == SH_ScrollBar_Transient)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
