#pragma once

#include <QProxyStyle>

// The application style: Fusion with transient scroll bars, which overlay the content while
// scrolling instead of taking layout width, and menus, the menu bar and tooltips drawn in the
// kit's manner from their palettes (see ApplicationTheme): flat panels with a hairline in `line`,
// the current item as a rounded tint plate, an accent check mark, and no separator under the bar.
class VeltoStyle : public QProxyStyle
{
    Q_OBJECT

public:
    VeltoStyle();

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                           const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    // Transient scroll bars show only while the user scrolls, hovers or drags them, then fade: a
    // bar that the layout moved, resized or scrolled stays hidden.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
    // The menu bar's overflow button shows a kit chevron (drawn when first painted, so making a
    // menu bar reads no image files).
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;

    // How long a bar stays drawn after the user's last scroll (the fade included).
    static constexpr qint64 scrollBarShownMs = 1000;

    // Menu item geometry.
    static constexpr int menuItemHeight = 26;
    static constexpr int menuSeparatorHeight = 9;
};
