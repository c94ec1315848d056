#include "Store/Onboarding/OnboardingFlow.h"

#include "Store/Shell/LoginItem.h"
#include "Store/Threads/LockedHandover.h"
#include "Store/Watch/WatchNotifying.h"

#include <QPointer>

namespace deruzev {

using duruzivoza::FullDiskAccessStatus;
using duruzivoza::PermissionStatus;

namespace {

void onMainThread(QPointer<OnboardingFlow> flow, std::function<void(OnboardingFlow&)> call) {
    postToReceiver(std::move(flow), std::move(call));
}

PermissionStatus notificationStatus(NotificationAuthorization authorization, duruzivoza::WatchInterval interval) {
    switch (authorization) {
    case NotificationAuthorization::authorized:
    case NotificationAuthorization::provisional:
    case NotificationAuthorization::ephemeral:
        return interval == duruzivoza::WatchInterval::off ? PermissionStatus::notAsked : PermissionStatus::granted;
    case NotificationAuthorization::denied:
        return PermissionStatus::denied;
    case NotificationAuthorization::notDetermined:
        return PermissionStatus::notAsked;
    case NotificationAuthorization::unavailable:
        break;
    }
    return PermissionStatus::undetermined;
}

} // namespace

OnboardingFlow::OnboardingFlow(Preferences& preferences, UserDefaults& defaults, OnboardingReaders readers,
                               Timers& timers, PersonalFolderAnswer::Background background)
    : preferences_(&preferences), defaults_(&defaults), readers_(std::move(readers)), timers_(&timers),
      background_(background ? std::move(background) : PersonalFolderAnswer::threadPool()) {
    isActive_ = !FirstRunGate(defaults).hasExplained();
    if (const auto stored = defaults.string(pageKey)) {
        if (const auto page = OnboardingPage::fromStoredValue(*stored)) {
            page_ = *page;
            resumesSavedPage_ = true;
        }
    }
}

OnboardingFlow::~OnboardingFlow() {
    timers_->cancel(fullDiskAccessTimer_);
    timers_->cancel(advanceTimer_);
}

void OnboardingFlow::setPage(const OnboardingPage& page) {
    defaults_->set(pageKey, page.storedValue());
    if (page == page_) {
        return;
    }
    page_ = page;
    emit pageChanged();
}

PermissionStatus OnboardingFlow::status(OnboardingPermission permission) const {
    const auto found = statuses_.find(permission);
    return found == statuses_.end() ? PermissionStatus::undetermined : found->second;
}

std::vector<std::filesystem::path> OnboardingFlow::personalFolders() const {
    return (readers_.personalFolders ? readers_.personalFolders() : duruzivoza::PersonalFolderAccess()).folders();
}

std::vector<OnboardingPermission> OnboardingFlow::shownPermissions() const {
    std::vector<OnboardingPermission> shown;
    for (const auto permission : allOnboardingPermissions) {
        if (!lacks(permission)) {
            shown.push_back(permission);
        }
    }
    return shown;
}

std::set<OnboardingPermission> OnboardingFlow::settled() const {
    std::set<OnboardingPermission> settled;
    for (const auto permission : allOnboardingPermissions) {
        const bool answered =
            permission == OnboardingPermission::personalFolders && preferences_->hasAnsweredPersonalFolders();
        if (lacks(permission) || answered || status(permission) == PermissionStatus::granted) {
            settled.insert(permission);
        }
    }
    return settled;
}

FullDiskAccessStatus OnboardingFlow::readFullDiskAccess() const {
    return readers_.fullDiskAccess ? readers_.fullDiskAccess() : FullDiskAccessStatus::undetermined;
}

PermissionStatus OnboardingFlow::personalFolderStatus() const {
    if (!preferences_->hasAnsweredPersonalFolders()) {
        return PermissionStatus::notAsked;
    }
    return preferences_->scansProtectedFolders() ? PermissionStatus::granted : PermissionStatus::denied;
}

void OnboardingFlow::refresh(Done done) {
    // Full Disk Access is one file open: read here. The others may block.
    std::optional<FullDiskAccessStatus> fullDiskAccess;
    if (!lacks(OnboardingPermission::fullDiskAccess)) {
        fullDiskAccess = readFullDiskAccess();
    }
    std::function<PermissionStatus()> finder;
    if (!lacks(OnboardingPermission::finder)) {
        finder = readers_.finder;
    }
    std::function<NotificationAuthorization()> notifications;
    if (!lacks(OnboardingPermission::notifications)) {
        notifications = readers_.notifications;
    }
    QPointer<OnboardingFlow> self(this);
    background_([self, fullDiskAccess, finder = std::move(finder), notifications = std::move(notifications),
                 done = std::move(done)]() mutable {
        const auto finderStatus = finder ? finder() : PermissionStatus::undetermined;
        const auto authorization = notifications ? notifications() : NotificationAuthorization::unavailable;
        onMainThread(self, [fullDiskAccess, finderStatus, authorization, done = std::move(done)](OnboardingFlow& flow) {
            Statuses statuses;
            statuses[OnboardingPermission::fullDiskAccess] = !fullDiskAccess ? PermissionStatus::undetermined
                                                             : *fullDiskAccess == FullDiskAccessStatus::granted
                                                                 ? PermissionStatus::granted
                                                                 : PermissionStatus::notAsked;
            statuses[OnboardingPermission::personalFolders] = flow.personalFolderStatus();
            statuses[OnboardingPermission::finder] = finderStatus;
            statuses[OnboardingPermission::notifications] =
                flow.lacks(OnboardingPermission::notifications)
                    ? PermissionStatus::undetermined
                    : notificationStatus(authorization, flow.preferences_->watchInterval());
            if (flow.lacks(OnboardingPermission::personalFolders)) {
                statuses[OnboardingPermission::personalFolders] = PermissionStatus::undetermined;
            }
            flow.setStatuses(std::move(statuses));
            if (done) {
                done();
            }
        });
    });
}

void OnboardingFlow::setStatuses(Statuses statuses) {
    if (statuses == statuses_) {
        return;
    }
    statuses_ = std::move(statuses);
    emit statusesChanged();
}

void OnboardingFlow::setStatus(OnboardingPermission permission, PermissionStatus status) {
    auto statuses = statuses_;
    statuses[permission] = status;
    setStatuses(std::move(statuses));
}

void OnboardingFlow::setAsking(bool asking) {
    if (asking == isAsking_) {
        return;
    }
    isAsking_ = asking;
    emit isAskingChanged();
}

void OnboardingFlow::watchFullDiskAccess() {
    if (fullDiskAccessTimer_ != 0) {
        return;
    }
    if (page_ != OnboardingPage::step(OnboardingPermission::fullDiskAccess) ||
        status(OnboardingPermission::fullDiskAccess) == PermissionStatus::granted) {
        return;
    }
    fullDiskAccessTimer_ = timers_->after(fullDiskAccessPollInterval, [this] {
        fullDiskAccessTimer_ = 0;
        pollFullDiskAccess();
    });
}

void OnboardingFlow::pollFullDiskAccess() {
    if (page_ != OnboardingPage::step(OnboardingPermission::fullDiskAccess)) {
        return;
    }
    if (readFullDiskAccess() == FullDiskAccessStatus::granted) {
        setStatus(OnboardingPermission::fullDiskAccess, PermissionStatus::granted);
    }
    watchFullDiskAccess();
}

void OnboardingFlow::stopWatchingFullDiskAccess() {
    timers_->cancel(fullDiskAccessTimer_);
    fullDiskAccessTimer_ = 0;
}

void OnboardingFlow::openFullDiskAccessSettings() {
    (void)readFullDiskAccess();
    if (readers_.openFullDiskAccessSettings) {
        (void)readers_.openFullDiskAccessSettings();
    }
    if (!hasOpenedFullDiskAccess_) {
        hasOpenedFullDiskAccess_ = true;
        emit hasOpenedFullDiskAccessChanged();
    }
}

void OnboardingFlow::advanceAfterGrant(OnboardingPermission from) {
    timers_->cancel(advanceTimer_);
    advanceTimer_ = timers_->after(advanceDelay, [this, from] {
        advanceTimer_ = 0;
        if (page_ == OnboardingPage::step(from)) {
            setPage(OnboardingPage::following(from, settled()));
        }
    });
}

void OnboardingFlow::answerPersonalFolders(bool scanThem, Done done) {
    if (isAsking_) {
        return;
    }
    setAsking(true);
    QPointer<OnboardingFlow> self(this);
    auto recorded = [self, done = std::move(done)]() mutable {
        onMainThread(self, [done = std::move(done)](OnboardingFlow& flow) {
            flow.setStatus(OnboardingPermission::personalFolders, flow.personalFolderStatus());
            if (const auto permission = flow.page_.permission()) {
                flow.setPage(OnboardingPage::following(*permission, flow.settled()));
            }
            flow.setAsking(false);
            if (done) {
                done();
            }
        });
    };
    auto access = readers_.personalFolders ? readers_.personalFolders() : duruzivoza::PersonalFolderAccess();
    if (!PersonalFolderAnswer::record(scanThem, *preferences_, std::move(access), background_, recorded)) {
        recorded();
    }
}

void OnboardingFlow::askFinder(Done done) {
    if (isAsking_) {
        return;
    }
    setAsking(true);
    auto ask = lacks(OnboardingPermission::finder) ? std::function<PermissionStatus()>() : readers_.askFinder;
    QPointer<OnboardingFlow> self(this);
    background_([self, ask = std::move(ask), done = std::move(done)]() mutable {
        const auto answer = ask ? ask() : PermissionStatus::undetermined;
        onMainThread(self, [answer, done = std::move(done)](OnboardingFlow& flow) {
            flow.setAsking(false);
            flow.setStatus(OnboardingPermission::finder, answer);
            if (answer == PermissionStatus::granted) {
                flow.advanceAfterGrant(OnboardingPermission::finder);
            }
            if (done) {
                done();
            }
        });
    });
}

void OnboardingFlow::startWatching(duruzivoza::WatchInterval interval, bool opensAtLogin,
                                   LoginItemController& loginItem, WatchNotifying& notifier, Done done) {
    if (isAsking_) {
        return;
    }
    setAsking(true);
    preferences_->setWatchInterval(interval);
    if (opensAtLogin && loginItem.status() != LoginItemStatus::enabled) {
        loginItem.setEnabled(true);
    }
    QPointer<OnboardingFlow> self(this);
    notifier.requestPermission([self, done = std::move(done)](bool) mutable {
        if (!self) {
            return;
        }
        self->refresh([self, done = std::move(done)] {
            self->setAsking(false);
            // Whatever the answer (allowed, refused, or no notification
            // service here to ask), the step has its outcome: it shows it and
            // moves on. Only a watch left off has asked nothing.
            if (self->status(OnboardingPermission::notifications) != PermissionStatus::notAsked) {
                self->advanceAfterGrant(OnboardingPermission::notifications);
            }
            if (done) {
                done();
            }
        });
    });
}

void OnboardingFlow::advance() {
    if (const auto permission = page_.permission()) {
        setPage(OnboardingPage::following(*permission, settled()));
    }
}

void OnboardingFlow::goBack() {
    switch (page_.kind()) {
    case OnboardingPage::Kind::welcome:
        return;
    case OnboardingPage::Kind::overview:
    case OnboardingPage::Kind::done:
        setPage(page_.kind() == OnboardingPage::Kind::overview ? OnboardingPage::welcome()
                                                               : OnboardingPage::overview());
        return;
    case OnboardingPage::Kind::step: {
        // A permission this system lacks has no step to go back to.
        auto page = OnboardingPage::preceding(*page_.permission());
        while (page.kind() == OnboardingPage::Kind::step && lacks(*page.permission())) {
            page = OnboardingPage::preceding(*page.permission());
        }
        setPage(page);
        return;
    }
    }
}

void OnboardingFlow::finish() {
    FirstRunGate::markExplained(*defaults_);
    defaults_->remove(pageKey);
    stopWatchingFullDiskAccess();
    if (isActive_) {
        isActive_ = false;
        emit isActiveChanged();
    }
    if (onFinish) {
        onFinish();
    }
}

} // namespace deruzev

#include "moc_OnboardingFlow.cpp"
