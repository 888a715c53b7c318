/*
 * Paints the brand mark from SVG artwork that each button loads once and keeps as a light and a
 * dark renderer. The collapsed and hovered flags only take effect when updateImage() turns them
 * into m_image, which paintEvent() then reads. The hover handlers make that call themselves, but a
 * caller of setCollapsed() must follow it with updateImage(). Without usable artwork the mark
 * stays blank, yet it still takes clicks and shows its focus ring.
 */
#include "app/BrandButton.h"

#include "ui/ResourceBundle.h"
#include "ui/VeltoUI.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

namespace {

QByteArray hex(const QColor &color) { return color.name(QColor::HexRgb).toUpper().toLatin1(); }

std::shared_ptr<QSvgRenderer> renderer(const QByteArray &svg)
{
    // QSvgRenderer reports bad input only through isValid(), so a failed parse becomes null here
    // and callers need just a pointer test.
    auto renderer = std::make_shared<QSvgRenderer>(svg);
    return renderer->isValid() ? renderer : nullptr;
}

} // namespace

// This is plain text replacement: it finds six-digit hex colours written all in upper or all in
// lower case, and leaves short, mixed-case or rgb() forms alone. Accent goes first, so its dark
// value must differ from light paper or the second pass would recolour it.
QByteArray BrandButton::darkArtwork(QByteArray svg)
{
    const QColor accent = VeltoUI::accent().light;
    const QColor paper = VeltoUI::paper().light;
    for (const auto &[from, to] : {std::pair{accent, VeltoUI::accent().dark}, std::pair{paper, VeltoUI::paper().dark}}) {
        svg.replace(hex(from), hex(to));
        svg.replace(from.name(QColor::HexRgb).toLatin1(), hex(to));
    }
    return svg;
}

BrandButton::Artwork BrandButton::load(const QString &name)
{
    const QString path = ResourceBundle::file(name, u"svg"_s);
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray svg = file.readAll();
    Artwork artwork{renderer(svg), renderer(darkArtwork(svg))};
    // Falling back to the light renderer means a non-empty Artwork has both pointers set, so
    // paintEvent() may test light alone and use either.
    if (!artwork.dark)
        artwork.dark = artwork.light;
    return artwork.light ? artwork : Artwork{};
}

BrandButton::BrandButton(QWidget *parent)
    : QAbstractButton(parent), m_bird(load(u"bird"_s)), m_lockup(load(u"lockup"_s))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
}

BrandButton::~BrandButton() = default;

void BrandButton::updateImage()
{
    if (m_collapsed)
        m_image = m_hovered ? Image::expandGlyph : (m_bird ? Image::bird : Image::none);
    else
        m_image = m_lockup ? Image::lockup : Image::none;
    setToolTip(m_collapsed ? u"展开侧栏"_s : QString());
    setAccessibleName(m_collapsed ? u"展开侧栏"_s : u"Velto"_s);
    update();
}

void BrandButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    // Entering an inactive window leaves m_hovered false, so the glyph appears only on the next
    // enter after activation.
    if (!isActiveWindow())
        return;
    m_hovered = true;
    updateImage();
}

void BrandButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    if (!m_hovered)
        return;
    m_hovered = false;
    updateImage();
}

void BrandButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (m_image == Image::expandGlyph) {
        const QIcon glyph = VeltoUI::icon(u"sidebar.left"_s, 18, VeltoUI::muted());
        const QRect square(QPoint(0, 0), QSize(18, 18));
        // Both centres round the same way: in a 36 x 60 mark they are (17, 29) and (8, 8), so the
        // square moves by (9, 21) and has equal margins on opposite sides.
        glyph.paint(&painter, square.translated(rect().center() - square.center()));
        VeltoUI::paintFocusRing(painter, this);
        return;
    }
    const Artwork *artwork = m_image == Image::lockup ? &m_lockup : m_image == Image::bird ? &m_bird : nullptr;
    if (!artwork || !*artwork) {
        VeltoUI::paintFocusRing(painter, this);
        return;
    }
    QSvgRenderer *renderer = (Appearance::of(this) == Appearance::Dark ? artwork->dark : artwork->light).get();
    // Scaled proportionally down to fit, never up; centred.
    QSizeF size = renderer->defaultSize();
    // For example, 226 x 60 artwork in a 113 x 60 mark becomes 113 x 30, with 15 free above and
    // below.
    if (size.width() > bounds.width() || size.height() > bounds.height())
        size.scale(bounds.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    target.moveCenter(bounds.center());
    renderer->render(&painter, target);
    VeltoUI::paintFocusRing(painter, this);
}
