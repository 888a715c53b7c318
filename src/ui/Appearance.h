#pragma once

#include <QObject>
#include <QDBusMessage>
#include <optional>

class QWidget;

// The light or dark appearance of the application and of single widgets.
// The system value comes from the desktop portal's "color-scheme" setting when a session bus offers
// it, else from the lightness of the application palette. Tests and the gallery force a value.
// A widget may carry its own appearance; a widget without one takes its nearest parent's, and a
// top-level widget without one takes the application's.
class Appearance : public QObject
{
    Q_OBJECT

public:
    enum Mode { Light, Dark };
    Q_ENUM(Mode)

    static Appearance *instance();

    // The application's appearance: the forced one, else the system's.
    static Mode current();
    // The appearance a widget draws with (its own, a parent's, else the application's).
    static Mode of(const QWidget *widget);

    // Forces the application's appearance (nullopt follows the system again).
    static void force(std::optional<Mode> mode);
    // Gives a widget its own appearance (nullopt removes it).
    static void setOverride(QWidget *widget, std::optional<Mode> mode);
    static std::optional<Mode> overrideOf(const QWidget *widget);

Q_SIGNALS:
    // Emitted whenever the application's appearance or any widget's own appearance changes, after
    // the widgets concerned have been scheduled for repainting.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Appearance();
    void readPortal();
    void setSystemMode(Mode mode);
    // Repaints the widgets concerned (all when scope is nullptr) and emits changed().
    void announce(QWidget *scope);
    void setPortalScheme(std::optional<uint> scheme);
    Mode paletteMode() const;
    Q_SLOT void portalSettingChanged(const QDBusMessage &message);

    Mode m_system = Light;
    std::optional<Mode> m_forced;
    std::optional<Mode> m_portal;
};
