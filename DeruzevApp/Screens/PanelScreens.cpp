// The menu-bar panel and its sections.
#include "Interface/Overview/DiskRing.h"
#include "Interface/Overview/MenuAlertsCard.h"
#include "Interface/Overview/MenuContentView.h"
#include "Interface/Overview/MenuGaugeStrip.h"
#include "Interface/Overview/MenuMemorySection.h"
#include "Modules/Memory/PrivilegedHelperControlling.h"
#include "Screens/ScreenRegistry.h"
#include "Screens/ScreenSheet.h"
#include "Store/CleanerStore.h"
#include "Store/Overview/LiveGaugeClock.h"
#include "Store/Overview/PanelHolders.h"
#include "Store/Preferences.h"
#include "Store/Shell/AppUpdater.h"
#include "Store/Shell/WindowState.h"
#include "Store/UserDefaults.h"
#include "Support/Localization.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <vector>

using namespace deruzev;
using namespace deruzev::screens;

namespace {

// The menu-bar panel in each phase of a cleanup, one phase mirrored, and
// disk rings at the panel's and the overview's sizes.
namespace panelScreens {

// Members are built in declaration order and destroyed in reverse, so the temporary directory
// exists before UserDefaults takes its path and is removed only after everything that uses those
// defaults is gone. Keep settings first and defaults ahead of preferences and windowState.
struct PanelModel {
    QTemporaryDir settings;
    UserDefaults defaults{std::filesystem::path(settings.path().toStdString())};
    Preferences preferences{defaults};
    // The parts are assembled by a lambda called on the spot, because the store needs them at
    // construction. With an empty cleaner list and a fixed home path and capacity, the picture
    // does not depend on the machine that draws it.
    CleanerStore store{[] {
        CleanerStore::Parts parts;
        parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
        parts.homeDirectory = "/home/user";
        parts.homeCapacity = [](const std::filesystem::path&) {
            return HomeVolumeCapacity{182'400'000'000, 494'380'000'000, std::filesystem::path("/")};
        };
        return parts;
    }()};
    WindowState windowState{defaults};
    AppUpdater updater;

    // Puts the store in the state of a completed scan with one ready module holding one 3.42 GB
    // item. The free space set here repeats the 182.4 GB given by homeCapacity, so change both
    // together.
    PanelModel() {
        CleanerStore::Module row;
        row.id = "cache";
        row.title = "Caches";
        row.symbolName = "internaldrive";
        row.state = ModuleState::ready();
        row.dimension = duruzivoza::ResourceDimension::disk;
        duruzivoza::CleanupItem item;
        item.id = "cache.sample";
        item.title = "Caches";
        item.risk = duruzivoza::RiskTier::on;
        item.method = duruzivoza::RemovalMethod::trash();
        item.reclaimableBytes = 3'420'000'000;
        item.path = "/home/user/.cache/sample";
        row.items.push_back(item);
        store.setModulesForTesting({row});
        store.setAvailableBytesForTesting(182'400'000'000);
        store.setHasScannedForTesting(true);
        // Selection goes by item ID, so this string has to match item.id above.
        store.setSelectedItemIDsForTesting({"cache.sample"});
    }

    // The parts point at this model's own members, so the model must stay alive and at the same
    // address while the view uses them. The direction is set before the height is taken from
    // contentHeight, so the fixed height is read from a view already facing the right way.
    MenuContentView* panel(Qt::LayoutDirection direction = Qt::LeftToRight) {
        MenuContentView::Parts parts;
        parts.store = &store;
        parts.windowState = &windowState;
        parts.preferences = &preferences;
        parts.updater = &updater;
        parts.openMainWindow = [] {};
        auto* view = new MenuContentView(std::move(parts));
        view->setLayoutDirection(direction);
        view->setFixedHeight(view->contentHeight());
        return view;
    }
};

duruzivoza::PlannedRemoval planned(std::string id, std::string title, std::optional<std::int64_t> bytes,
                                   duruzivoza::RiskTier risk = duruzivoza::RiskTier::on,
                                   duruzivoza::PlannedAction action = duruzivoza::PlannedAction::trash()) {
    duruzivoza::PlannedRemoval made;
    made.itemID = std::move(id);
    made.title = std::move(title);
    // Built from made.itemID because id has already been moved from. For "apt" the path becomes
    // /home/user/apt.
    made.paths = {"/home/user/" + made.itemID};
    made.action = std::move(action);
    made.estimatedBytes = bytes;
    made.risk = risk;
    made.reversibility = duruzivoza::Reversibility::trash;
    return made;
}

// One plan that mixes the cases a review has to show: plain trash entries, a locked one, one
// handled by a command, one without an estimate and one measured only in part. The known estimates
// add up to 12.264 GB, of which 1.1 GB is locked.
duruzivoza::RemovalPlan reviewPlan() {
    duruzivoza::RemovalPlan plan;
    plan.entries = {planned("apt", "Package caches", 8'200'000'000),
                    planned("locked", "Mail downloads", 1'100'000'000, duruzivoza::RiskTier::locked),
                    planned("docker", "Unused container images", 2'600'000'000, duruzivoza::RiskTier::on,
                            duruzivoza::PlannedAction::run("docker image prune")),
                    planned("npm", "npm cache", std::nullopt),
                    planned("pip", "pip cache", 310'000'000),
                    planned("logs", "Old logs", 42'000'000),
                    planned("thumbs", "Thumbnail cache", 12'000'000)};
    // Index 4 is the pip entry, counting from zero, so inserting or reordering entries above it
    // moves the partial mark to another row.
    plan.entries[4].isPartialMeasurement = true;
    return plan;
}

bool writePanelScreens(const QDir& output, const QString& look, const QString& language) {
    bool ok = true;
    // Views keep pointers into their models, so the models live on the heap: when the vector grows
    // it moves the unique_ptrs and leaves the PanelModel objects where they are.
    std::vector<std::unique_ptr<PanelModel>> models;
    auto model = [&] { return models.emplace_back(std::make_unique<PanelModel>()).get(); };
    auto* idle = model();
    auto* pending = model();
    // Each variant changes only one thing on top of the constructor's state, so the scanned module
    // and its selection are still present while this store reports a scan in progress.
    pending->store.setIsScanningForTesting(true);
    auto* review = model();
    review->store.setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Review{reviewPlan()}});
    auto* running = model();
    running->store.setCleanupPhaseForTesting(CleanupPhase{
        CleanupPhase::Running{duruzivoza::RemovalProgress{"/home/user/.cache/org.example.app/http-cache", 5, 12}}});
    auto* finished = model();
    finished->store.setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Finished{duruzivoza::RemovalRunResult{}}});
    auto* mirroredIdle = model();
    auto* mirroredReview = model();
    mirroredReview->store.setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Review{reviewPlan()}});
    // The width is worked out from the longer row: 5 * 346 + 48 = 1778. Adding a sixth panel to
    // that row means raising the multiplier too.
    auto* page = sheet(
        5 * 346 + 48, {caption("MenuContentView"),
                       row({idle->panel(), pending->panel(), review->panel(), running->panel(), finished->panel()}, 16),
                       caption("right to left"),
                       row({mirroredIdle->panel(Qt::RightToLeft), mirroredReview->panel(Qt::RightToLeft)}, 16)});
    // write stands to the left of && so that it runs even after an earlier failure; ok then stays
    // false once any image has failed.
    ok = write(page, output.filePath(QStringLiteral("panel-%1-%2.png").arg(look, language))) && ok;

    constexpr std::int64_t GB = 1'000'000'000;
    // The same disk with nothing extra, with 3.42 GB, and with 987.65 GB, which is more than the
    // 494 GB disk itself, followed by a disk with no figures at all.
    const std::vector<DiskRing::Figures> figures{{312 * GB, 494 * GB, {}, false},
                                                 {312 * GB, 494 * GB, {3'420'000'000, false}, false},
                                                 {312 * GB, 494 * GB, {987'650'000'000, true}, true},
                                                 {std::nullopt, std::nullopt, {}, false}};
    std::vector<QWidget*> small, large;
    for (const auto& shown : figures) {
        // Every set of figures gets two separate rings, since a widget can sit under only one
        // parent at a time.
        small.push_back(new DiskRing(shown, 74, std::nullopt, true));
        large.push_back(new DiskRing(shown, 220, 260.0, true));
    }
    auto* rings =
        sheet(4 * 290 + 48, {caption("DiskRing 74"), row(small, 24), caption("DiskRing 220"), row(large, 24)});
    ok = write(rings, output.filePath(QStringLiteral("rings-%1-%2.png").arg(look, language))) && ok;
    return ok;
}

} // namespace panelScreens

// The panel's sections: the gauge strip, the alerts card and the memory
// section over a fake machine (a warning memory pressure with swap, a helper
// waiting for approval, three holders), and the all-clear card.
namespace panelSectionScreens {

// Stands in for the real helper and touches nothing on the system. Its state is constant: install
// hands back the same needsApproval, and waitForApproval returns false at once without looking at
// the token.
class WaitingHelper final : public duruzivoza::PrivilegedHelperControlling {
public:
    duruzivoza::PrivilegedHelperState state() const override {
        return duruzivoza::PrivilegedHelperState::needsApproval;
    }
    duruzivoza::PrivilegedHelperState install() const override { return state(); }
    void openApproval() const override {}
    bool waitForApproval(std::stop_token) const override { return false; }
    std::int32_t purgeMemory(std::stop_token) const override { return 0; }
};

std::unique_ptr<duruzivoza::LiveReadingSampler> sampler() {
    duruzivoza::LiveReadingProbe probe;
    // The counter is shared through a pointer so that it outlives this function and copies of the
    // lambda advance one and the same count.
    auto ticks = std::make_shared<duruzivoza::ProcessorTicks>(duruzivoza::ProcessorTicks{1000, 1000});
    probe.processorTicks = [ticks] {
        // Each call adds 38 busy ticks and 62 idle ones, so the difference between two successive
        // readings is 38 of 100, a steady 38 percent load, however many calls were made before.
        ticks->busy += 38;
        ticks->idle += 62;
        return *ticks;
    };
    probe.memory = [] {
        duruzivoza::MemorySnapshot snapshot;
        // Active and free bytes add up to 16 GB, matching installedMemoryBytes below.
        snapshot.activeBytes = 13'100'000'000;
        snapshot.freeBytes = 2'900'000'000;
        snapshot.pressure = duruzivoza::MemoryPressure::warning;
        snapshot.swapUsedBytes = 1'240'000'000;
        return snapshot;
    };
    probe.installedMemoryBytes = [] { return std::int64_t{16'000'000'000}; };
    auto received = std::make_shared<std::uint64_t>(0);
    probe.networkCounters = [received] {
        duruzivoza::NetworkCounters counters;
        *received += 2'400'000;
        counters.interfaces["eth0"].receivedBytes = *received;
        // The total grows by 2,400,000 on each call and the sent count follows as a ninth of it in
        // integer division: 266,666 after the first call, 533,333 after the second.
        counters.interfaces["eth0"].sentBytes = *received / 9;
        return counters;
    };
    probe.disk = [] { return duruzivoza::DiskReading{182'400'000'000, 494'000'000'000}; };
    probe.graphics = [] { return 0.2; };
    probe.battery = [] { return std::optional<duruzivoza::BatteryReading>(); };
    return std::make_unique<duruzivoza::LiveReadingSampler>(std::move(probe));
}

duruzivoza::RunningProcess process(std::int32_t pid, std::string path, std::int64_t footprint) {
    duruzivoza::RunningProcess made;
    made.pid = pid;
    made.parentPID = 1;
    made.responsiblePID = pid;
    // The name is read from path before the next line moves path away. For /usr/bin/node it is
    // "node".
    made.name = std::filesystem::path(path).filename().string();
    made.path = std::move(path);
    made.footprintBytes = footprint;
    // Process 31, the indexer with the long name, is the one entry that cannot be signalled.
    made.canSignal = pid != 31;
    return made;
}

bool writePanelSections(const QDir& output, const QString& look, const QString& language) {
    FrameModel frame;
    CleanerStore::Parts parts;
    parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    parts.homeDirectory = "/home/user";
    parts.privilegedHelper = std::make_shared<WaitingHelper>();
    parts.ownPID = 1;
    // Four processes, two of them under /opt/design-studio. The wait loop below looks for exactly
    // three holders, so a change to this list must be matched there.
    parts.runningProcesses = [] {
        return std::vector<duruzivoza::RunningProcess>{
            process(30, "/opt/design-studio/bin/studio", 3'800'000'000),
            process(32, "/opt/design-studio/bin/renderer", 900'000'000),
            process(31, "/usr/lib/indexer/indexer-daemon-with-a-rather-long-name", 2'100'000'000),
            process(33, "/usr/bin/node", 740'000'000),
        };
    };
    CleanerStore store(std::move(parts));
    store.purgeMemory();
    // The 20 ms intervals replace the clock's defaults so that readings come in well within the
    // wait below.
    LiveGaugeClock clock(sampler(), std::chrono::milliseconds(20), std::chrono::milliseconds(20));
    AppUpdater updater;
    PanelHolders holders;

    // The widgets are handed references to the locals above, which are declared first and so
    // outlive each call. Both directions share one store, clock and holders.
    const auto panel = [&](Qt::LayoutDirection direction) {
        auto* strip = new MenuGaugeStrip(
            clock, frame.windowState, 2,
            {MenuGauge::Kind::processor, MenuGauge::Kind::memory, MenuGauge::Kind::disk, MenuGauge::Kind::network},
            [] {});
        auto* alerts = new MenuAlertsCard(store, clock, holders, frame.windowState, updater, [] {});
        auto* memory = new MenuMemorySection(store, clock, holders);
        auto* page = sheet(330 + 48, {alerts, strip, memory});
        // Set on the page after its children are added; Qt passes the direction down to child
        // widgets that have not set their own.
        page->setLayoutDirection(direction);
        return page;
    };
    bool ok = true;
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        auto* page = panel(direction);
        page->adjustSize();
        page->show();
        // Each direction gets its own five seconds. Running out of time is not counted as a
        // failure: the page is written with whatever it shows by then.
        QDeadlineTimer deadline(5000);
        // The loop ends once the network has been measured and the three holders are listed.
        // Events have to be processed here, as timers and queued signals on this thread are not
        // delivered otherwise.
        while (!(clock.readings().network.isMeasured() && holders.holders().size() == 3) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // The mirrored page gets its own name, or it would overwrite the first one.
        const QString name =
            direction == Qt::LeftToRight ? QStringLiteral("panel-sections") : QStringLiteral("panel-sections-rtl");
        ok = write(page, output.filePath(QStringLiteral("%1-%2-%3.png").arg(name, look, language))) && ok;
    }
    {
        // A separate store, clock and holders keep the warning state above out of this card. No
        // helper or process list is supplied, and no wait loop runs before the card is written.
        FrameModel quiet;
        CleanerStore::Parts calm;
        calm.makeCleaners = [] { return CleanerStore::CleanerList{}; };
        calm.homeDirectory = "/home/user";
        CleanerStore clear(std::move(calm));
        LiveGaugeClock idle(sampler());
        PanelHolders none;
        auto* card = new MenuAlertsCard(clear, idle, none, quiet.windowState, updater, [] {});
        ok = write(sheet(330 + 48, {card}),
                   output.filePath(QStringLiteral("panel-all-clear-%1-%2.png").arg(look, language))) &&
             ok;
    }
    return ok;
}

} // namespace panelSectionScreens

} // namespace

// Draws nothing itself: it registers two callbacks that draw when given a pass. The two writers
// sit in an unnamed namespace, so other sources reach them only through this function. Each
// callback returns its writer's own result.
void deruzev::screens::addPanelScreens(ScreenRegistry& registry) {
    registry.addScreens(
        [](const ScreenPass& pass) { return panelScreens::writePanelScreens(pass.output, pass.look, pass.language); });
    registry.addScreens([](const ScreenPass& pass) {
        return panelSectionScreens::writePanelSections(pass.output, pass.look, pass.language);
    });
}
