#include "Store/Shell/AppUpdater.h"

#include "Support/CleanerLog.h"
#include "Support/Localization.h"

#include <QUrl>
#include <QVariant>

namespace deruzev {

namespace {

template <typename T>
bool assign(T& field, T value) {
    if (field == value) {
        return false;
    }
    field = std::move(value);
    return true;
}

// The stored count of waited launches: 0 when absent, the integer when one is
// stored, and none for anything else (which starts at once).
std::optional<std::int64_t> launchesWaited(const UserDefaults& defaults) {
    const auto stored = defaults.object(QString::fromLatin1(AppUpdater::launchesWaitedKey));
    if (!stored) {
        return 0;
    }
    switch (stored->typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return stored->toLongLong();
    default:
        return std::nullopt;
    }
}

} // namespace

AppUpdater::AppUpdater() : AppUpdater(std::make_unique<UnavailableUpdaterControls>()) {}

AppUpdater::AppUpdater(std::unique_ptr<UpdaterControls> controls) : controls_(std::move(controls)) {
    mirror();
    observation_ = controls_->observeChanges([self = QPointer<AppUpdater>(this)] {
        if (self) {
            self->mirror();
        }
    });
}

void AppUpdater::mirror() {
    bool changed = false;
    // Before the start a press of the check button starts the updater first,
    // so the button is enabled; an updater that cannot update never is.
    const bool canCheck = unavailableReason() ? false : (hasStarted_ ? controls_->canCheckForUpdates() : true);
    changed |= assign(canCheckForUpdates_, canCheck);
    changed |= assign(automaticallyChecksForUpdates_, controls_->automaticallyChecksForUpdates());
    changed |= assign(automaticallyDownloadsUpdates_, controls_->automaticallyDownloadsUpdates());
    changed |= assign(allowsAutomaticUpdates_, controls_->allowsAutomaticUpdates());
    if (changed) {
        emit flagsChanged();
    }
}

std::optional<std::string> AppUpdater::checksDetail() const {
    const auto feed = controls_->feedURL();
    if (!feed) {
        return std::nullopt;
    }
    const QUrl url(QString::fromStdString(*feed), QUrl::StrictMode);
    const QString host = url.host(QUrl::FullyEncoded);
    if (!url.isValid() || host.isEmpty()) {
        return std::nullopt;
    }
    return duruzivoza::L("settings.updates.detail", std::string("Deruzev"), host.toStdString());
}

void AppUpdater::startAtLaunch(OnboardingFlow& onboarding, UserDefaults& defaults) {
    const auto waited = launchesWaited(defaults);
    const bool startNow = !onboarding.isActive() || !waited || (*waited != 0 && *waited != 1) ||
                          (*waited == 1 && !onboarding.resumesSavedPage());
    if (startNow) {
        start();
        return;
    }
    defaults.set(QString::fromLatin1(launchesWaitedKey), QVariant::fromValue<qint64>(*waited + 1));
    onboarding.onFinish = [self = QPointer<AppUpdater>(this)] {
        if (self) {
            self->start();
        }
    };
}

void AppUpdater::start() {
    if (hasStarted_) {
        return;
    }
    hasStarted_ = true;
    try {
        controls_->start();
    } catch (const std::exception& error) {
        duruzivoza::CleanerLog::app().error("updater not started: %{public}s", {std::string(error.what())});
    }
    mirror();
}

void AppUpdater::checkNow() {
    start();
    controls_->checkForUpdates();
}

void AppUpdater::updateWillShow(const std::string& version, bool userInitiated) {
    if (userInitiated) {
        return;
    }
    if (assign(waitingVersion_, std::optional<std::string>(version))) {
        emit waitingVersionChanged();
    }
}

void AppUpdater::waitingUpdateSeen() {
    if (assign(waitingVersion_, std::optional<std::string>())) {
        emit waitingVersionChanged();
    }
}

void GentleUpdateReminders::willHandleShowingUpdate(bool, const std::string& displayVersion, bool userInitiated) {
    if (updater_) {
        updater_->updateWillShow(displayVersion, userInitiated);
    }
}

void GentleUpdateReminders::didReceiveAttention() {
    if (updater_) {
        updater_->waitingUpdateSeen();
    }
}

void GentleUpdateReminders::willFinishUpdateSession() {
    if (updater_) {
        updater_->waitingUpdateSeen();
    }
}

} // namespace deruzev

#include "moc_AppUpdater.cpp"
