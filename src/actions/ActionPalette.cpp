/*
 * Keeps a widget's palette in step with kit colours. follow() attaches a helper object that
 * resolves its list of roles against the widget at once, then again on each appearance change,
 * show or change of parent. textRoles() and menuRoles() supply ready lists for it.
 */
#include "actions/ActionPalette.h"

#include "ui/Appearance.h"

#include <QEvent>
#include <QWidget>

namespace ActionPalette {

namespace {

class Follower : public QObject
{
public:
    // Being a child of the widget, the follower is deleted with it, so m_widget needs no null
    // check.
    Follower(QWidget *widget, Roles roles) : QObject(widget), m_widget(widget), m_roles(std::move(roles))
    {
        widget->installEventFilter(this);
        connect(Appearance::instance(), &Appearance::changed, this, &Follower::apply);
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange))
            apply();
        return QObject::eventFilter(watched, event);
    }

private:
    void apply()
    {
        // Starts from the current palette, so roles outside the list keep their colours; a listed
        // role is set for the active, inactive and disabled groups alike.
        QPalette palette = m_widget->palette();
        for (const auto &[role, color] : m_roles)
            palette.setColor(role, color.resolve(m_widget));
        // Skips the palette change event and repaint when nothing differs.
        if (palette != m_widget->palette())
            m_widget->setPalette(palette);
    }

    QWidget *m_widget;
    Roles m_roles;
};

} // namespace

// A null widget is ignored. Each call adds another follower; it does not replace an earlier one.
void follow(QWidget *widget, const Roles &roles)
{
    if (widget)
        new Follower(widget, roles);
}

Roles textRoles()
{
    // The transparent base lets the fill of the box around the control show through.
    return {{QPalette::Text, VeltoUI::ink()},
            {QPalette::WindowText, VeltoUI::ink()},
            {QPalette::ButtonText, VeltoUI::ink()},
            {QPalette::PlaceholderText, VeltoUI::muted()},
            {QPalette::Base, QColor(Qt::transparent)},
            {QPalette::Highlight, VeltoUI::lilac()},
            {QPalette::HighlightedText, VeltoUI::ink()}};
}

Roles menuRoles()
{
    return {{QPalette::Window, VeltoUI::surface()},
            {QPalette::Base, VeltoUI::surface()},
            {QPalette::Button, VeltoUI::surface()},
            {QPalette::Text, VeltoUI::ink()},
            {QPalette::WindowText, VeltoUI::ink()},
            {QPalette::ButtonText, VeltoUI::ink()},
            {QPalette::Highlight, VeltoUI::tint()},
            {QPalette::HighlightedText, VeltoUI::ink()},
            {QPalette::Light, VeltoUI::line()},
            {QPalette::Mid, VeltoUI::line()},
            {QPalette::Dark, VeltoUI::line()}};
}

} // namespace ActionPalette
