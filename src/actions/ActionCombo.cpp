#include "actions/ActionCombo.h"

#include "actions/ActionInput.h"
#include "actions/ActionNoninteractive.h"
#include "actions/ActionPalette.h"
#include "ui/ActionIconView.h"
#include "ui/PlainText.h"
#include "ui/VeltoUI.h"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// A tool button that paints nothing itself: the chevron glyph is laid over it.
class BareToolButton : public QToolButton
{
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

ActionCombo::ActionCombo(const QStringList &suggestions, const QString &value, const QString &label, QWidget *parent)
    : QWidget(parent), m_options(new QMenu(this)), m_button(new BareToolButton)
{
    m_options->setFont(VeltoUI::font(13));
    ActionPalette::follow(m_options, ActionPalette::menuRoles());
    m_button->setAccessibleName(u"选择模型"_s);
    m_button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_button->setAutoRaise(true);
    // InstantPopup opens the menu on press, so the button needs no action of its own.
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setMenu(m_options);
    m_button->setFixedSize(15, 22);
    m_button->setFocusPolicy(Qt::TabFocus);
    m_button->setCursor(Qt::ArrowCursor);

    auto *chevron = new ActionNoninteractive;
    auto *glyph = ActionIconView::glyph(u"chevron.down"_s, 13, VeltoUI::muted());
    VeltoUI::pin(glyph, chevron);
    chevron->setFixedSize(13, 13);
    VeltoUI::pin(chevron, m_button, QMargins(1, 4, 1, 5));

    m_input = new ActionInput(value, u"默认模型"_s, false, label, m_button);
    VeltoUI::pin(m_input, this);
    setFixedHeight(ActionInput::fieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(m_input);

    // The guarded pointer turns the callback into a no-op once the combo is gone.
    QPointer<ActionCombo> self(this);
    m_input->onChange = [self](const QString &text) {
        if (self)
            self->report(text);
    };
    update(suggestions, value);
}

QString ActionCombo::text() const
{
    return m_input->text();
}

QStringList ActionCombo::suggestions() const
{
    QStringList titles;
    for (const QAction *action : m_options->actions())
        titles.append(action->data().toString());
    return titles;
}

void ActionCombo::update(const QStringList &suggestions, const QString &value)
{
    // A pull-down menu's title item is never listed, so only the suggestions become items.
    m_options->clear();
    for (const QString &suggestion : suggestions) {
        QAction *item = m_options->addAction(PlainText::menuTitle(suggestion));
        item->setData(suggestion);
        connect(item, &QAction::triggered, this, [this, suggestion] { choose(suggestion); });
    }
    m_input->field()->setText(value);
    m_input->field()->setCursorPosition(0);
}

void ActionCombo::choose(const QString &suggestion)
{
    // The field changes before the report, so a handler that calls text() already reads the new
    // choice.
    m_input->field()->setText(suggestion);
    report(suggestion);
}

void ActionCombo::report(const QString &text)
{
    if (auto handler = onChange) // a copy: the handler may replace onChange
        handler(text);
}
