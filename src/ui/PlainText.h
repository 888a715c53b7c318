#pragma once

#include <QString>

// Data shown in tooltips and menus is never read as markup or mnemonics.
namespace PlainText {

// A tooltip that shows `text` as written, also when it looks like HTML.
QString toolTip(const QString &text);
// A menu or button title that shows `text` as written: every "&" is doubled.
QString menuTitle(const QString &text);

} // namespace PlainText
