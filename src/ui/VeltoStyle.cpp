#include "ui/VeltoStyle.h"

#include "ui/VeltoUI.h"

#include <QDateTime>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>

using namespace Qt::StringLiterals;

namespace {

// From the left edge of an item, the check column covers pixels 10 to 23 and the text starts at 10
// + 14 + 6 = 30.
constexpr int itemPadding = 10;   // left and right of a menu item's content
constexpr int checkColumn = 14;   // the check mark (or icon) column
constexpr int columnGap = 6;      // between that column and the text
constexpr int shortcutGap = 28;   // between the text and the shortcut
constexpr int arrowColumn = 14;   // the submenu arrow
constexpr qreal plateRadius = 6;
// Dynamic property of a scroll bar: when the user last scrolled with it (ms since the epoch).
constexpr char scrolledAtProperty[] = "veltoScrolledAt";

} // namespace

VeltoStyle::VeltoStyle() : QProxyStyle(QStyleFactory::create(u"Fusion"_s)) {}

int VeltoStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                          QStyleHintReturn *returnData) const
{
    if (hint == SH_ScrollBar_Transient)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QIcon VeltoStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option, const QWidget *widget) const
{
    if (standardIcon == SP_ToolBarHorizontalExtensionButton || standardIcon == SP_ToolBarVerticalExtensionButton) {
        const QIcon chevron = VeltoUI::icon(standardIcon == SP_ToolBarHorizontalExtensionButton
                                                ? QStringLiteral("chevron.right")
                                                : QStringLiteral("chevron.down"),
                                            16, VeltoUI::muted());
        if (!chevron.isNull())
            return chevron;
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

void VeltoStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    auto *bar = qobject_cast<QScrollBar *>(widget);
    // A widget can be polished more than once. The property doubles as a marker, so a bar is
    // connected a single time.
    if (!bar || bar->property(scrolledAtProperty).isValid())
        return;
    // Zero lies far in the past, so a new bar does not count as recently scrolled.
    bar->setProperty(scrolledAtProperty, qint64(0));
    // Slider actions come only from the user (wheel, keys, the bar itself), never from setValue.
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [bar](int) {
        bar->setProperty(scrolledAtProperty, QDateTime::currentMSecsSinceEpoch());
    });
}

void VeltoStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                    const QWidget *widget) const
{
    if (control == CC_ScrollBar && widget && styleHint(SH_ScrollBar_Transient, option, widget)) {
        // Hovering, pressing or an active part of the bar shows it regardless of the time.
        const bool touched = (option->state & (State_MouseOver | State_Sunken)) || option->activeSubControls != SC_None;
        const QVariant scrolledAt = widget->property(scrolledAtProperty);
        // Example: 400 ms after the last user scroll the bar is drawn, after 1500 ms it is not. A
        // bar without the property, never polished here, counts as not recent.
        const bool recent = scrolledAt.isValid()
            && QDateTime::currentMSecsSinceEpoch() - scrolledAt.toLongLong() < scrollBarShownMs;
        // Returning without painting leaves the content under the overlay visible.
        if (!touched && !recent)
            return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

int VeltoStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    // One pixel, the width of the outline that PE_FrameMenu draws.
    case PM_MenuPanelWidth: return 1;
    case PM_MenuHMargin: return 4;
    case PM_MenuVMargin: return 4;
    case PM_MenuBarPanelWidth: return 0;
    case PM_MenuBarHMargin: return 4;
    case PM_MenuBarVMargin: return 2;
    case PM_MenuBarItemSpacing: return 2;
    default: break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize VeltoStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                                   const QWidget *widget) const
{
    if (type == CT_MenuItem) {
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
            if (item->menuItemType == QStyleOptionMenuItem::Separator)
                return {contents.width() + 2 * itemPadding, menuSeparatorHeight};
            // Example: a title 80 wide needs 10 + 14 + 6 + 80 + 10 = 120. A reserved shortcut
            // width of 40 adds 28 + 40, making 188, and a submenu arrow would add another 14.
            int width = itemPadding + checkColumn + columnGap + contents.width() + itemPadding;
            if (item->reservedShortcutWidth > 0)
                width += shortcutGap + item->reservedShortcutWidth;
            if (item->menuItemType == QStyleOptionMenuItem::SubMenu)
                width += arrowColumn;
            // Contents 17 high stay at the 26 pixel minimum; contents 20 high grow the item to 28.
            return {width, std::max(menuItemHeight, contents.height() + 8)};
        }
    }
    if (type == CT_MenuBarItem)
        return {contents.width() + 16, std::max(contents.height() + 8, 24)};
    return QProxyStyle::sizeFromContents(type, option, contents, widget);
}

void VeltoStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    switch (element) {
    case PE_PanelMenu:
    case PE_PanelMenuBar:
        painter->fillRect(option->rect, option->palette.window());
        // A menu draws its frame next; the open list of a combo box draws only this panel.
        if (element == PE_PanelMenu && !qobject_cast<const QMenu *>(widget))
            drawPrimitive(PE_FrameMenu, option, painter, widget);
        return;
    case PE_FrameMenu:
        painter->save();
        painter->setPen(QPen(option->palette.color(QPalette::Mid), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
        painter->restore();
        return;
    case PE_PanelTipLabel:
        painter->save();
        painter->fillRect(option->rect, option->palette.toolTipBase());
        painter->setPen(QPen(option->palette.color(QPalette::Mid), 1));
        painter->drawRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5));
        painter->restore();
        return;
    default: break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void VeltoStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    switch (element) {
    case CE_MenuBarEmptyArea:
        // No line under the bar: the panel below draws its own border.
        painter->fillRect(option->rect, option->palette.window());
        return;
    case CE_MenuBarItem:
        // If the option is of another type the cast gives null, and control reaches the base style
        // after the switch.
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
            painter->save();
            // The background is painted first, since the rounded plate leaves the corners
            // uncovered.
            painter->fillRect(item->rect, item->palette.window());
            const bool enabled = item->state & State_Enabled;
            if (enabled && (item->state & State_Selected)) {
                painter->setRenderHint(QPainter::Antialiasing);
                painter->setPen(Qt::NoPen);
                painter->setBrush(VeltoUI::tint().resolve(widget));
                painter->drawRoundedRect(QRectF(item->rect).adjusted(0, 2, 0, -2), plateRadius, plateRadius);
            }
            // Uses WindowText on the plate too: the plate is the pale or dark `tint`, not a strong
            // highlight colour.
            drawItemText(painter, item->rect, Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine,
                         item->palette, enabled, item->text, QPalette::WindowText);
            painter->restore();
            return;
        }
        break;
    case CE_MenuItem:
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
            painter->save();
            painter->fillRect(item->rect, item->palette.window());
            // Handled before any text or icon work; the painter state saved above must be restored
            // on this early return as well.
            if (item->menuItemType == QStyleOptionMenuItem::Separator) {
                const int y = item->rect.center().y();
                painter->setPen(QPen(item->palette.color(QPalette::Mid), 1));
                painter->drawLine(item->rect.left() + 6, y, item->rect.right() - 6, y);
                painter->restore();
                return;
            }
            const bool enabled = item->state & State_Enabled;
            // A disabled item gets no plate, even when the keyboard or mouse has made it current.
            const bool selected = enabled && (item->state & State_Selected);
            painter->setRenderHint(QPainter::Antialiasing);
            if (selected) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(item->palette.highlight());
                painter->drawRoundedRect(QRectF(item->rect).adjusted(0, 1, 0, -1), plateRadius, plateRadius);
            }
            const QColor text = item->palette.color(enabled ? QPalette::Active : QPalette::Disabled,
                                                    selected ? QPalette::HighlightedText : QPalette::Text);
            // For the shortcut and submenu arrow. On a disabled item they take the same disabled
            // colour as the title.
            const QColor secondary = enabled ? VeltoUI::muted().resolve(widget) : text;
            QRect column(item->rect.left() + itemPadding, item->rect.top(), checkColumn, item->rect.height());
            // The mark and the icon share one column, and the mark wins: a checked item with an
            // icon shows just the mark.
            if (item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked) {
                const QIcon check = VeltoUI::icon(u"checkmark"_s, checkColumn,
                                                  enabled ? VeltoUI::accent() : VeltoUI::Color(text));
                // Centres the square: in a 26 pixel row starting at 0, center().y() is 12, so the
                // mark covers 6 to 19 with 6 pixels free on either side.
                check.paint(painter, QRect(column.left(), column.center().y() - checkColumn / 2 + 1, checkColumn, checkColumn));
            } else if (!item->icon.isNull()) {
                item->icon.paint(painter, QRect(column.left(), column.center().y() - checkColumn / 2 + 1, checkColumn, checkColumn),
                                 Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
            }
            QString title = item->text;
            QString shortcut;
            // The item text carries both parts, separated by a tab: "Copy\tCtrl+C" gives the title
            // "Copy" and the shortcut "Ctrl+C". Without a tab the shortcut stays empty.
            if (const qsizetype tab = title.indexOf(u'\t'); tab >= 0) {
                shortcut = title.mid(tab + 1);
                title.truncate(tab);
            }
            // The column is reserved even when it is empty, which keeps the titles of a menu
            // aligned.
            const int textLeft = column.right() + 1 + columnGap;
            int textRight = item->rect.right() - itemPadding;
            if (item->menuItemType == QStyleOptionMenuItem::SubMenu)
                textRight -= arrowColumn;
            painter->setFont(item->font);
            if (!shortcut.isEmpty()) {
                painter->setPen(secondary);
                // Title and shortcut share this rectangle, aligned to opposite sides; the
                // shortcutGap added in sizeFromContents() keeps them apart. In an item 188 wide it
                // runs from 30 to 177, which is 148 = 80 + 28 + 40.
                painter->drawText(QRect(textLeft, item->rect.top(), textRight - textLeft + 1, item->rect.height()),
                                  Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, shortcut);
            }
            painter->setPen(text);
            // Either flag consumes the '&' that marks a mnemonic; the style hint decides only
            // whether the underline appears.
            const int mnemonic = styleHint(SH_UnderlineShortcut, item, widget) ? Qt::TextShowMnemonic : Qt::TextHideMnemonic;
            painter->drawText(QRect(textLeft, item->rect.top(), textRight - textLeft + 1, item->rect.height()),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | mnemonic, title);
            if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
                const QIcon arrow = VeltoUI::icon(u"chevron.right"_s, 12, VeltoUI::Color(secondary));
                // Sits in the arrowColumn just taken off textRight, so the text cannot run under
                // it.
                arrow.paint(painter, QRect(item->rect.right() - itemPadding - 12, item->rect.center().y() - 5, 12, 12));
            }
            painter->restore();
            return;
        }
        break;
    default: break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}
