/*
 * Builds palettes from the VeltoUI colours and gives them to the windows that would not inherit
 * one. After install, a new widget gets its palette from the event filter when it is polished, and
 * existing ones are updated by apply whenever the appearance changes. Both go through paletteFor,
 * so a widget gets the same colours either way.
 */
#include "ui/ApplicationTheme.h"

#include "ui/VeltoUI.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QToolTip>

namespace ApplicationTheme {

namespace {

constexpr QPalette::ColorGroup enabledGroups[] = {QPalette::Active, QPalette::Inactive};

// Menus, tooltips and dialogs: windows of their own that inherit no window's palette.
bool themed(const QWidget *widget)
{
    // The tooltip label is a private Qt class with no public header, so it is matched by class
    // name. The widget must not be null here.
    return qobject_cast<const QMenu *>(widget) || qobject_cast<const QDialog *>(widget)
           || widget->inherits("QTipLabel");
}

// Gives every themed widget its palette when it is first polished.
class PolishFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (themed(widget))
                widget->setPalette(paletteFor(widget));
        }
        // False lets the widget go on to handle its own Polish event.
        return false;
    }
};

// Re-applies the palettes to every themed widget that exists.
void apply()
{
    // Uses the application's mode; a tooltip label under a widget with its own appearance is
    // corrected through paletteFor.
    QToolTip::setPalette(menuPalette(Appearance::current()));
    for (QWidget *widget : QApplication::allWidgets()) {
        if (themed(widget))
            widget->setPalette(paletteFor(widget));
    }
}

} // namespace

// The colours are resolved for one mode, so the result is a snapshot that does not follow later
// changes.
QPalette palette(Appearance::Mode mode)
{
    const QColor ink = VeltoUI::ink().resolve(mode);
    const QColor muted = VeltoUI::muted().resolve(mode);
    const QColor paper = VeltoUI::paper().resolve(mode);
    const QColor surface = VeltoUI::surface().resolve(mode);
    const QColor tint = VeltoUI::tint().resolve(mode);
    const QColor line = VeltoUI::line().resolve(mode);
    const QColor accent = VeltoUI::accent().resolve(mode);
    QPalette p;
    auto set = [&p](QPalette::ColorRole role, const QColor &color) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setColor(group, role, color);
    };
    set(QPalette::Window, paper);
    set(QPalette::WindowText, ink);
    set(QPalette::Base, surface);
    set(QPalette::AlternateBase, tint);
    set(QPalette::ToolTipBase, surface);
    set(QPalette::ToolTipText, ink);
    set(QPalette::PlaceholderText, muted);
    set(QPalette::Text, ink);
    set(QPalette::Button, tint);
    set(QPalette::ButtonText, ink);
    set(QPalette::BrightText, surface);
    set(QPalette::Light, surface);
    set(QPalette::Midlight, tint);
    set(QPalette::Mid, line);
    set(QPalette::Dark, line);
    set(QPalette::Shadow, line);
    set(QPalette::Highlight, accent);
    set(QPalette::HighlightedText, surface);
    set(QPalette::Link, accent);
    set(QPalette::LinkVisited, accent);
    // Must come after the calls to set, which also fill the Disabled group and would overwrite
    // these fainter text colours.
    QColor disabledText = muted;
    disabledText.setAlphaF(0.6f);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

QPalette menuPalette(Appearance::Mode mode)
{
    QPalette p = palette(mode);
    const QColor surface = VeltoUI::surface().resolve(mode);
    // A selected menu row is drawn as ink on tint, in place of the surface on accent used
    // elsewhere.
    for (const QPalette::ColorGroup group : enabledGroups) {
        p.setColor(group, QPalette::Window, surface);
        p.setColor(group, QPalette::Highlight, VeltoUI::tint().resolve(mode));
        p.setColor(group, QPalette::HighlightedText, VeltoUI::ink().resolve(mode));
    }
    p.setColor(QPalette::Disabled, QPalette::Window, surface);
    return p;
}

QPalette paletteFor(const QWidget *widget)
{
    const Appearance::Mode mode = widget ? Appearance::of(widget) : Appearance::current();
    // A null widget falls through to the ordinary palette in the application's mode.
    if (qobject_cast<const QMenu *>(widget) || (widget && widget->inherits("QTipLabel")))
        return menuPalette(mode);
    return palette(mode);
}

void install()
{
    static bool installed = false;
    // A second call would add another filter and another connection.
    if (installed)
        return;
    installed = true;
    QApplication::setFont(VeltoUI::font(13));
    QToolTip::setFont(VeltoUI::font(12));
    // The application owns the filter, and as its event filter it sees events for other objects
    // too.
    qApp->installEventFilter(new PolishFilter(qApp));
    // Covers widgets that were polished before the filter existed.
    apply();
    // With qApp as context the connection ends with the application, which the Appearance object
    // outlives.
    QObject::connect(Appearance::instance(), &Appearance::changed, qApp, &apply);
}

} // namespace ApplicationTheme
