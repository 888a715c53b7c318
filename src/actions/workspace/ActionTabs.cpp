#include "actions/workspace/ActionTabs.h"

#include "actions/ActionClickable.h"
#include "actions/workspace/ActionWorkspaceKit.h"
#include "ui/ActionIconView.h"
#include "ui/SideScroll.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"
#include "ui/VeltoUI.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ActionWorkspaceKit::call;
using ActionWorkspaceKit::glyphButton;

namespace {

VeltoUI::Color selectedTabFill()
{
    // Works on a copy of the line colour and scales the alpha of both appearances: an opaque 1.0
    // becomes 0.32, and an alpha of 0.5 becomes 0.16.
    VeltoUI::Color fill = VeltoUI::line();
    fill.light.setAlphaF(fill.light.alphaF() * 0.32f);
    fill.dark.setAlphaF(fill.dark.alphaF() * 0.32f);
    return fill;
}

} // namespace

ActionTabs::ActionTabs(Commands commands, QWidget *parent) : QWidget(parent), m_commands(std::move(commands))
{
    auto *pane = new QVBoxLayout(this);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(0);
    setupBar(pane);
    pane->addWidget(ActionWorkspaceKit::hairline(Qt::Horizontal));
    setupHost(pane);
}

void ActionTabs::setupBar(QVBoxLayout *pane)
{
    m_tabBar = new QWidget;
    m_tabBar->setFixedHeight(barHeight);
    auto *bar = new QHBoxLayout(m_tabBar);
    bar->setContentsMargins(0, 0, 0, 0);
    pane->addWidget(m_tabBar);
}

void ActionTabs::setupHost(QVBoxLayout *pane)
{
    m_host = new QWidget;
    m_hostLayout = new QVBoxLayout(m_host);
    m_hostLayout->setContentsMargins(0, 0, 0, 0);
    m_hostLayout->setSpacing(0);
    m_emptyText = new VeltoLabel(u"选择或新建一条指令"_s);
    m_emptyText->setFont(VeltoUI::font(14));
    m_emptyText->setColor(VeltoUI::muted());
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_hostLayout->addWidget(m_emptyText);
    pane->addWidget(m_host, 1);
}

void ActionTabs::setTabs(const QList<Tab> &tabs, bool showExpand)
{
    // Called from the tabs' own clicks: the old row goes once control returns.
    if (m_barRow) {
        ActionWorkspaceKit::retire(m_barRow);
        m_barRow->deleteLater();
    }
    m_tabs.clear();
    m_expand = nullptr;
    m_close = nullptr;

    m_barRow = new QWidget(m_tabBar);
    m_tabBar->layout()->addWidget(m_barRow);
    auto *row = new QHBoxLayout(m_barRow);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);

    if (showExpand) {
        m_expand = glyphButton(u"wand-sparkles"_s, 16, QSize(28, 28), u"展开指令列表"_s,
                               [this] { call(m_commands.expand); });
        row->addWidget(m_expand, 0, Qt::AlignVCenter);
    }

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Not a Tab stop: it draws no focus ring, and the controls inside it take the focus.
    m_scroll->setFocusPolicy(Qt::ClickFocus);
    m_scroll->setFixedHeight(tabHeight);
    m_scroll->setWidgetResizable(true);
    SideScroll::install(m_scroll);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *document = new QWidget;
    auto *strip = new QHBoxLayout(document);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(0);
    strip->setSizeConstraint(QLayout::SetMinAndMaxSize);
    ActionClickable *selected = nullptr;
    for (const Tab &tab : tabs) {
        ActionClickable *view = makeTab(tab);
        strip->addWidget(view, 0, Qt::AlignVCenter);
        m_tabs.append({tab.id, view});
        if (tab.selected)
            selected = view;
    }
    strip->addStretch(1);
    m_scroll->setWidget(document);
    document->setAutoFillBackground(false);
    row->addWidget(m_scroll, 1, Qt::AlignVCenter);
    m_barRow->show();

    if (selected && window() && window()->isVisible()) {
        QPointer<QScrollArea> area = m_scroll;
        QTimer::singleShot(0, selected, [selected, area] {
            if (area)
                SideScroll::reveal(area, selected);
        });
    }
}

ActionClickable *ActionTabs::makeTab(const Tab &tab)
{
    // The id is copied because the callbacks run long after the caller's tab list may be gone.
    const QUuid id = tab.id;
    auto *view = new ActionClickable([this, id] { call(m_commands.open, id); });
    view->setAccessibleName(tab.title);
    view->setFixedSize(tab.selected ? selectedTabWidth : tabWidth, tabHeight);
    VeltoUI::style(view, tab.selected ? selectedTabFill() : ActionWorkspaceKit::clear(), 10);

    const VeltoUI::Color &tint = tab.selected ? VeltoUI::ink() : VeltoUI::muted();
    auto *content = new QHBoxLayout(view);
    content->setContentsMargins(12, 0, 8, 0);
    content->setSpacing(6);
    auto *icon = new ActionIconView(tab.action, 14, tint);
    // As with the title below, clicks on the icon fall through to the tab itself.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    content->addWidget(icon, 0, Qt::AlignVCenter);
    auto *title = new VeltoLabel(tab.title);
    title->setFont(VeltoUI::font(12));
    title->setColor(tint);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    content->addWidget(title, 0, Qt::AlignVCenter);
    content->addStretch(1);
    // Only the selected tab gets a close button, so m_close stays null when no tab is selected.
    if (tab.selected) {
        m_close = glyphButton(u"xmark"_s, 13, QSize(13, 20), u"关闭"_s + tab.title, [this, id] { call(m_commands.close, id); });
        content->addWidget(m_close, 0, Qt::AlignVCenter);
    }
    return view;
}

void ActionTabs::showEditor(QWidget *editor)
{
    if (m_shown && m_shown != editor) {
        m_hostLayout->removeWidget(m_shown);
        ActionWorkspaceKit::retire(m_shown);
    }
    if (!editor) {
        m_shown = nullptr;
        m_emptyText->show();
        return;
    }
    m_emptyText->hide();
    if (editor->parentWidget() != m_host)
        editor->setParent(m_host);
    if (m_hostLayout->indexOf(editor) < 0)
        m_hostLayout->addWidget(editor, 1);
    editor->show();
    m_shown = editor;
}

QList<ActionClickable *> ActionTabs::tabViews() const
{
    QList<ActionClickable *> views;
    for (const auto &entry : m_tabs)
        views.append(entry.second);
    return views;
}

ActionClickable *ActionTabs::tab(const QUuid &id) const
{
    for (const auto &entry : m_tabs) {
        if (entry.first == id)
            return entry.second;
    }
    return nullptr;
}
