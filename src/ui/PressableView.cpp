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

bool PressableView::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Enter:
        if (hoverAllowed())
            setUnderPointer(true);
        HoverTracker::schedule();
        break;
    case QEvent::Leave:
    case QEvent::Hide:
        setUnderPointer(false);
        HoverTracker::schedule();
        break;
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ActivationChange:
        HoverTracker::schedule();
        break;
    default:
        break;
    }
    return handled;
}
