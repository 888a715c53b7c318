#include "ui/PressableView.h"

#include "ui/HoverTracker.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>

namespace {

// A pressable view as seen by assistive technology: a button whose press action runs the same
// action as a mouse press.
class PressableAccessible final : public QAccessibleWidget
{
public:
    explicit PressableAccessible(PressableView *view) : QAccessibleWidget(view, QAccessible::Button) {}

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString &name) override
    {
        if (name != pressAction())
            return;
        // The action may release the view: nothing of it is touched afterwards.
        PressableView *view = qobject_cast<PressableView *>(widget());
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

PressableView::PressableView(QWidget *parent) : QWidget(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(&PressableView::accessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

PressableView::~PressableView()
{
    if (m_tracksHover)
        HoverTracker::remove(this);
}

QAccessibleInterface *PressableView::accessibleFactory(const QString &, QObject *object)
{
    auto *view = qobject_cast<PressableView *>(object);
    if (view && view->isPressable())
        return new PressableAccessible(view);
    return nullptr;
}

void PressableView::setPressAction(std::function<void()> action) { m_pressAction = std::move(action); }

void PressableView::pressed()
{
    const std::function<void()> action = m_pressAction;
    if (action)
        action();
}

void PressableView::passPressesOn(std::initializer_list<QWidget *> content)
{
    for (QWidget *child : content)
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PressableView::mousePressEvent(QMouseEvent *event)
{
    if (!isPressable()) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    pressed();
}

bool PressableView::hoverAllowed() const
{
    const QWidget *top = window();
    return top && top->isActiveWindow();
}

void PressableView::trackHover()
{
    m_tracksHover = true;
    HoverTracker::add(this);
}

void PressableView::setUnderPointer(bool under)
{
    if (!m_tracksHover || under == m_underPointer)
        return;
    m_underPointer = under;
    hoverChanged(under);
}

void PressableView::pointerCheck(const QWidget *under)
{
    setUnderPointer(under && isVisible() && hoverAllowed() && (under == this || isAncestorOf(under)));
}

void PressableView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    HoverTracker::schedule();
}

void PressableView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    HoverTracker::schedule();
}

void PressableView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    HoverTracker::schedule();
}

void PressableView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    setUnderPointer(false);
    HoverTracker::schedule();
}

void PressableView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (hoverAllowed())
        setUnderPointer(true);
    HoverTracker::schedule();
}

void PressableView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setUnderPointer(false);
    HoverTracker::schedule();
}

void PressableView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        HoverTracker::schedule();
}
