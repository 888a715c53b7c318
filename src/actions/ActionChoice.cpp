#include "actions/ActionChoice.h"

#include "actions/ActionNoninteractive.h"
#include "actions/ActionPalette.h"
#include "ui/ActionIconView.h"
#include "ui/VeltoUI.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QWheelEvent>

namespace {

constexpr int chevronSide = 13;
constexpr int chevronInset = 11;

// A combo box that draws only its current title (the chevron is laid over it) and takes the wheel
// only while focused, so scrolling a form never changes a choice. Its container draws the ring of
// keyboard focus.
class PopUpPicker : public QComboBox
{
public:
    using QComboBox::QComboBox;

    // The stored reason outlives the focus, so it counts only together with hasFocus().
    bool keyboardFocus() const { return hasFocus() && m_keyboardFocus; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The base class is not called, so no native frame or arrow appears. The picker starts 9
        // px inside the container, hence chevronInset - 9: a 200 px wide picker leaves 200 - 2 -
        // 13 - 4 = 181 px for the title. Below 19 px the room would turn negative and is held at
        // 0.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The chevron lies over the trailing edge; the title stops before it.
        const int room = width() - (chevronInset - 9) - chevronSide - 4;
        painter.setFont(font());
        painter.setPen(VeltoUI::ink().resolve(this));
        const QString title = fontMetrics().elidedText(currentText(), Qt::ElideRight, qMax(0, room));
        painter.drawText(QRect(0, 0, qMax(0, room), height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         title);
    }

    void wheelEvent(QWheelEvent *event) override
    {
        // An ignored wheel event goes on to the parent, so the surrounding form scrolls instead.
        if (hasFocus())
            QComboBox::wheelEvent(event);
        else
            event->ignore();
    }

    void focusInEvent(QFocusEvent *event) override
    {
        // Any other reason, such as a mouse click, clears the flag and so hides the ring.
        m_keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
        QComboBox::focusInEvent(event);
        // The ring lies in the parent's area, which Qt doesn't repaint when the picker's focus
        // changes.
        if (parentWidget())
            parentWidget()->update();
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        QComboBox::focusOutEvent(event);
        if (parentWidget())
            parentWidget()->update();
    }

private:
    bool m_keyboardFocus = false;
};

// The pop-up list's items drawn from the list's own palette (the combo box's menu-like items
// would take the application's menu colours and ignore the appearance).
class ItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Rows are at least 28 high and 16 wider than their content, which pays for the 8 px taken off
    // each side in initStyleOption: 100 x 20 becomes 116 x 28.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(qMax(size.height(), 28));
        size.rwidth() += 16;
        return size;
    }

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus; // no focus frame inside the list
        option->rect.adjust(8, 0, -8, 0);
    }
};

} // namespace

ActionChoice::ActionChoice(const QStringList &options, const QString &value, const QString &label,
                           std::function<void(const QString &)> change, QWidget *parent)
    : QWidget(parent), onChange(std::move(change)), m_picker(new PopUpPicker)
{
    m_picker->addItems(options);
    if (!options.contains(value))
        m_picker->addItem(value);
    m_picker->setCurrentIndex(m_picker->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_picker->setFrame(false);
    // A combo box takes the focus from the wheel, and then the wheel, by default.
    m_picker->setFocusPolicy(Qt::StrongFocus);
    m_picker->setFont(VeltoUI::font(13));
    m_picker->setAccessibleName(label);
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_picker->setMinimumContentsLength(1);
    m_picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_picker->setItemDelegate(new ItemDelegate(m_picker));
    QAbstractItemView *list = m_picker->view();
    list->setTextElideMode(Qt::ElideRight);
    list->setFont(VeltoUI::font(13));
    ActionPalette::follow(m_picker, ActionPalette::menuRoles());
    ActionPalette::follow(list, ActionPalette::menuRoles());
    // The list's frame: the combo box gives it the menu colours again whenever it changes.
    ActionPalette::follow(list->parentWidget(), ActionPalette::menuRoles());

    VeltoUI::style(this, VeltoUI::surface(), 12, VeltoUI::line());
    VeltoUI::pin(m_picker, this, QMargins(9, 2, 9, 2));

    auto *chevron = new ActionNoninteractive;
    auto *glyph = ActionIconView::glyph(QStringLiteral("chevron.down"), chevronSide, VeltoUI::muted());
    VeltoUI::pin(glyph, chevron);
    chevron->setFixedSize(chevronSide, chevronSide);
    auto *overlay = new ActionNoninteractive;
    auto *row = new QHBoxLayout(overlay);
    row->setContentsMargins(0, 0, chevronInset, 0);
    row->addStretch(1);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    VeltoUI::pin(overlay, this);

    setFixedHeight(fieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(m_picker);

    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        if (auto handler = onChange)
            handler(m_picker->itemText(index));
    });
}

QString ActionChoice::value() const
{
    return m_picker->currentText();
}

QStringList ActionChoice::items() const
{
    QStringList titles;
    for (int i = 0; i < m_picker->count(); ++i)
        titles.append(m_picker->itemText(i));
    return titles;
}

void ActionChoice::paintEvent(QPaintEvent *)
{
    // The cast holds because the constructor creates m_picker as a PopUpPicker.
    if (!static_cast<PopUpPicker *>(m_picker)->keyboardFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ring = VeltoUI::accent().resolve(this);
    ring.setAlphaF(0.7f);
    painter.setPen(QPen(ring, 1.5));
    // The inset is half the 1.5 pen, so the stroke stays inside the widget; the radius shrinks
    // with it, 12 - 0.75 = 11.25.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 11.25, 11.25);
}
