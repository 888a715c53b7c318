#include "chat/workspace/ConversationListPane.h"

#include <QDate>

#include "chat/ChatListRow.h"
#include "chat/ChatMenuCommand.h"
#include "chat/ChatSearchInput.h"
#include "chat/workspace/ChatScrollSetup.h"
#include "chat/workspace/VirtualColumn.h"
#include "model/ErrorText.h"
#include "store/VeltoStore.h"
#include "ui/VeltoButton.h"
#include "ui/VeltoLabel.h"
#include "ui/VeltoUI.h"

#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <cmath>

using namespace Qt::StringLiterals;

ConversationListPane::ConversationListPane(VeltoStore *store, QWidget *parent)
    : ChatFlippedView(parent), m_store(store)
{
    setupLabels();
    setupButtons();
    setupRows();
    // Children in the order they stack, later ones on top.
    m_heading->raise();
    m_create->raise();
    m_collapse->raise();
    m_search->raise();
    m_filters->raise();
    m_saved->raise();
    m_rowScroll->raise();
    m_emptyRows->raise();
}

ConversationListPane::~ConversationListPane()
{
    // The guarded pointer is null once a menu has deleted itself on closing, so only a menu that
    // still exists is closed here.
    if (m_menu)
        m_menu->close();
}

void ConversationListPane::setupLabels()
{
    m_heading = new VeltoLabel(u"会话"_s, this);
    m_heading->setFont(VeltoUI::font(18, QFont::DemiBold));
    m_heading->setColor(VeltoUI::ink());
    m_search = new ChatSearchInput(u"搜索标题或对话内容"_s, this);
    // A keystroke filters the rows here; nothing outside the pane changes with it.
    connect(m_search->input(), &QLineEdit::textChanged, this, [this] { reload(m_active); });
    m_emptyRows = new VeltoLabel(QString(), this);
    m_emptyRows->setFont(VeltoUI::font(13));
    m_emptyRows->setColor(VeltoUI::muted());
    m_emptyRows->setAlignment(Qt::AlignCenter);
}

void ConversationListPane::setupButtons()
{
    const QPointer<ConversationListPane> self(this);
    m_create = VeltoUI::button(u" 新建会话"_s, u"plus"_s, [self] {
        if (auto *owner = self.data())
            Q_EMIT owner->createRequested();
    });
    m_create->setParent(this);
    VeltoUI::style(m_create, VeltoUI::paper(), 12);

    m_collapse = VeltoUI::button(QString(), u"arrow.right.and.line.vertical.and.arrow.left"_s, [self] {
        if (auto *owner = self.data())
            Q_EMIT owner->collapseRequested();
    });
    m_collapse->setParent(this);
    m_collapse->setIcon(VeltoUI::icon(u"arrow.right.and.line.vertical.and.arrow.left"_s, 16, VeltoUI::muted()));
    m_collapse->setIconSize(QSize(16, 16));
    m_collapse->setToolTip(u"收起会话列表"_s);
    m_collapse->setAccessibleName(u"收起会话列表"_s);

    m_filters = VeltoUI::button(QString(), u"slider.horizontal.3"_s, [self] {
        if (auto *owner = self.data())
            owner->showFilters();
    });
    m_filters->setParent(this);
    m_filters->setToolTip(u"筛选 AI 指令"_s);
    m_filters->setAccessibleName(u"筛选 AI 指令"_s);

    m_saved = VeltoUI::button(QString(), u"square.and.arrow.down"_s, [self] {
        if (auto *owner = self.data())
            owner->toggleOnlySaved();
    });
    m_saved->setParent(this);
    m_saved->setToolTip(u"仅显示已保存的会话"_s);
    m_saved->setAccessibleName(u"仅显示已保存的会话"_s);
}

void ConversationListPane::setupRows()
{
    m_rowScroll = new QScrollArea(this);
    m_rowDocument = new ChatFlippedView;
    ChatScrollSetup::configure(m_rowScroll, m_rowDocument, Qt::Vertical);
    m_column = new VirtualColumn(m_rowScroll, m_rowDocument, ChatLayout::rowPitch);
    // The frame function reads the stored frames on every call, so rows take the width of the
    // latest placement without the function being set again.
    m_column->setFrame([this](int index) { return ChatLayout::rowFrame(m_frames.rowDocument.width(), index); });
}

QList<ChatListRow *> ConversationListPane::builtRows() const
{
    QList<ChatListRow *> rows;
    // The cast holds because the row factory given to the column creates no other widget type.
    for (QWidget *row : m_column->builtRows())
        rows.append(static_cast<ChatListRow *>(row));
    return rows;
}

ChatListRow *ConversationListPane::makeRow(int index)
{
    if (index < 0 || index >= m_shown.size())
        return nullptr;
    const Conversation &chat = m_shown.at(index);
    const QUuid id = chat.id;
    const QPointer<ConversationListPane> self(this);
    auto *row = new ChatListRow(
        chat, m_active == id, ConversationFilter::dateString(chat.updatedAt, m_now),
        [self, id] {
            if (auto *owner = self.data())
                Q_EMIT owner->openRequested(id);
        },
        [self, id] {
            ConversationListPane *owner = self.data();
            if (!owner)
                return;
            VeltoStore *store = owner->m_store.data();
            if (!store)
                return;
            Q_EMIT owner->aboutToChange();
            try {
                store->toggleSaved(id);
            } catch (const std::exception &error) {
                // The pane may be gone once the store has notified.
                if (auto *still = self.data())
                    Q_EMIT still->failed(ErrorText::describe(error));
            }
        },
        [self, id] {
            ConversationListPane *owner = self.data();
            if (!owner || !owner->m_store)
                return;
            if (const std::optional<Conversation> found = owner->m_store->conversation(id))
                Q_EMIT owner->deletionRequested(*found);
        });
    return row;
}

void ConversationListPane::reload(const std::optional<QUuid> &active)
{
    const std::optional<QUuid> previousActive = m_active;
    const QDate previousDay = m_now.toDateTime().toLocalTime().date();
    m_active = active;
    const QList<Conversation> all = m_store ? m_store->conversations() : QList<Conversation>();
    m_now = m_store ? m_store->referenceDate() : VeltoDate::now();
    ConversationFilter::Criteria criteria;
    criteria.query = m_search->input()->text();
    criteria.onlySaved = m_onlySaved;
    criteria.actionIDs = m_filterIDs;
    QList<Conversation> shown = m_filter.apply(all, criteria);
    // The very list the rows were built from (shared, so unchanged), the same selection and day:
    // the rows stay (a search keystroke that keeps every conversation).
    const bool same = shown.constData() == m_shown.constData() && shown.size() == m_shown.size()
                      && active == previousActive && m_now.toDateTime().toLocalTime().date() == previousDay
                      && m_column->count() == shown.size();
    m_shown = std::move(shown);

    m_rowDocument->resize(int(std::ceil(m_frames.rowDocument.width())), int(m_shown.size()) * ChatLayout::rowPitch);
    if (!same)
        m_column->reset(int(m_shown.size()), [this](int index) { return makeRow(index); });

    m_emptyRows->setVisible(m_shown.isEmpty());
    m_emptyRows->setText(ConversationFilter::emptyText(!all.isEmpty()));
    styleToggles();
    scheduleLayout();
}

void ConversationListPane::styleToggles()
{
    // The saved button's icon is replaced here on each reload, so the one given at creation lasts
    // only until the first.
    m_saved->setIcon(VeltoUI::icon(u"opticaldiscdrive"_s, 16, m_onlySaved ? VeltoUI::accent() : VeltoUI::muted()));
    m_saved->setIconSize(QSize(16, 16));
    VeltoUI::style(m_saved, m_onlySaved ? VeltoUI::tint() : VeltoUI::surface(), 12, VeltoUI::line());
    VeltoUI::style(m_filters, m_filterIDs.isEmpty() ? VeltoUI::surface() : VeltoUI::tint(), 12, VeltoUI::line());
}

void ConversationListPane::toggleOnlySaved()
{
    m_onlySaved = !m_onlySaved;
    reload(m_active);
}

void ConversationListPane::showFilters()
{
    // A second click replaces an open menu instead of stacking another on it.
    if (m_menu)
        m_menu->close();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = menu;
    const QPointer<ConversationListPane> self(this);
    // An empty set means no restriction, so this entry clears the set rather than adding every id
    // to it.
    auto *all = new ChatMenuCommand(u"全部指令"_s, [self] {
        ConversationListPane *owner = self.data();
        if (!owner)
            return;
        owner->m_filterIDs.clear();
        owner->reload(owner->m_active);
    }, menu);
    all->setCheckable(true);
    all->setChecked(m_filterIDs.isEmpty());
    menu->addAction(all);

    const QList<ConversationFilter::MenuEntry> entries = m_store
        ? ConversationFilter::menuEntries(m_store->actions(), m_store->conversations())
        : QList<ConversationFilter::MenuEntry>();
    for (const ConversationFilter::MenuEntry &entry : entries) {
        const QUuid id = entry.id;
        auto *item = new ChatMenuCommand(entry.name, [self, id] {
            ConversationListPane *owner = self.data();
            if (!owner)
                return;
            // Removal reports whether the id was there, which makes this a toggle. With A and B
            // chosen, clicking B leaves A; clicking A as well leaves the set empty, and
            // conversations of every action show again.
            if (!owner->m_filterIDs.remove(id))
                owner->m_filterIDs.insert(id);
            owner->reload(owner->m_active);
        }, menu);
        item->setCheckable(true);
        item->setChecked(m_filterIDs.contains(id));
        menu->addAction(item);
    }
    // Opens 3 pixels below the button's lower left corner, in screen coordinates.
    menu->popup(m_filters->mapToGlobal(QPoint(0, m_filters->height() + 3)));
}

void ConversationListPane::place(const ChatLayout::ListFrames &frames)
{
    // The widths must be compared before the stored frames are overwritten. Row frames here depend
    // on width and index alone, so a change of height or position needs no new row layout.
    const bool widthChanged = frames.rowDocument.width() != m_frames.rowDocument.width();
    m_frames = frames;
    // The children come first, so the row document has its new width when the column lays its rows
    // out.
    layoutChildren();
    if (widthChanged)
        m_column->relayout();
}

void ConversationListPane::layoutChildren()
{
    const ChatLayout::ListFrames &f = m_frames;
    m_heading->setGeometry(f.heading);
    m_collapse->setGeometry(f.collapse);
    m_create->setGeometry(f.create);
    m_search->setGeometry(f.search);
    m_filters->setGeometry(f.filters);
    m_saved->setGeometry(f.saved);
    m_rowScroll->setGeometry(f.rowScroll);
    m_emptyRows->setGeometry(f.emptyRows);
    m_rowDocument->resize(int(std::ceil(f.rowDocument.width())), int(m_shown.size()) * ChatLayout::rowPitch);
}
