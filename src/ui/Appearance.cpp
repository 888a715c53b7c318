#include "ui/Appearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QHash>
#include <QPalette>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

const QString portalService = u"org.freedesktop.portal.Desktop"_s;
const QString portalPath = u"/org/freedesktop/portal/desktop"_s;
const QString portalInterface = u"org.freedesktop.portal.Settings"_s;
const QString appearanceGroup = u"org.freedesktop.appearance"_s;
const QString colorSchemeKey = u"color-scheme"_s;

// Unwraps the nested variants the portal's Read method returns.
QVariant unwrap(QVariant value)
{
    // Each pass removes one layer, so a number inside two variants comes out after two passes and
    // a plain value passes through unchanged.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

// The widgets with an appearance of their own, until they go. Looked up on every colour a widget
// resolves while painting, so an application without any answers at once.
struct Override
{
    Appearance::Mode mode;
    QMetaObject::Connection gone;
};

QHash<const QWidget *, Override> &overrides()
{
    static QHash<const QWidget *, Override> all;
    return all;
}

} // namespace

Appearance *Appearance::instance()
{
    // Never deleted, so callers may keep the pointer until the process ends.
    static Appearance *const appearance = new Appearance;
    return appearance;
}

Appearance::Appearance()
{
    // Assigned directly because setSystemMode calls current(), which would re-enter instance()
    // while its static is still being initialised.
    m_system = paletteMode();
    if (qApp)
        qApp->installEventFilter(this);
    readPortal();
}

Appearance::Mode Appearance::current()
{
    Appearance *self = instance();
    return self->m_forced.value_or(self->m_system);
}

Appearance::Mode Appearance::of(const QWidget *widget)
{
    const auto &all = overrides();
    if (!all.isEmpty()) {
        for (const QWidget *w = widget; w; w = w->parentWidget()) {
            if (const auto found = all.constFind(w); found != all.constEnd())
                return found->mode;
        }
    }
    return current();
}

void Appearance::force(std::optional<Mode> mode)
{
    Appearance *self = instance();
    const Mode before = current();
    self->m_forced = mode;
    if (current() != before)
        self->announce(nullptr);
}

void Appearance::setOverride(QWidget *widget, std::optional<Mode> mode)
{
    if (!widget || overrideOf(widget) == mode)
        return;
    auto &all = overrides();
    if (!mode) {
        QObject::disconnect(all.take(widget).gone);
    } else if (const auto found = all.find(widget); found != all.end()) {
        found->mode = *mode;
    } else {
        const QWidget *key = widget;
        all.insert(key, {*mode, connect(widget, &QObject::destroyed, instance(), [key] { overrides().remove(key); })});
    }
    instance()->announce(widget);
}

std::optional<Appearance::Mode> Appearance::overrideOf(const QWidget *widget)
{
    const auto &all = overrides();
    if (const auto found = all.constFind(widget); found != all.constEnd())
        return found->mode;
    return std::nullopt;
}

void Appearance::announce(QWidget *scope)
{
    // Custom-drawn widgets resolve their colours while painting: repaint them all.
    if (scope) {
        scope->update();
        // findChildren is recursive, so deeper descendants that inherit the new mode are repainted
        // too.
        for (QWidget *child : scope->findChildren<QWidget *>())
            child->update();
    } else if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        for (QWidget *widget : QApplication::allWidgets())
            widget->update();
    }
    Q_EMIT changed();
}

bool Appearance::eventFilter(QObject *watched, QEvent *event)
{
    // While the portal states a preference, palette changes are ignored; once it reports none,
    // they count again.
    if (watched == qApp
        && (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange)
        && !m_portal)
        setSystemMode(paletteMode());
    return QObject::eventFilter(watched, event);
}

Appearance::Mode Appearance::paletteMode() const
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return Light;
    const QPalette palette = QApplication::palette();
    // Lightness runs from 0 to 255, so a window colour of 127 is dark and one of 128 is light.
    return palette.color(QPalette::Window).lightness() < 128 ? Dark : Light;
}

void Appearance::setSystemMode(Mode mode)
{
    if (mode == m_system)
        return;
    const Mode before = current();
    // Stored even while a forced mode hides it, so force(nullopt) later returns to the latest
    // system value.
    m_system = mode;
    if (current() != before)
        announce(nullptr);
}

void Appearance::setPortalScheme(std::optional<uint> scheme)
{
    // 1 prefers dark, 2 prefers light, 0 (or nothing) leaves it to the palette.
    if (scheme == 1u)
        m_portal = Dark;
    else if (scheme == 2u)
        m_portal = Light;
    else
        m_portal.reset();
    setSystemMode(m_portal.value_or(paletteMode()));
}

void Appearance::readPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the Read call, so a change made while the reply is pending is not missed.
    // The slot is matched by its text at run time, so its name and parameter type must stay in
    // step with the declaration.
    bus.connect(portalService, portalPath, portalInterface, u"SettingChanged"_s, this,
                SLOT(portalSettingChanged(QDBusMessage)));
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, u"Read"_s);
    call << appearanceGroup << colorSchemeKey;
    // Asynchronous, so a slow or absent portal never holds up start-up.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        // An error, including the 2000 ms timeout, leaves the palette-based mode in place.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        const QVariant value = unwrap(reply.arguments().constFirst());
        bool ok = false;
        const uint scheme = value.toUInt(&ok);
        setPortalScheme(ok ? std::optional<uint>(scheme) : std::nullopt);
    });
}

void Appearance::portalSettingChanged(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    // The signal reports other settings as well. The size check comes first because at() needs a
    // valid index.
    if (arguments.size() < 3 || arguments.at(0).toString() != appearanceGroup
        || arguments.at(1).toString() != colorSchemeKey)
        return;
    bool ok = false;
    const uint scheme = unwrap(arguments.at(2)).toUInt(&ok);
    setPortalScheme(ok ? std::optional<uint>(scheme) : std::nullopt);
}
