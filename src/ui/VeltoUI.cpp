#include "ui/VeltoUI.h"

#include "model/TextRules.h"
#include "ui/BundledFonts.h"
#include "ui/GlyphIconEngine.h"
#include "ui/PinLayout.h"
#include "ui/ResourceBundle.h"
#include "ui/StyleDecorator.h"
#include "ui/VeltoButton.h"

#include <QFontDatabase>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace VeltoUI {

namespace {

// The values carry no alpha of their own; opacity comes from the last two arguments and is full by
// default.
Color color(QRgb light, QRgb dark, qreal lightAlpha = 1.0, qreal darkAlpha = 1.0)
{
    QColor l = QColor::fromRgb(light);
    l.setAlphaF(float(lightAlpha));
    QColor d = QColor::fromRgb(dark);
    d.setAlphaF(float(darkAlpha));
    return {l, d};
}

// Must equal the family name inside the bundled files, as QFont finds a registered font by family,
// not by file name.
const QString textFamily = u"Noto Sans SC"_s;
const QString monoFamily = u"IBM Plex Mono"_s;

QFont sized(QFont font, qreal size)
{
    font.setPixelSize(qMax(1, qRound(size)));
    // Outlines as designed, without grid fitting: hinting the glyphs of the large CJK faces costs
    // more than drawing them, and the advances are the same either way.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QHash<QString, std::shared_ptr<QSvgRenderer>> &imageCache()
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    return cache;
}

} // namespace

QColor Color::resolve(const QWidget *widget) const
{
    // Without a widget there is no local appearance to ask, so the application's current one
    // decides.
    return resolve(widget ? Appearance::of(widget) : Appearance::current());
}

const Color &ink()
{
    static const Color c = color(0x30265B, 0xF4F0FF);
    return c;
}
const Color &muted()
{
    static const Color c = color(0x56535F, 0xBBB6C9);
    return c;
}
const Color &accent()
{
    static const Color c = color(0x513BCC, 0xB19AEE);
    return c;
}
const Color &paper()
{
    static const Color c = color(0xF8F6EF, 0x211E27);
    return c;
}
const Color &lilac()
{
    static const Color c = color(0xB19AEE, 0xB19AEE);
    return c;
}
const Color &surface()
{
    static const Color c = color(0xFFFFFF, 0x26232D);
    return c;
}
const Color &tint()
{
    static const Color c = color(0xF2EFFB, 0x393246);
    return c;
}
const Color &line()
{
    static const Color c = color(0xD4D0C6, 0x534E61);
    return c;
}
const Color &nectar()
{
    static const Color c = color(0xE2F49C, 0xE2F49C);
    return c;
}
const Color &overlay()
{
    // Translucent in both appearances: about 19% opaque in light, 40% in dark.
    static const Color c = color(0x30265B, 0x000000, 48.0 / 255.0, 0.4);
    return c;
}
const Color &shadow()
{
    static const Color c = color(0x30265B, 0x000000, 16.0 / 255.0, 48.0 / 255.0);
    return c;
}

bool registerFont(const QString &name)
{
    return BundledFonts::bundle().add(name) != BundledFonts::Source::Unavailable;
}

QFont font(qreal size, QFont::Weight weight)
{
    // Four faces are available, so the weight is rounded down to the nearest of them: 800 uses
    // Bold, 450 uses Regular. Weights below Regular also use Regular. Testing from the heaviest
    // down makes the first match the right one.
    QFont::Weight face = QFont::Normal;
    QString suffix = u"Regular"_s;
    if (weight >= QFont::Bold) {
        face = QFont::Bold;
        suffix = u"Bold"_s;
    } else if (weight >= QFont::DemiBold) {
        face = QFont::DemiBold;
        suffix = u"SemiBold"_s;
    } else if (weight >= QFont::Medium) {
        face = QFont::Medium;
        suffix = u"Medium"_s;
    }
    if (!registerFont(u"NotoSansSC-"_s + suffix)) {
        QFont fallback = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        // The system font gets the weight as requested, since it is not limited to the bundled
        // faces.
        fallback.setWeight(weight);
        return sized(fallback, size);
    }
    QFont f(textFamily);
    f.setWeight(face);
    return sized(f, size);
}

QFont monoFont(qreal size, QFont::Weight weight)
{
    // One face is bundled, so the weight matters for the fallback only.
    if (!registerFont(u"IBMPlexMono-Regular"_s)) {
        QFont fallback = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        fallback.setWeight(weight);
        return sized(fallback, size);
    }
    QFont f(monoFamily);
    f.setStyleHint(QFont::Monospace);
    return sized(f, size);
}

const QHash<QString, QString> &glyphs()
{
    // Several names may share one drawing: "square.on.square" and "doc.on.doc" both lead to
    // "copy".
    static const QHash<QString, QString> table{
        {u"sidebar.left"_s, u"sidebar"_s},
        {u"arrow.right.and.line.vertical.and.arrow.left"_s, u"collapse"_s},
        {u"bubble.left.and.bubble.right"_s, u"messages-square"_s},
        {u"bubble.left"_s, u"message-circle"_s},
        {u"wand.and.stars"_s, u"wand-sparkles"_s},
        {u"bookmark"_s, u"bookmark"_s},
        {u"shippingbox"_s, u"boxes"_s},
        {u"gearshape"_s, u"settings"_s},
        {u"slider.horizontal.2.square"_s, u"settings-2"_s},
        {u"slider.horizontal.3"_s, u"sliders-horizontal"_s},
        {u"line.3.horizontal.decrease"_s, u"list-filter"_s},
        {u"character.bubble"_s, u"languages"_s},
        {u"list.bullet"_s, u"list-collapse"_s},
        {u"pencil"_s, u"feather"_s},
        {u"checklist"_s, u"list-checks"_s},
        {u"note.text"_s, u"notebook-pen"_s},
        {u"square.and.arrow.down"_s, u"download"_s},
        {u"arrow.down.to.line"_s, u"download"_s},
        {u"opticaldiscdrive"_s, u"save"_s},
        {u"square.on.square"_s, u"copy"_s},
        {u"doc.on.doc"_s, u"copy"_s},
        {u"checkmark"_s, u"check"_s},
        {u"xmark"_s, u"x"_s},
        {u"magnifyingglass"_s, u"search"_s},
        {u"rectangle.and.text.magnifyingglass"_s, u"text-select"_s},
        {u"text.viewfinder"_s, u"text-select"_s},
        {u"chevron.up.chevron.down"_s, u"chevrons-up-down"_s},
        {u"chevron.down"_s, u"chevron-down"_s},
        {u"chevron.left"_s, u"chevron-left"_s},
        {u"chevron.right"_s, u"chevron-right"_s},
        {u"arrow.up"_s, u"arrow-up"_s},
        {u"arrow.down"_s, u"arrow-down"_s},
        {u"plus"_s, u"plus"_s},
        {u"arrow.counterclockwise"_s, u"rotate-ccw"_s},
        {u"curlybraces"_s, u"braces"_s},
        {u"cpu"_s, u"cpu"_s},
        {u"folder"_s, u"folder-open"_s},
        {u"quote.opening"_s, u"quote"_s},
        {u"speaker.wave.2"_s, u"volume-2"_s},
        {u"photo"_s, u"image"_s},
        {u"photo.on.rectangle"_s, u"images"_s},
        {u"viewfinder"_s, u"scan-line"_s},
        {u"trash"_s, u"trash-2"_s},
        // Symbol names the screens use beyond the rows above.
        {u"stop.fill"_s, u"square"_s},
        {u"play.fill"_s, u"play"_s},
        {u"bookmark.fill"_s, u"bookmark-check"_s},
        {u"chevron.up"_s, u"chevron-up"_s},
        {u"return"_s, u"corner-down-left"_s},
        {u"arrow.up.right"_s, u"arrow-up-right"_s},
    };
    return table;
}

QString stemFor(const QString &name)
{
    // A name without an entry passes through unchanged, so a file stem can be given directly. An
    // unmapped dotted name is then refused by validStem().
    return glyphs().value(name, name);
}

bool validStem(const QString &stem)
{
    return TextRules::isLowerKebab(stem);
}

std::shared_ptr<QSvgRenderer> glyphImage(const QString &stem)
{
    // Only a well-formed stem becomes part of a path, so no name can leave the bundle.
    if (!validStem(stem))
        return nullptr;
    // One renderer per stem is shared by the icons of every size and colour, because those are
    // applied by the icon engine. Failures are not stored, so a failed stem is tried again on the
    // next call.
    auto &cache = imageCache();
    if (const auto found = cache.constFind(stem); found != cache.constEnd())
        return *found;
    const QString path = ResourceBundle::file(u"lucide-"_s + stem, u"svg"_s);
    if (path.isEmpty())
        return nullptr;
    auto renderer = std::make_shared<QSvgRenderer>();
    if (!renderer->load(path) || !renderer->isValid())
        return nullptr;
    cache.insert(stem, renderer);
    return renderer;
}

QIcon stemVector(const QString &stem, qreal size, const Color &color)
{
    std::shared_ptr<QSvgRenderer> image = glyphImage(stem);
    // An unknown glyph gives a null icon, which VeltoButton measures and paints as no icon at all.
    if (!image)
        return {};
    const int side = qMax(1, qRound(size));
    // QIcon takes ownership of the engine, while the engine shares the renderer with the cache.
    return QIcon(new GlyphIconEngine(std::move(image), QSize(side, side), color));
}

QIcon vector(const QString &name, qreal size, const Color &color)
{
    return stemVector(stemFor(name), size, color);
}

QIcon icon(const QString &name, qreal size, const Color &color)
{
    return vector(name, size, color);
}

VeltoButton *button(const QString &title, const QString &symbol, std::function<void()> action)
{
    // Created without a parent, so the caller must place it in a layout or give it one. The
    // constructor is private and open to this function as a friend.
    auto *b = new VeltoButton(title, std::move(action));
    if (!symbol.isEmpty())
        b->setSymbol(symbol);
    return b;
}

void style(QWidget *view, const Color &fill, qreal radius, const std::optional<Color> &border)
{
    if (!view)
        return;
    if (StyleDecorator *previous = StyleDecorator::of(view)) {
        const bool madeOpaque = previous->madeOpaque();
        delete previous;
        if (madeOpaque)
            view->setAttribute(Qt::WA_OpaquePaintEvent, false);
    }
    new StyleDecorator(view, fill, radius, border);
}

bool hasKeyboardFocus(const QWidget *widget)
{
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintFocusRing(QPainter &painter, const QWidget *widget)
{
    if (!hasKeyboardFocus(widget))
        return;
    const StyleDecorator *style = StyleDecorator::of(widget);
    const qreal radius = style ? style->radius() : 6.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1.0);
    painter.setPen(QPen(accent().resolve(widget), 2.0));
    painter.setBrush(Qt::NoBrush);
    const QRectF ring = QRectF(widget->rect()).adjusted(1, 1, -1, -1);
    painter.drawRoundedRect(ring, std::max(radius - 1, 0.0), std::max(radius - 1, 0.0));
    painter.restore();
}

void pin(QWidget *view, QWidget *container, const QMargins &insets)
{
    if (!view || !container)
        return;
    auto *layout = qobject_cast<PinLayout *>(container->layout());
    // The first pin in a container without a layout installs one; later pins reuse it, each view
    // with its own insets.
    if (!layout)
        layout = new PinLayout(container);
    layout->pinWidget(view, insets);
}

} // namespace VeltoUI
