#include "chat/ChatShadow.h"

#include "ui/Appearance.h"

#include <QEvent>
#include <QPainter>

ChatShadow *ChatShadow::attach(QWidget *target, const VeltoUI::Color &color, qreal radius, qreal blur, QPointF offset)
{
    if (!target)
        return nullptr;
    return new ChatShadow(target, color, radius, blur, offset);
}

ChatShadow::ChatShadow(QWidget *target, const VeltoUI::Color &color, qreal radius, qreal blur, QPointF offset)
    : QWidget(target->parentWidget()), m_target(target), m_color(color), m_painter(radius, blur, offset)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    target->installEventFilter(this);
    connect(target, &QObject::destroyed, this, [this] {
        hide();
        deleteLater();
    });
    connect(Appearance::instance(), &Appearance::changed, this, qOverload<>(&QWidget::update));
    follow();
}

ChatShadow::~ChatShadow()
{
    if (m_target)
        m_target->removeEventFilter(this);
}

bool ChatShadow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChatShadow::follow()
{
    QWidget *target = m_target;
    if (!target)
        return;
    QWidget *host = target->parentWidget();
    if (parentWidget() != host) {
        // Never a window of its own: without a host the shadow stays hidden.
        setParent(host);
    }
    if (!host) {
        hide();
        return;
    }
    const int r = reach();
    const QRect frame = target->geometry().adjusted(-r, -r, r, r);
    if (geometry() != frame)
        setGeometry(frame);
    // Stacking works only among siblings, so this has to follow the change of parent above.
    stackUnder(target);
    // Undoes the hiding that setParent() causes. isHidden() is the target's own flag, so a target
    // in a host not yet shown does not count as hidden.
    setVisible(!target->isHidden());
}

void ChatShadow::paintEvent(QPaintEvent *)
{
    if (!m_target)
        return;
    QPainter painter(this);
    m_painter.paint(painter, size(), devicePixelRatioF(), m_color.resolve(m_target.data()));
}
