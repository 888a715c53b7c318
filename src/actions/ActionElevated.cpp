#include "actions/ActionElevated.h"

#include "ui/Appearance.h"
#include "ui/ShadowEffect.h"
#include "ui/StyleDecorator.h"
#include "ui/VeltoUI.h"

#include <QEvent>

ActionElevated::ActionElevated(QWidget *parent) : QWidget(parent)
{
    connect(Appearance::instance(), &Appearance::changed, this, &ActionElevated::resolveShadow);
}

void ActionElevated::elevate(qreal radius)
{
    if (!m_shadow) {
        m_shadow = new ShadowEffect(this);
        setGraphicsEffect(m_shadow);
    }
    m_shadow->setBlurRadius(radius);
    m_shadow->setOffset(0, 2);
    resolveShadow();
}

bool ActionElevated::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // A new parent may bring another appearance to resolve the colour against.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        resolveShadow();
    return handled;
}

void ActionElevated::resolveShadow()
{
    if (!m_shadow)
        return;
    m_shadow->setColor(VeltoUI::shadow().resolve(this));
    // The shadow has the card's rounded frame.
    const StyleDecorator *style = StyleDecorator::of(this);
    m_shadow->setCornerRadius(style ? style->radius() : 0);
}
