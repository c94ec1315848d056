#pragma once

#include "AppComposition.h"
#include "Services/LiveReadings/LiveReadingSampler.h"
#include "Store/Applications/InstalledApplicationIndex.h"
#include "Store/DiskMap/DiskMapModel.h"
#include "Store/Maintenance/MaintenanceModel.h"
#include "Store/Network/NetworkModel.h"
#include "Store/Onboarding/OnboardingFlow.h"
#include "Store/Overview/LiveGaugeClock.h"
#include "Store/Security/SignatureScanState.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "Store/Shell/AppUpdater.h"
#include "Store/Shell/NoticeResponder.h"
#include "Store/Shell/WindowState.h"
#include "Store/Watch/BackgroundWatch.h"

#include <QtCore/qnamespace.h>
#include <functional>
#include <memory>

namespace deruzev {

// The application's answers to the desktop: closing the last window never
// quits by itself, and a reopen with no visible window shows the main window.
class DeruzevAppDelegate {
public:
    bool shouldTerminateAfterLastWindowClosed() const { return false; }
    // Shows the main window through the presenter when none is visible; true
    // either way.
    bool handleReopen(bool hasVisibleWindows) const;
};

// An object built the first time it is read, then kept.
template <typename T>
class Lazy {
public:
    explicit Lazy(std::function<std::unique_ptr<T>()> build = {}) : build_(std::move(build)) {}
    T& get() {
        if (!value_) {
            value_ = build_();
        }
        return *value_;
    }
    bool isBuilt() const { return value_ != nullptr; }

private:
    std::function<std::unique_ptr<T>()> build_;
    std::unique_ptr<T> value_;
};

// How each long-lived object is made. live() gives the real ones; tests wrap
// them to see the order or bring fakes.
struct AppFactories {
    std::function<std::unique_ptr<DeruzevAppDelegate>()> delegate;
    std::function<std::unique_ptr<UserDefaults>()> defaults;
    std::function<std::unique_ptr<Preferences>(UserDefaults&)> preferences;
    std::function<std::shared_ptr<const duruzivoza::RemovalRunning>()> runner;
    std::function<std::shared_ptr<const duruzivoza::StartupSwitching>()> startupSwitch;
    std::function<duruzivoza::AccessProbe()> accessProbe;
    std::function<std::unique_ptr<CleanerStore>(
        Preferences&, UserDefaults&, std::shared_ptr<const duruzivoza::RemovalRunning>,
        std::shared_ptr<const duruzivoza::StartupSwitching>, duruzivoza::AccessProbe)>
        store;
    std::function<std::unique_ptr<WindowState>(UserDefaults&)> windowState;
    std::function<std::unique_ptr<NoticeResponder>(CleanerStore&, WindowState&)> noticeResponder;
    std::function<std::unique_ptr<OnboardingFlow>(Preferences&, UserDefaults&)> onboarding;
    // A fresh sampler each call: the watch and the gauges each get their own.
    std::function<std::unique_ptr<duruzivoza::LiveReadingSampler>()> sampler;
    std::function<std::unique_ptr<BackgroundWatch>(CleanerStore&, Preferences&,
                                                   std::unique_ptr<duruzivoza::LiveReadingSampler>)>
        watch;
    std::function<std::unique_ptr<AppUpdater>()> updater;
    std::function<std::unique_ptr<InstalledApplicationIndex>()> applicationIndex;
    std::function<std::unique_ptr<LiveGaugeClock>(std::unique_ptr<duruzivoza::LiveReadingSampler>)> gauges;
    std::function<std::unique_ptr<MaintenanceModel>(UserDefaults&)> maintenance;
    std::function<std::unique_ptr<NetworkModel>()> network;
    std::function<std::unique_ptr<DiskMapModel>(CleanerStore&)> diskMap;
    std::function<std::unique_ptr<SignatureScanState>()> signatureScan;

    // The real objects, over the composition's parts (home folder, settings
    // folder, removal log, registry).
    static AppFactories live(std::shared_ptr<CompositionParts> parts);
};

// The composition root: builds every long-lived object once, in a fixed
// order, and keeps each for the life of the process. The installed-application
// index, the gauges, the maintenance and network models are built the first
// time they are read, and so is the disk-map model: every disk-map page
// borrows the one model, so a page rebuilt on a tab change finds its state.
class DeruzevApp {
public:
    explicit DeruzevApp(AppFactories factories);
    // Quitting stops a disk-map walk the map started and waits for it; a
    // running signature scan is cancelled and waited for likewise.
    ~DeruzevApp();
    DeruzevApp(const DeruzevApp&) = delete;
    DeruzevApp& operator=(const DeruzevApp&) = delete;

    const DeruzevAppDelegate& delegate() const { return *delegate_; }
    UserDefaults& defaults() { return *defaults_; }
    Preferences& preferences() { return *preferences_; }
    CleanerStore& store() { return *store_; }
    WindowState& windowState() { return *windowState_; }
    NoticeResponder& noticeResponder() { return *noticeResponder_; }
    OnboardingFlow& onboarding() { return *onboarding_; }
    BackgroundWatch& watch() { return *watch_; }
    AppUpdater& updater() { return *updater_; }

    InstalledApplicationIndex& applicationIndex() { return applicationIndex_.get(); }
    LiveGaugeClock& gauges() { return gauges_.get(); }
    MaintenanceModel& maintenance() { return maintenance_.get(); }
    NetworkModel& network() { return network_.get(); }
    DiskMapModel& diskMap() { return diskMap_.get(); }
    // The one signature scan of the process: security panes are rebuilt on
    // every tab change, and a running scan keeps its report across them.
    SignatureScanState& signatureScan() { return signatureScan_.get(); }

    struct Built {
        bool applicationIndex, gauges, maintenance, network, diskMap;
    };
    Built built() const {
        return {applicationIndex_.isBuilt(), gauges_.isBuilt(), maintenance_.isBuilt(), network_.isBuilt(),
                diskMap_.isBuilt()};
    }

    // Right to left when the engine's texts are in a right-to-left language;
    // read anew each time a scene is built.
    static Qt::LayoutDirection interfaceDirection();

private:
    AppFactories factories_;
    std::unique_ptr<DeruzevAppDelegate> delegate_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<Preferences> preferences_;
    std::shared_ptr<const duruzivoza::RemovalRunning> runner_;
    std::unique_ptr<CleanerStore> store_;
    std::unique_ptr<WindowState> windowState_;
    std::unique_ptr<NoticeResponder> noticeResponder_;
    std::unique_ptr<OnboardingFlow> onboarding_;
    std::unique_ptr<BackgroundWatch> watch_;
    std::unique_ptr<AppUpdater> updater_;
    // Declared last, so they go before what they were built over.
    Lazy<InstalledApplicationIndex> applicationIndex_;
    Lazy<LiveGaugeClock> gauges_;
    Lazy<MaintenanceModel> maintenance_;
    Lazy<NetworkModel> network_;
    Lazy<DiskMapModel> diskMap_;
    Lazy<SignatureScanState> signatureScan_;
};

} // namespace deruzev
