/*
 * Keeps a widget's optional drop shadow in step with its appearance: elevate() creates the effect,
 * and later triggers only recolour it.
 */
#include "actions/ActionElevated.h"

#include "ui/Appearance.h"
#include "ui/VeltoUI.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>

ActionElevated::ActionElevated(QWidget *parent) : QWidget(parent)
{
    connect(Appearance::instance(), &Appearance::changed, this, &ActionElevated::resolveShadow);
}

void ActionElevated::elevate(qreal radius)
{
    // A repeated call reuses the effect and only changes its settings.
    if (!m_shadow) {
        m_shadow = new QGraphicsDropShadowEffect(this);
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
    if (m_shadow)
        m_shadow->setColor(VeltoUI::shadow().resolve(this));
}
