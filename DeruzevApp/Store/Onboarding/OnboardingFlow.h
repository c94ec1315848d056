#pragma once

#include "Model/WatchInterval.h"
#include "Store/Onboarding/OnboardingPage.h"
#include "Store/Onboarding/OnboardingReaders.h"
#include "Store/Onboarding/PersonalFolderAnswer.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "Store/Shell/FirstRunGate.h"
#include "Store/Threads/Timers.h"

#include <QObject>
#include <functional>
#include <map>
#include <set>

namespace deruzev {

class LoginItemController;
class WatchNotifying;

// The first-run flow: whether onboarding shows, the page on screen (kept in
// the settings so a later launch resumes there), the last known state of each
// permission, and the asking operations of the step pages. Main thread only;
// readers that may block run on the thread pool and their results come back
// here (dropped when the flow is gone).
class OnboardingFlow : public QObject {
    Q_OBJECT
public:
    static constexpr const char* pageKey = "onboarding.page";
    using Statuses = std::map<OnboardingPermission, duruzivoza::PermissionStatus>;
    using Done = std::function<void()>;

    static constexpr std::chrono::milliseconds fullDiskAccessPollInterval{1000};
    static constexpr std::chrono::milliseconds advanceDelay{900};

    // Decides at once whether onboarding shows: when the gate over `defaults`
    // has not been passed. A readable page saved by an earlier launch is
    // resumed. Reads no permission and writes nothing.
    OnboardingFlow(Preferences& preferences, UserDefaults& defaults, OnboardingReaders readers, Timers& timers,
                   PersonalFolderAnswer::Background background = {});
    ~OnboardingFlow() override;

    bool isActive() const { return isActive_; }
    bool resumesSavedPage() const { return resumesSavedPage_; }
    const OnboardingPage& page() const { return page_; }
    // Stores the page's value under "onboarding.page" every time; tells
    // observers only of a change.
    void setPage(const OnboardingPage& page);

    const Statuses& statuses() const { return statuses_; }
    // A missing entry reads undetermined.
    duruzivoza::PermissionStatus status(OnboardingPermission permission) const;
    bool hasOpenedFullDiskAccess() const { return hasOpenedFullDiskAccess_; }
    bool isAsking() const { return isAsking_; }
    const std::set<OnboardingPermission>& lacking() const { return readers_.lacking; }
    bool lacks(OnboardingPermission permission) const { return readers_.lacking.contains(permission); }
    // The permissions this machine has a step for, in step order: the ones
    // it does not lack. Steps are counted and numbered among these alone.
    std::vector<OnboardingPermission> shownPermissions() const;
    // The personal folders the folder question covers, in their fixed order.
    std::vector<std::filesystem::path> personalFolders() const;

    // The permissions that need no more asking: granted ones, lacking ones,
    // and personal folders once the question has been answered either way.
    std::set<OnboardingPermission> settled() const;

    // Reads all four permissions again and replaces the statuses; `done`
    // runs afterwards (not when the flow is gone by then).
    void refresh(Done done = {});

    // Polls Full Disk Access once a second while its step shows and it is
    // not granted; records a grant, never moves the page. Returns at once
    // off that page or when already granted.
    void watchFullDiskAccess();
    void stopWatchingFullDiskAccess();
    bool watchesFullDiskAccess() const { return fullDiskAccessTimer_ != 0; }

    // Probes Full Disk Access once and sends the user to its settings pane.
    void openFullDiskAccessSettings();

    // The asking operations. One started while another runs is ignored (its
    // `done` does not run).
    void answerPersonalFolders(bool scanThem, Done done = {});
    void askFinder(Done done = {});
    void startWatching(duruzivoza::WatchInterval interval, bool opensAtLogin, LoginItemController& loginItem,
                       WatchNotifying& notifier, Done done = {});

    // Passes the gate, forgets the saved page, ends onboarding and then runs
    // onFinish when set (also on a second call).
    void finish();
    // Run by finish(); kept afterwards.
    std::function<void()> onFinish;

    void showOverview() { setPage(OnboardingPage::overview()); }
    void beginSteps() { setPage(OnboardingPage::following(std::nullopt, settled())); }
    // A step's continue and not-now; nothing off the steps.
    void advance();
    void goBack();

signals:
    void isActiveChanged();
    void pageChanged();
    void statusesChanged();
    void hasOpenedFullDiskAccessChanged();
    void isAskingChanged();

private:
    void setStatuses(Statuses statuses);
    void setStatus(OnboardingPermission permission, duruzivoza::PermissionStatus status);
    void setAsking(bool asking);
    void advanceAfterGrant(OnboardingPermission from);
    void pollFullDiskAccess();
    duruzivoza::FullDiskAccessStatus readFullDiskAccess() const;
    duruzivoza::PermissionStatus personalFolderStatus() const;

    Preferences* preferences_;
    UserDefaults* defaults_;
    OnboardingReaders readers_;
    Timers* timers_;
    PersonalFolderAnswer::Background background_;
    bool isActive_ = false;
    bool resumesSavedPage_ = false;
    OnboardingPage page_ = OnboardingPage::welcome();
    Statuses statuses_;
    bool hasOpenedFullDiskAccess_ = false;
    bool isAsking_ = false;
    Timers::Handle fullDiskAccessTimer_ = 0;
    Timers::Handle advanceTimer_ = 0;
};

} // namespace deruzev
