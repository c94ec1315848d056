#include "Interface/Motion/MotionPreference.h"

#include "Support/Logger.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace deruzev {
namespace {

const char* const motionPortalService = "org.freedesktop.portal.Desktop";
const char* const motionPortalPath = "/org/freedesktop/portal/desktop";
const char* const motionSettingsInterface = "org.freedesktop.portal.Settings";
const char* const interfaceGroup = "org.gnome.desktop.interface";
const char* const animationsKey = "enable-animations";

// "Read" answers a variant holding a variant; take them all off.
QVariant motionUnwrapped(QVariant value) {
    for (int depth = 0; depth < 4 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth) {
        value = qvariant_cast<QDBusVariant>(value).variant();
    }
    return value;
}

} // namespace

MotionPreference& MotionPreference::shared() {
    static MotionPreference* preference = [] {
        auto* made = new MotionPreference();
        if (auto* application = QCoreApplication::instance()) {
            made->moveToThread(application->thread());
        }
        return made;
    }();
    return *preference;
}

MotionPreference::MotionPreference(QObject* parent) : QObject(parent) {}

bool MotionPreference::isReduced() const {
    if (forced_) {
        return *forced_;
    }
    return desktop_.value_or(false);
}

void MotionPreference::force(std::optional<bool> reduced) {
    if (forced_ == reduced) {
        return;
    }
    forced_ = reduced;
    emit changed();
}

std::optional<bool> MotionPreference::reducedFromPortalValue(const QVariant& value) {
    const auto plain = motionUnwrapped(value);
    if (plain.userType() != QMetaType::Bool) {
        return std::nullopt;
    }
    return !plain.toBool();
}

void MotionPreference::followPortal(QDBusConnection bus) {
    if (!bus.isConnected()) {
        return;
    }
    bus.connect(motionPortalService, motionPortalPath, motionSettingsInterface, "SettingChanged", this,
                SLOT(settingChanged(QDBusMessage)));
    auto message =
        QDBusMessage::createMethodCall(motionPortalService, motionPortalPath, motionSettingsInterface, "Read");
    message << QString::fromLatin1(interfaceGroup) << QString::fromLatin1(animationsKey);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        if (reply.isError()) {
            static const duruzivoza::Logger log("app");
            log.info("animation setting not read from the settings portal: %{public}s",
                     {reply.error().name().toStdString()});
        } else {
            setDesktop(reducedFromPortalValue(QVariant::fromValue(reply.value())));
        }
        finished->deleteLater();
    });
}

void MotionPreference::settingChanged(const QDBusMessage& message) {
    const auto arguments = message.arguments();
    if (arguments.size() != 3 || arguments[0].toString() != QLatin1String(interfaceGroup) ||
        arguments[1].toString() != QLatin1String(animationsKey)) {
        return;
    }
    setDesktop(reducedFromPortalValue(arguments[2]));
}

void MotionPreference::setDesktop(std::optional<bool> reduced) {
    if (desktop_ == reduced) {
        return;
    }
    desktop_ = reduced;
    emit changed();
}

MotionPreferenceScope::MotionPreferenceScope(bool reduced) {
    before_ = MotionPreference::shared().forced();
    MotionPreference::shared().force(reduced);
}

MotionPreferenceScope::~MotionPreferenceScope() { MotionPreference::shared().force(before_); }

} // namespace deruzev

#include "moc_MotionPreference.cpp"
