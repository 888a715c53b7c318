#include "app/BrandButton.h"

#include "ui/ResourceBundle.h"
#include "ui/VeltoUI.h"

#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::StringLiterals;

static std::shared_ptr<QSvgRenderer> loadBrandImage(const QString &name)
{
    const QString path = ResourceBundle::file(name, u"svg"_s);
    if (path.isEmpty())
        return nullptr;
    auto renderer = std::make_shared<QSvgRenderer>(path);
    return renderer->isValid() ? renderer : nullptr;
}

BrandButton::BrandButton(QWidget *parent)
    : QAbstractButton(parent), m_bird(loadBrandImage(u"bird"_s)), m_lockup(loadBrandImage(u"lockup"_s))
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
        return;
    }
    QSvgRenderer *renderer = m_image == Image::lockup ? m_lockup.get()
                                   : m_image == Image::bird ? m_bird.get()
                                                            : nullptr;
    if (!renderer)
        return;
    // Scaled proportionally down to fit, never up; centred.
    QSizeF size = renderer->defaultSize();
    if (size.width() > bounds.width() || size.height() > bounds.height())
        size.scale(bounds.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    target.moveCenter(bounds.center());
    renderer->render(&painter, target);
}
