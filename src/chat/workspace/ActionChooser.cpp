#include "chat/workspace/ActionChooser.h"

#include "chat/ChatChoiceRow.h"
#include "chat/ChatSearchInput.h"
#include "chat/workspace/ActionChoices.h"
#include "chat/workspace/ChatPicture.h"
#include "chat/workspace/ChatScrollSetup.h"
#include "ui/VeltoLabel.h"
#include "ui/VeltoUI.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <cmath>

using namespace Qt::StringLiterals;

ActionChooser::ActionChooser(QWidget *parent) : ChatFlippedView(parent)
{
    m_bird = new ChatPicture(u"bird"_s, u"svg"_s, this);
    m_title = new VeltoLabel(u"选择 AI 指令"_s, this);
    m_title->setFont(VeltoUI::font(19, QFont::DemiBold));
    m_title->setColor(VeltoUI::ink());
    m_title->setAlignment(Qt::AlignCenter);
    m_search = new ChatSearchInput(u"搜索 AI 指令"_s, this);
    m_search->input()->installEventFilter(this);
    m_scroll = new QScrollArea(this);
    m_choices = new ChatFlippedView;
    ChatScrollSetup::configure(m_scroll, m_choices, Qt::Vertical);
    m_empty = new VeltoLabel(u"没有可用指令"_s, this);
    m_empty->setFont(VeltoUI::font(13));
    m_empty->setColor(VeltoUI::muted());
    m_empty->setAlignment(Qt::AlignCenter);
}

void ActionChooser::reload(const QList<ActionDefinition> &actions, const std::optional<QUuid> &selectedAction)
{
    for (ChatChoiceRow *row : std::as_const(m_rows)) {
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    const QString query = m_search->input()->text();
    m_offered = ActionChoices::candidates(actions, query);
    const QPointer<ActionChooser> self(this);
    for (const ActionDefinition &action : std::as_const(m_offered)) {
        auto *row = new ChatChoiceRow(action, selectedAction == action.id, [self, action] {
            if (auto *owner = self.data())
                Q_EMIT owner->chosen(action);
        }, m_choices);
        // In its place before it shows, not at the list's top.
        row->setGeometry(ChatLayout::choiceFrame(m_frames.contentWidth, int(m_rows.size())));
        row->show();
        m_rows.append(row);
    }
    m_empty->setVisible(m_rows.isEmpty());
    m_empty->setText(ActionChoices::emptyText(query));
    scheduleLayout();
}

bool ActionChooser::chooseFirst()
{
    if (m_offered.isEmpty())
        return false;
    Q_EMIT chosen(m_offered.constFirst());
    return true;
}

void ActionChooser::place(qreal detailWidth)
{
    // The width must be stored before the layout runs, since layoutChildren() reads it from the
    // member while taking the height from the widget.
    m_detailWidth = detailWidth;
    layoutNow();
}

void ActionChooser::layoutChildren()
{
    m_frames = ChatLayout::chooserFrames(m_detailWidth, height(), int(m_rows.size()));
    const ChatLayout::ChooserFrames &f = m_frames;
    m_bird->setGeometry(f.bird);
    m_title->setGeometry(f.chooseTitle);
    m_search->setGeometry(f.searchAction);
    m_scroll->setGeometry(f.choiceScroll);
    m_empty->setGeometry(f.emptyChoices);
    // Rounds up so that a fractional content size does not cut off the last pixel of the rows.
    m_choices->resize(int(std::ceil(f.choices.width())), int(std::ceil(f.choices.height())));
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_rows.at(i)->setGeometry(ChatLayout::choiceFrame(f.contentWidth, int(i)));
}

bool ActionChooser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search->input() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool returnKey = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Return picks the first choice; with none it passes on.
        if (returnKey && (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier)) {
            if (chooseFirst())
                return true;
        }
    }
    return ChatFlippedView::eventFilter(watched, event);
}
