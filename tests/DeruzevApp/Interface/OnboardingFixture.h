#pragma once

#include "Access/SystemSettingsPane.h"
#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Onboarding/OnboardingStep.h"
#include "Store/Onboarding/OnboardingFlow.h"
#include "Store/Shell/LoginItem.h"
#include "Store/Watch/WatchNotifying.h"
#include "TestSupport/TemporaryFolder.h"

#include <QApplication>
#include <atomic>
#include <deque>

namespace deruzev::test {

using duruzivoza::FullDiskAccessStatus;
using duruzivoza::SystemSettingsPane;

// The onboarding pages over a flow of fake readers, in a settings folder of
// their own.
class QuietNotifier final : public WatchNotifying {
public:
    void say(std::int64_t, Completion done) override { done(); }
    void post(const MachineNotice&, Completion done) override { done(); }
    void requestPermission(std::function<void(bool)> done) override { done(true); }
    void isPermitted(std::function<void(std::optional<bool>)> done) override { done(true); }
};

class MemoryLoginItem final : public LoginItemRegistering {
public:
    std::optional<std::string> registerItem() override { return std::nullopt; }
    std::optional<std::string> unregisterItem() override { return std::nullopt; }
    LoginItemStatus status() override { return LoginItemStatus::notRegistered; }
};

// A flow over fake readers whose background jobs wait until the test runs them.
struct StepSetting {
    duruzivoza::test::TemporaryFolder folder;
    duruzivoza::test::TemporaryFolder home;
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(folder.path());
    std::unique_ptr<Preferences> preferences = std::make_unique<Preferences>(*defaults);
    FakeTimers timers;
    std::shared_ptr<std::atomic<FullDiskAccessStatus>> fullDiskAccess =
        std::make_shared<std::atomic<FullDiskAccessStatus>>(FullDiskAccessStatus::notGranted);
    std::shared_ptr<std::atomic<duruzivoza::PermissionStatus>> finder =
        std::make_shared<std::atomic<duruzivoza::PermissionStatus>>(duruzivoza::PermissionStatus::notAsked);
    std::shared_ptr<std::atomic<NotificationAuthorization>> notifications =
        std::make_shared<std::atomic<NotificationAuthorization>>(NotificationAuthorization::notDetermined);
    std::deque<std::function<void()>> jobs;
    std::unique_ptr<OnboardingFlow> flow;

    explicit StepSetting(std::set<OnboardingPermission> lacking = {}) {
        OnboardingReaders readers;
        readers.fullDiskAccess = [state = fullDiskAccess] { return state->load(); };
        readers.finder = [state = finder] { return state->load(); };
        readers.askFinder = [state = finder] { return state->load(); };
        readers.notifications = [state = notifications] { return state->load(); };
        readers.personalFolders = [path = home.path()] {
            return duruzivoza::PersonalFolderAccess(path, [](const std::filesystem::path&) {});
        };
        readers.openFullDiskAccessSettings = [] { return false; };
        readers.lacking = std::move(lacking);
        flow = std::make_unique<OnboardingFlow>(*preferences, *defaults, readers, timers,
                                                [this](std::function<void()> job) { jobs.push_back(job); });
    }
    void runJobs() {
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
        settle();
    }
    void refresh() {
        flow->refresh();
        runJobs();
    }
    OnboardingStep::Parts parts() {
        OnboardingStep::Parts parts{.timers = timers};
        parts.loginItem = [] { return std::make_unique<LoginItemController>(std::make_unique<MemoryLoginItem>()); };
        parts.notifier = [] { return std::make_unique<QuietNotifier>(); };
        parts.settingsPanes = {SystemSettingsPane::fullDiskAccess, SystemSettingsPane::automation,
                               SystemSettingsPane::notifications};
        parts.openPane = [this](SystemSettingsPane pane) { opened.push_back(pane); };
        return parts;
    }
    std::unique_ptr<OnboardingStep> step(OnboardingPermission permission) {
        flow->setPage(OnboardingPage::step(permission));
        auto step = std::make_unique<OnboardingStep>(*flow, permission, parts());
        step->resize(760, 640);
        step->show();
        QApplication::processEvents();
        return step;
    }
    std::vector<SystemSettingsPane> opened;
};

} // namespace deruzev::test
