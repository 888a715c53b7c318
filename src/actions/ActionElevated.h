#pragma once

#include "ui/ShadowEffect.h"

#include <QWidget>

// A plain view that can cast a drop shadow in the kit's shadow colour, resolved against its
// appearance and again whenever the appearance changes.
class ActionElevated : public QWidget
{
    Q_OBJECT

public:
    explicit ActionElevated(QWidget *parent = nullptr);

    // Turns the shadow on with the given blur radius, 2 points below the view.
    void elevate(qreal radius);

    // The shadow, once elevate() has run.
    ShadowEffect *shadow() const { return m_shadow; }

protected:
    bool event(QEvent *event) override;

private:
    void resolveShadow();

    ShadowEffect *m_shadow = nullptr;
};
