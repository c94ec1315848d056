#include "Interface/Design/Appearance.h"

#include "Support/Logger.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPalette>
#include <QWidget>

namespace deruzev {
namespace {

const char* const appearancePortalService = "org.freedesktop.portal.Desktop";
const char* const appearancePortalPath = "/org/freedesktop/portal/desktop";
const char* const appearanceSettingsInterface = "org.freedesktop.portal.Settings";
const char* const appearanceGroup = "org.freedesktop.appearance";
const char* const colorSchemeKey = "color-scheme";

// D-Bus wraps the value once or twice in variants ("Read" answers a variant
// holding a variant); take them all off.
QVariant appearanceUnwrapped(QVariant value) {
    for (int depth = 0;
         depth < 4 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth) {
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    return value;
}

Scheme paletteScheme() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return Scheme::undecided;
    }
    const auto window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5 ? Scheme::dark : Scheme::light;
}

} // namespace

Appearance& Appearance::shared() {
    static Appearance* appearance = [] {
        auto* made = new Appearance();
        // Portal answers and changes are handled on the main thread, whoever asked first.
        if (auto* application = QCoreApplication::instance()) {
            made->moveToThread(application->thread());
        }
        return made;
    }();
    return *appearance;
}

std::optional<Scheme> Appearance::load(const std::atomic<int>& slot) {
    const int value = slot.load(std::memory_order_relaxed);
    if (value < 0) {
        return std::nullopt;
    }
    return static_cast<Scheme>(value);
}

bool Appearance::store(std::atomic<int>& slot, std::optional<Scheme> scheme) {
    const int value = scheme ? static_cast<int>(*scheme) : -1;
    return slot.exchange(value, std::memory_order_relaxed) != value;
}

Appearance::Appearance(QObject* parent) : QObject(parent) {}

Scheme Appearance::scheme() const {
    if (const auto forced = load(forced_)) {
        return *forced;
    }
    if (const auto portal = load(portal_)) {
        return *portal;
    }
    if (const auto desktop = load(desktop_)) {
        return *desktop;
    }
    return paletteScheme();
}

void Appearance::rememberDesktopPalette() {
    const auto desktop = paletteScheme();
    if (desktop != Scheme::undecided) {
        store(desktop_, desktop);
    }
}

void Appearance::force(std::optional<Scheme> scheme) {
    if (store(forced_, scheme)) {
        announce();
    }
}

std::optional<Scheme> Appearance::fromPortalValue(const QVariant& value) {
    const auto plain = appearanceUnwrapped(value);
    bool isNumber = false;
    const auto number = plain.toUInt(&isNumber);
    if (!isNumber) {
        return std::nullopt;
    }
    switch (number) {
    case 1:
        return Scheme::dark;
    case 2:
        return Scheme::light;
    default:
        return std::nullopt;
    }
}

void Appearance::followPortal(QDBusConnection bus) {
    if (!bus.isConnected()) {
        return;
    }
    bus.connect(appearancePortalService, appearancePortalPath, appearanceSettingsInterface, "SettingChanged", this,
                SLOT(settingChanged(QDBusMessage)));
    auto message = QDBusMessage::createMethodCall(appearancePortalService, appearancePortalPath,
                                                  appearanceSettingsInterface, "Read");
    message << QString::fromLatin1(appearanceGroup) << QString::fromLatin1(colorSchemeKey);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        answered(finished);
        finished->deleteLater();
    });
}

void Appearance::answered(QDBusPendingCallWatcher* watcher) {
    const QDBusPendingReply<QDBusVariant> reply = *watcher;
    if (reply.isError()) {
        // No portal, or one without the appearance settings: the palette decides.
        static const duruzivoza::Logger log("app");
        log.info("colour scheme not read from the settings portal: %{public}s", {reply.error().name().toStdString()});
        return;
    }
    setPortal(fromPortalValue(QVariant::fromValue(reply.value())));
}

void Appearance::settingChanged(const QDBusMessage& message) {
    // SettingChanged(s group, s key, v value); anything else is not ours.
    const auto arguments = message.arguments();
    if (arguments.size() != 3 || arguments[0].toString() != QLatin1String(appearanceGroup) ||
        arguments[1].toString() != QLatin1String(colorSchemeKey)) {
        return;
    }
    setPortal(fromPortalValue(arguments[2]));
}

void Appearance::setPortal(std::optional<Scheme> scheme) {
    if (store(portal_, scheme)) {
        announce();
    }
}

void Appearance::announce() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        for (auto* widget : QApplication::allWidgets()) {
            widget->update();
        }
    }
    emit changed();
}

} // namespace deruzev

#include "moc_Appearance.cpp"
