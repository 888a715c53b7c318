#pragma once

#include "ui/Appearance.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QMargins>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QSvgRenderer;
class QWidget;
class VeltoButton;

// The interface kit: shared colours, fonts, tinted glyphs, the borderless button, the layer style
// and pinning. Main thread only. Sizes are device-independent pixels.
namespace VeltoUI {

// A colour with a light and a dark value, resolved when it is used.
// A plain QColor converts to a colour that is the same in both appearances.
struct Color
{
    QColor light;
    QColor dark;

    Color() = default;
    Color(const QColor &both) : light(both), dark(both) {} // NOLINT: implicit on purpose
    Color(const QColor &lightValue, const QColor &darkValue) : light(lightValue), dark(darkValue) {}

    QColor resolve(Appearance::Mode mode) const { return mode == Appearance::Dark ? dark : light; }
    // The value for the appearance the widget draws with (the application's for nullptr).
    QColor resolve(const QWidget *widget) const;

    bool operator==(const Color &) const = default;
};

// The eleven named colours.
const Color &ink();     // main text
const Color &muted();   // secondary text and icons
const Color &accent();
const Color &paper();   // window background
const Color &lilac();
const Color &surface(); // panel fill
const Color &tint();    // soft fill of selected items
const Color &line();    // panel borders
const Color &nectar();
const Color &overlay(); // dimming layer under a modal view
const Color &shadow();  // drop shadows

// Noto Sans SC at a pixel size; the face follows the weight (Regular, Medium, SemiBold, Bold).
QFont font(qreal size, QFont::Weight weight = QFont::Normal);
// IBM Plex Mono at a pixel size; the weight only shapes the fallback.
QFont monoFont(qreal size, QFont::Weight weight = QFont::Normal);
// Registers the bundle's font file of that name ("NotoSansSC-Medium", "InstrumentSans", ...)
// the first time it is asked for (BundledFonts); true when its fonts are available. font() and
// monoFont() register the faces they return.
bool registerFont(const QString &name);

// The system-symbol-style names mapped to Lucide stems.
const QHash<QString, QString> &glyphs();
// The stem for a glyph name: its alias, else the name itself.
QString stemFor(const QString &name);
// Whether a text can be a Lucide stem: lower-case letters and digits in hyphen-separated words.
bool validStem(const QString &stem);
// The parsed glyph of a stem from the bundle, loaded once; nullptr when missing or undecodable.
std::shared_ptr<QSvgRenderer> glyphImage(const QString &stem);

// A square icon of side `size` showing the Lucide glyph for a name (alias or stem), tinted with
// `color` resolved when it is painted; a null icon when the glyph is missing.
QIcon vector(const QString &name, qreal size, const Color &color);
// vector() of a stem without the alias table.
QIcon stemVector(const QString &stem, qreal size, const Color &color);
// vector(); there are no system symbols to fall back to, so it may be null as well.
QIcon icon(const QString &name, qreal size, const Color &color);

// A borderless button that runs `action` when clicked; `symbol` (may be empty) names its glyph.
VeltoButton *button(const QString &title, const QString &symbol, std::function<void()> action);

// Paints a rounded fill, and a hairline border when given, behind the view's content, resolved
// against the view's appearance at every paint. A second call replaces the first.
void style(QWidget *view, const Color &fill, qreal radius, const std::optional<Color> &border = std::nullopt);

// Whether the widget has focus that the keyboard moved there (not the initial focus of a window
// being activated, nor a click's).
bool hasKeyboardFocus(const QWidget *widget);

// The keyboard focus indicator of the kit's own controls: while the widget has focus that the
// keyboard moved there, a 2-pixel accent ring just inside its rectangle, with the corner radius of
// its style (6 without one). Draws nothing otherwise.
void paintFocusRing(QPainter &painter, const QWidget *widget);

// Adds `view` to `container` unless it is already its child, and keeps it at the container's
// rectangle minus the insets.
void pin(QWidget *view, QWidget *container, const QMargins &insets = {});

} // namespace VeltoUI
