#include "app/BrandButton.h"

#include "ui/ResourceBundle.h"
#include "ui/VeltoUI.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <map>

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

BrandButton::Artwork *BrandButton::artwork(const QString &name)
{
    static std::map<QString, std::unique_ptr<Artwork>> read;
    if (const auto found = read.find(name); found != read.end())
        return found->second.get();
    std::unique_ptr<Artwork> made;
    if (const QString path = ResourceBundle::file(name, u"svg"_s); !path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            made = std::make_unique<Artwork>();
            made->svg = file.readAll();
            made->light = renderer(made->svg);
            if (!made->light)
                made.reset();
        }
    }
    return read.emplace(name, std::move(made)).first->second.get();
}

std::shared_ptr<QSvgRenderer> BrandButton::picture(const QString &name)
{
    const Artwork *read = artwork(name);
    return read ? read->light : nullptr;
}

QSvgRenderer *BrandButton::Artwork::in(bool darkAppearance)
{
    if (!darkAppearance)
        return light.get();
    if (!dark) {
        dark = renderer(darkArtwork(svg));
        if (!dark)
            dark = light;
    }
    return dark.get();
}

BrandButton::BrandButton(QWidget *parent)
    : QAbstractButton(parent), m_bird(artwork(u"bird"_s)), m_lockup(artwork(u"lockup"_s))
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
        glyph.paint(&painter, square.translated(rect().center() - square.center()));
        VeltoUI::paintFocusRing(painter, this);
        return;
    }
    Artwork *artwork = m_image == Image::lockup ? m_lockup : m_image == Image::bird ? m_bird : nullptr;
    if (!artwork) {
        VeltoUI::paintFocusRing(painter, this);
        return;
    }
    QSvgRenderer *renderer = artwork->in(Appearance::of(this) == Appearance::Dark);
    // Scaled proportionally down to fit, never up; centred.
    QSizeF size = renderer->defaultSize();
    if (size.width() > bounds.width() || size.height() > bounds.height())
        size.scale(bounds.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    target.moveCenter(bounds.center());
    renderer->render(&painter, target);
    VeltoUI::paintFocusRing(painter, this);
}
