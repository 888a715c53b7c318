#include "chat/ChatFlippedView.h"

#include "chat/ChatHoverTracker.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QtMath>

#include <algorithm>

namespace {

// A pressable chat view as seen by assistive technology: a button whose press action runs the
// same callback as a mouse press.
class PressableAccessible final : public QAccessibleWidget
{
public:
    explicit PressableAccessible(ChatFlippedView *view) : QAccessibleWidget(view, QAccessible::Button) {}

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &name) override
    {
        if (name != pressAction())
            return;
        // The callback may release the view; keep only a guarded pointer across it.
        ChatFlippedView *view = qobject_cast<ChatFlippedView *>(widget());
        if (view != nullptr && view->isEnabled())
            view->pressed();
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? widget()->windowTitle() : name;
        }
        return QAccessibleWidget::text(t);
    }
};

} // namespace

ChatFlippedView::ChatFlippedView(QWidget *parent) : QWidget(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(&ChatFlippedView::accessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

ChatFlippedView::~ChatFlippedView()
{
    if (m_tracksHover)
        ChatHoverTracker::remove(this);
}

QAccessibleInterface *ChatFlippedView::accessibleFactory(const QString &, QObject *object)
{
    auto *view = qobject_cast<ChatFlippedView *>(object);
    if (view && view->isPressable())
        return new PressableAccessible(view);
    return nullptr;
}

void ChatFlippedView::scheduleLayout()
{
    if (m_layoutPending)
        return;
    m_layoutPending = true;
    // Queued on this object: dropped with it when the view goes first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_layoutPending)
                layoutNow();
        },
        Qt::QueuedConnection);
}

void ChatFlippedView::layoutNow()
{
    m_layoutPending = false;
    layoutChildren();
}

QRect ChatFlippedView::integral(qreal x, qreal y, qreal width, qreal height)
{
    const qreal w = width > 0 ? width : 0;
    const qreal h = height > 0 ? height : 0;
    // Arithmetic noise (0.82 × 800 = 655.999…) does not push an edge to the next pixel.
    constexpr qreal slack = 1e-6;
    const int left = qFloor(x + slack);
    const int top = qFloor(y + slack);
    const int right = std::max(left, qCeil(x + w - slack));
    const int bottom = std::max(top, qCeil(y + h - slack));
    return QRect(left, top, right - left, bottom - top);
}

void ChatFlippedView::releaseFixedSize(QWidget *child)
{
    child->setMinimumSize(0, 0);
    child->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void ChatFlippedView::pressOnLeftButton(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    pressed();
}

bool ChatFlippedView::hoverAllowed() const
{
    const QWidget *top = window();
    return top && top->isActiveWindow();
}

void ChatFlippedView::trackHover()
{
    m_tracksHover = true;
    ChatHoverTracker::add(this);
}

void ChatFlippedView::setUnderPointer(bool under)
{
    if (!m_tracksHover || under == m_underPointer)
        return;
    m_underPointer = under;
    hoverChanged(under);
}

void ChatFlippedView::pointerCheck(const QWidget *under)
{
    setUnderPointer(under && isVisible() && hoverAllowed() && (under == this || isAncestorOf(under)));
}

void ChatFlippedView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutNow();
    ChatHoverTracker::schedule();
}

void ChatFlippedView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    ChatHoverTracker::schedule();
}

void ChatFlippedView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_layoutPending)
        layoutNow();
    ChatHoverTracker::schedule();
}

void ChatFlippedView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    setUnderPointer(false);
    ChatHoverTracker::schedule();
}

void ChatFlippedView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (hoverAllowed())
        setUnderPointer(true);
    ChatHoverTracker::schedule();
}

void ChatFlippedView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setUnderPointer(false);
    ChatHoverTracker::schedule();
}

void ChatFlippedView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        ChatHoverTracker::schedule();
}
