#pragma once

#include "ui/ShadowPainter.h"
#include "ui/VeltoUI.h"

#include <QPointer>
#include <QPointF>
#include <QWidget>

// A soft drop shadow behind another view (its target): the target's rounded shape, blurred and
// offset, in a kit colour resolved at paint time. It is a sibling placed just beneath the target,
// larger than it by the blur's reach, and follows the target's geometry, visibility, parent and
// stacking. Takes no mouse events. The target owns it (see attach()).
class ChatShadow : public QWidget
{
    Q_OBJECT

public:
    // Gives `target` a shadow; the shadow lives until the target goes.
    static ChatShadow *attach(QWidget *target, const VeltoUI::Color &color, qreal radius, qreal blur, QPointF offset);

    ~ChatShadow() override;

    QWidget *target() const { return m_target; }
    // How far the shadow reaches beyond the target's frame on each side.
    int reach() const { return m_painter.reach(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ChatShadow(QWidget *target, const VeltoUI::Color &color, qreal radius, qreal blur, QPointF offset);
    void follow();

    QPointer<QWidget> m_target;
    VeltoUI::Color m_color;
    ShadowPainter m_painter;
};
