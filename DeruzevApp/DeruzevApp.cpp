#include "DeruzevApp.h"

#include "DeruzevHelperInterface/PrivilegedHelperIdentity.h"
#include "Live/Live.h"
#include "Measurement/MountedVolumes.h"
#include "Modules/Maintenance/BrokenPreferences.h"
#include "Platform/ProcessEnvironment.h"
#include "Platform/ProgramFolders.h"
#include "Platform/VolumeSource.h"
#include "Services/LinuxApplications/XdgLocations.h"
#include "Services/StartupReaders/ProgramSearch.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Shell/MainWindowPresenter.h"
#include "Support/InterfaceDirection.h"

namespace deruzev {
namespace {

// This session's maintenance counterparts; an installed application asks for
// the administrator batch through its own polkit program.
duruzivoza::MaintenanceRunner::Linux maintenanceOnLinux() {
    auto parts = duruzivoza::MaintenanceRunner::Linux::live();
    parts.batchProgram = duruzivoza::Live::administratorProgram(PrivilegedHelperIdentity::maintenanceRelativePath);
    parts.mountTable = duruzivoza::Live::mountTable();
    return parts;
}

// Outside the type, so the factories' parameters may take its members' names.
AppFactories liveFactories(std::shared_ptr<CompositionParts> parts) {
    AppFactories made;
    made.delegate = [] { return std::make_unique<DeruzevAppDelegate>(); };
    made.defaults = [parts] { return std::make_unique<UserDefaults>(parts->settingsFolder); };
    made.preferences = [](UserDefaults& defaults) { return CompositionSteps::preferences(defaults); };
    made.runner = [parts] { return CompositionSteps::removalRunner(*parts); };
    made.startupSwitch = [parts] { return CompositionSteps::startupSwitch(*parts); };
    made.accessProbe = [] { return CompositionSteps::accessProbe(); };
    made.store = [parts](Preferences& preferences, UserDefaults& defaults,
                         std::shared_ptr<const duruzivoza::RemovalRunning> runner,
                         std::shared_ptr<const duruzivoza::StartupSwitching> startupSwitch,
                         duruzivoza::AccessProbe accessProbe) {
        return CompositionSteps::store(*parts, preferences, defaults, std::move(runner), std::move(startupSwitch),
                                       std::move(accessProbe));
    };
    made.windowState = [](UserDefaults& defaults) { return std::make_unique<WindowState>(defaults); };
    made.noticeResponder = [](CleanerStore& store, WindowState& windowState) {
        return std::make_unique<NoticeResponder>(store, windowState);
    };
    made.onboarding = [](Preferences& preferences, UserDefaults& defaults) {
        return std::make_unique<OnboardingFlow>(preferences, defaults, CompositionSteps::onboardingReaders(),
                                                Timers::live());
    };
    made.sampler = [] { return std::make_unique<duruzivoza::LiveReadingSampler>(duruzivoza::Live::readingProbe()); };
    made.watch = [](CleanerStore& store, Preferences& preferences,
                    std::unique_ptr<duruzivoza::LiveReadingSampler> sampler) {
        return std::make_unique<BackgroundWatch>(store, preferences, WatchNotifier(), std::move(sampler),
                                                 CompositionSteps::dockerMemoryReader());
    };
    made.updater = [] { return std::make_unique<AppUpdater>(); };
    made.applicationIndex = [parts] {
        // The applications of this system are its desktop entries.
        duruzivoza::XdgLocations locations(parts->homeDirectory, "/", duruzivoza::ProcessEnvironment::current());
        auto directories = InstalledApplicationIndex::linuxDirectories(locations);
        return std::make_unique<InstalledApplicationIndex>(
            std::move(directories), InstalledApplicationIndex::Parts::linuxApplications(
                                        std::move(locations), InstalledApplicationIndex::OwnApplication::live()));
    };
    made.gauges = [](std::unique_ptr<duruzivoza::LiveReadingSampler> sampler) {
        return std::make_unique<LiveGaugeClock>(std::move(sampler), Timers::live());
    };
    made.maintenance = [parts](UserDefaults& defaults) {
        auto runner = std::make_unique<duruzivoza::MaintenanceRunner>(
            duruzivoza::Live::commandRunner(), duruzivoza::BrokenPreferences(parts->homeDirectory),
            duruzivoza::MaintenanceRunner::throughRemover(duruzivoza::Remover(duruzivoza::Live::removerParts()),
                                                          parts->removalLog, duruzivoza::Live::trashRoute()),
            duruzivoza::MaintenanceRunner::networkStoresAreOff, "/", duruzivoza::MaintenanceRunner::isExecutableFile,
            maintenanceOnLinux());
        return std::make_unique<MaintenanceModel>(std::move(runner), defaults);
    };
    made.network = [] {
        return std::make_unique<NetworkModel>(
            NetworkModel::MakeSource(),
            [processes = duruzivoza::Live::processList()](std::int32_t pid) { return processes.resolvePath(pid); },
            NetworkModel::OwnerLoader(), NetworkModel::Background(),
            CompositionSteps::networkApplications(duruzivoza::Live::processList(),
                                                  &duruzivoza::Live::memoryHolderFacts));
    };
    made.signatureScan = [parts] {
        // The scanner the session's PATH finds, else its usual places.
        return std::make_unique<SignatureScanState>(
            SignatureScanState::Parts{duruzivoza::Live::commandRunner(),
                                      duruzivoza::ClamAV::candidates(duruzivoza::ProgramSearch::sessionFolders(
                                          duruzivoza::ProcessEnvironment::current(), parts->homeDirectory, "/"))});
    };
    made.diskMap = [parts](CleanerStore& store) {
        DiskMapModel::Parts model;
        model.home = parts->homeDirectory;
        model.volumes = [] { return duruzivoza::MountedVolumes::listed(duruzivoza::VolumeSource::live()); };
        model.walkParts = duruzivoza::Live::diskMapWalkParts();
        model.programFolders = duruzivoza::ProgramFolders::live().folders();
        model.mover = [mover = CompositionSteps::diskMapTrashMove(parts->removalLog)](
                          const duruzivoza::DiskMapNode& node) { return mover->move(node); };
        model.afterMove = [&store](const duruzivoza::RemovalRunResult& result) {
            store.cleanup().followUpRemoval(result);
        };
        return std::make_unique<DiskMapModel>(std::move(model));
    };
    return made;
}

} // namespace

AppFactories AppFactories::live(std::shared_ptr<CompositionParts> parts) { return liveFactories(std::move(parts)); }

bool DeruzevAppDelegate::handleReopen(bool hasVisibleWindows) const {
    if (!hasVisibleWindows) {
        MainWindowPresenter::shared().show();
    }
    return true;
}

DeruzevApp::DeruzevApp(AppFactories factories) : factories_(std::move(factories)) {
    // 1. The desktop's answers.
    delegate_ = factories_.delegate();
    // 2. The builders of what is made on first read; nothing runs yet.
    applicationIndex_ = Lazy<InstalledApplicationIndex>([this] { return factories_.applicationIndex(); });
    gauges_ = Lazy<LiveGaugeClock>([this] { return factories_.gauges(factories_.sampler()); });
    maintenance_ = Lazy<MaintenanceModel>([this] { return factories_.maintenance(*defaults_); });
    network_ = Lazy<NetworkModel>([this] { return factories_.network(); });
    diskMap_ = Lazy<DiskMapModel>([this] { return factories_.diskMap(*store_); });
    signatureScan_ = Lazy<SignatureScanState>([this] { return factories_.signatureScan(); });
    // 3. The preferences over the settings (the language reaches the texts here).
    defaults_ = factories_.defaults();
    preferences_ = factories_.preferences(*defaults_);
    // 4.-6. The removal runner, the startup switch and the access probe.
    runner_ = factories_.runner();
    auto startupSwitch = factories_.startupSwitch();
    auto accessProbe = factories_.accessProbe();
    // 7. The store; it loads its last-scan record at once.
    store_ = factories_.store(*preferences_, *defaults_, runner_, std::move(startupSwitch), std::move(accessProbe));
    // 8. The window state restores the sidebar selection.
    windowState_ = factories_.windowState(*defaults_);
    // 9. The notice responder, installed at once.
    noticeResponder_ = factories_.noticeResponder(*store_, *windowState_);
    noticeResponder_->install();
    // 10. Onboarding decides whether it shows.
    onboarding_ = factories_.onboarding(*preferences_, *defaults_);
    // 11. The watch, over a sampler of its own; not started here.
    watch_ = factories_.watch(*store_, *preferences_, factories_.sampler());
    // 12. The updater, started now or after onboarding.
    updater_ = factories_.updater();
    updater_->startAtLaunch(*onboarding_, *defaults_);
}

DeruzevApp::~DeruzevApp() {
    // The walk belongs to the survey, not to a page: it outlives the map's
    // screens, and ends only here.
    if (diskMap_.isBuilt()) {
        diskMap_.get().stopWalkAndWait();
    }
}

Qt::LayoutDirection DeruzevApp::interfaceDirection() {
    return duruzivoza::InterfaceDirection::isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

} // namespace deruzev
