#include "actions/workspace/ActionListPane.h"

#include "actions/ActionForm.h"
#include "actions/ActionLayout.h"
#include "actions/ActionPalette.h"
#include "actions/ActionSwitch.h"
#include "actions/workspace/ActionListModel.h"
#include "actions/workspace/ActionListRow.h"
#include "actions/workspace/ActionWorkspaceKit.h"
#include "ui/ActionIconView.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"
#include "ui/VeltoUI.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ActionWorkspaceKit::call;
using ActionWorkspaceKit::glyphButton;
using ActionWorkspaceKit::retire;

ActionListPane::ActionListPane(Source source, Commands commands, QWidget *parent)
    : QWidget(parent), m_source(std::move(source)), m_commands(std::move(commands))
{
    auto *pane = new QVBoxLayout(this);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(0);
    setupHeader(pane);
    pane->addSpacing(14);
    setupCommands(pane);
    pane->addSpacing(20);
    setupRows(pane);
    // Needs the filter button from setupCommands(). No rows are built here; the owner asks for
    // them with refreshRows().
    updateFilter();
}

void ActionListPane::setupHeader(QVBoxLayout *pane)
{
    auto *header = new QWidget;
    header->setFixedHeight(48);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(8);
    auto *title = new VeltoLabel(u"AI 指令"_s);
    title->setFont(VeltoUI::font(18, QFont::DemiBold));
    title->setColor(VeltoUI::ink());
    row->addWidget(title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_collapseButton = glyphButton(u"collapse"_s, 16, QSize(28, 28), u"收起指令列表"_s, [this] { call(m_commands.collapse); });
    row->addWidget(m_collapseButton, 0, Qt::AlignVCenter);
    pane->addWidget(header);
}

VeltoButton *ActionListPane::contentButton(const QString &glyph, const QString &title, std::function<void()> action)
{
    ActionForm::Content content;
    content.glyph = glyph;
    content.glyphSize = 14;
    content.glyphColor = VeltoUI::muted();
    content.label = title;
    content.labelFont = VeltoUI::font(12, QFont::Medium);
    content.labelColor = VeltoUI::muted();
    content.spacing = 6;
    VeltoButton *button = ActionForm::contentButton(content, QSize(0, 35), std::move(action));
    // The two buttons share the row's width.
    button->setMinimumWidth(0);
    button->setMaximumWidth(QWIDGETSIZE_MAX);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    VeltoUI::style(button, VeltoUI::paper(), 12);
    return button;
}

void ActionListPane::setupCommands(QVBoxLayout *pane)
{
    auto *column = new QWidget;
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(20, 0, 20, 0);
    stack->setSpacing(11);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_newButton = contentButton(u"plus"_s, u"新建指令"_s, [this] { call(m_commands.newAction); });
    m_importButton = contentButton(u"square.and.arrow.down"_s, u"导入指令"_s, [this] { call(m_commands.importAction); });
    // Equal stretch factors split the row evenly between the two buttons.
    buttons->addWidget(m_newButton, 1);
    buttons->addWidget(m_importButton, 1);
    stack->addLayout(buttons);

    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    auto *box = new QWidget;
    box->setFixedHeight(34);
    VeltoUI::style(box, VeltoUI::surface(), 12, VeltoUI::line());
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(10, 0, 10, 0);
    boxRow->setSpacing(5);
    boxRow->addWidget(ActionIconView::glyph(u"magnifyingglass"_s, 15, VeltoUI::muted()), 0, Qt::AlignVCenter);
    m_search = new QLineEdit;
    m_search->setFrame(false);
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_search->setFont(VeltoUI::font(13));
    m_search->setPlaceholderText(u"搜索指令名称"_s);
    m_search->setAccessibleName(u"搜索指令名称"_s);
    // Ignored makes the layout disregard the field's own preferred width, so it takes what the box
    // has left.
    m_search->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    ActionPalette::follow(m_search, ActionPalette::textRoles());
    // Each keystroke rebuilds the rows. refreshRows() relies on the layout and scroll area that
    // setupRows() makes later, so the text must not be changed before construction is finished.
    connect(m_search, &QLineEdit::textChanged, this, &ActionListPane::refreshRows);
    boxRow->addWidget(m_search, 1, Qt::AlignVCenter);
    searchRow->addWidget(box, 1);

    m_filterButton = glyphButton(u"line.3.horizontal.decrease"_s, 15, QSize(34, 34), u"仅显示已启用"_s,
                                 [this] { setOnlyEnabled(!m_onlyEnabled); });
    searchRow->addWidget(m_filterButton, 0, Qt::AlignVCenter);
    stack->addLayout(searchRow);

    pane->addWidget(column);
}

void ActionListPane::setupRows(QVBoxLayout *pane)
{
    auto *content = new QWidget;
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(rowSpacing);
    // Stands in for the rows not built yet. It has to stay behind the rows, which materialize()
    // inserts by index in front of it.
    m_tail = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_rows->addItem(m_tail);
    // Takes up the spare height, so a short list stays at the top.
    m_rows->addStretch(1);
    m_scroll = ActionLayout::scroll(content, QMargins(10, 0, 10, 10));
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ActionListPane::materializeVisible);
    // A taller viewport can uncover more rows without moving the scroll bar, so valueChanged alone
    // would miss it.
    m_scroll->viewport()->installEventFilter(this);
    pane->addWidget(m_scroll, 1);
}

bool ActionListPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        materializeVisible();
    // The event is only observed and passed on, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// Rebuilds even when the value is unchanged; the button's style and the rows both follow from
// m_onlyEnabled, so they are updated together.
void ActionListPane::setOnlyEnabled(bool onlyEnabled)
{
    m_onlyEnabled = onlyEnabled;
    updateFilter();
    refreshRows();
}

void ActionListPane::updateFilter()
{
    const VeltoUI::Color &glyph = m_onlyEnabled ? VeltoUI::accent() : VeltoUI::muted();
    const QIcon image = VeltoUI::vector(u"line.3.horizontal.decrease"_s, 15, glyph);
    // A null icon is not set, so the button keeps the one it has.
    if (!image.isNull())
        m_filterButton->setIcon(image);
    VeltoUI::style(m_filterButton, m_onlyEnabled ? VeltoUI::tint() : VeltoUI::surface(), 12, VeltoUI::line());
    m_filterButton->setAccessibleDescription(m_onlyEnabled ? u"仅已启用"_s : u"全部指令"_s);
}

void ActionListPane::refreshRows()
{
    // A row that has the keyboard focus hands it to its successor, the switch to the switch.
    std::optional<QUuid> focusedRow;
    bool focusedSwitch = false;
    if (QWidget *focus = QApplication::focusWidget()) {
        for (ActionListRow *row : std::as_const(m_rowViews)) {
            if (focus == row || row->isAncestorOf(focus)) {
                focusedRow = row->action().id;
                focusedSwitch = focus == row->enableSwitch();
            }
        }
    }
    // Rows may be asking for this rebuild from their own callbacks: they go once control returns.
    for (ActionListRow *row : std::exchange(m_rowViews, {})) {
        m_rows->removeWidget(row);
        retire(row);
        row->deleteLater();
    }
    if (m_emptyBox) {
        m_rows->removeWidget(m_emptyBox);
        retire(m_emptyBox);
        m_emptyBox->deleteLater();
        m_emptyBox = nullptr;
        m_emptyText = nullptr;
    }

    const QList<ActionDefinition> all = m_source.actions ? m_source.actions() : QList<ActionDefinition>();
    m_kept = ActionListModel::visible(all, m_search->text(), m_onlyEnabled);
    m_selectedAtBuild = m_source.selected ? m_source.selected() : std::nullopt;

    if (m_kept.isEmpty()) {
        m_emptyBox = new QWidget(m_rows->parentWidget());
        auto *box = new QVBoxLayout(m_emptyBox);
        box->setContentsMargins(4, 14, 4, 14);
        m_emptyText = new VeltoLabel(u"没有符合条件的指令"_s);
        m_emptyText->setFont(VeltoUI::font(13));
        m_emptyText->setColor(VeltoUI::muted());
        m_emptyText->setAlignment(Qt::AlignCenter);
        box->addWidget(m_emptyText);
        m_rows->insertWidget(0, m_emptyBox);
    }
    materializeVisible();
    if (ActionListRow *successor = focusedRow ? row(*focusedRow) : nullptr) {
        QWidget *target = focusedSwitch ? static_cast<QWidget *>(successor->enableSwitch()) : successor;
        // Rows and switches take the focus only from the keyboard: it comes back with its ring.
        target->setFocus(Qt::TabFocusReason);
    }
}

void ActionListPane::materializeVisible()
{
    // Rows are made from the top down as far as the visible area reaches (and a little beyond);
    // the rest of the list is a spacer of their height until it is scrolled into view.
    const int pitch = ActionListRow::rowHeight + rowSpacing;
    const int reach = m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height();
    // With a pitch of 50, a scroll position of 200 and a viewport 600 high, reach is 800 and 800 /
    // 50 + 4 = 20 rows are wanted, unless initialRows is larger. The next line caps this at the
    // number of kept actions, so an empty list builds none.
    const qsizetype wanted = std::max<qsizetype>(initialRows, reach / pitch + 4);
    materialize(std::min(wanted, m_kept.size()));
}

// Only ever adds rows: a smaller count, as after scrolling back up, leaves the built ones in place
// until refreshRows().
void ActionListPane::materialize(qsizetype count)
{
    QWidget *content = m_rows->parentWidget();
    const bool grows = m_rowViews.size() < count;
    while (m_rowViews.size() < count) {
        // The number of rows built is also the index of the next action, so row i shows m_kept[i].
        const ActionDefinition &action = m_kept.at(m_rowViews.size());
        const QUuid id = action.id;
        // The handlers capture the id and the action by value. `action` refers into m_kept, which
        // a rebuild started from one of these handlers replaces while the old row still exists.
        auto *row = new ActionListRow(
            action, m_selectedAtBuild == id, [this, id] { call(m_commands.open, id); },
            [this, id](bool on) { call(m_commands.toggle, id, on); },
            [this, action] { call(m_commands.exportAction, action); },
            [this, action] { call(m_commands.duplicate, action); },
            [this, action] { call(m_commands.remove, action); }, content);
        m_rows->insertWidget(int(m_rowViews.size()), row);
        m_rowViews.append(row);
    }
    const qsizetype rest = m_kept.size() - m_rowViews.size();
    const int pitch = ActionListRow::rowHeight + rowSpacing;
    // With 30 actions kept, 20 rows built and a pitch of 50, the spacer is 500 high; once every
    // row exists it shrinks to 0.
    const int tail = rest > 0 ? int(rest) * pitch : 0;
    if (grows || m_tail->sizeHint().height() != tail) {
        m_tail->changeSize(0, tail, QSizePolicy::Minimum, QSizePolicy::Fixed);
        // A layout does not notice changeSize() on its own and would keep the old geometry without
        // this call.
        m_rows->invalidate();
    }
}

QList<ActionListRow *> ActionListPane::rows() const { return m_rowViews; }

// Finds built rows only: null can mean that the action is filtered out, or that its row has not
// been scrolled into reach yet.
ActionListRow *ActionListPane::row(const QUuid &id) const
{
    for (ActionListRow *view : m_rowViews) {
        if (view->action().id == id)
            return view;
    }
    return nullptr;
}
