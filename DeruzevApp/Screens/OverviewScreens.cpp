// The overview tab.
#include "Interface/Overview/OverviewFlow.h"
#include "Interface/Overview/OverviewGauges.h"
#include "Interface/Overview/OverviewTabView.h"
#include "Interface/Overview/ScanFootnotes.h"
#include "Screens/ScreenRegistry.h"
#include "Screens/ScreenSheet.h"
#include "Store/CleanerStore.h"
#include "Store/Overview/LiveGaugeClock.h"
#include "Store/Preferences.h"
#include "Store/ScanModule.h"
#include "Store/Shell/WindowState.h"
#include "Store/UserDefaults.h"
#include "Support/Localization.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>
#include <vector>

using namespace deruzev;
using namespace deruzev::screens;

namespace {

// The overview tab's column at the smallest window's detail width: never
// scanned, scanning, and done with a saved routine and two volumes (also
// right to left).
namespace overviewScreens {

duruzivoza::CleanupItem sample(std::string id, std::string group, std::int64_t bytes) {
    duruzivoza::CleanupItem made;
    made.id = id;
    made.title = id;
    made.path = "/home/user/.cache/" + id;
    made.risk = duruzivoza::RiskTier::on;
    made.reclaimableBytes = bytes;
    made.logicalBytes = bytes;
    made.method = duruzivoza::RemovalMethod::trash();
    made.groupID = std::move(group);
    return made;
}

CleanerStore::Module module(ScanModule kind, std::vector<duruzivoza::CleanupItem> items, ModuleState state) {
    CleanerStore::Module row;
    row.id = ScanModules::id(kind);
    row.title = ScanModules::title(kind);
    row.symbolName = std::string(ScanModules::symbolName(kind));
    row.state = std::move(state);
    row.items = std::move(items);
    return row;
}

bool writeOverviewScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const std::filesystem::path root = folder.path().toStdString();
    UserDefaults defaults(root / "settings");
    Preferences preferences(defaults);
    WindowState windowState(defaults);
    const auto makeStore = [](std::vector<duruzivoza::VolumeReading> volumes) {
        CleanerStore::Parts parts;
        parts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
        parts.homeDirectory = "/home/user";
        parts.removalLog = nullptr;
        parts.fullDiskAccess = [] { return duruzivoza::FullDiskAccessStatus::undetermined; };
        parts.codeSignature = [] { return duruzivoza::CodeSignatureStatus::undetermined; };
        parts.listedVolumes = [] { return std::vector<std::filesystem::path>{"/"}; };
        parts.volumeReadings = [volumes] { return volumes; };
        parts.homeCapacity = [](const std::filesystem::path&) {
            return HomeVolumeCapacity{182'400'000'000, 494'380'000'000, std::filesystem::path("/")};
        };
        auto store = std::make_unique<CleanerStore>(std::move(parts));
        store->open(false);
        QDeadlineTimer deadline(5000);
        while ((!store->totalBytes() || store->volumes().size() != volumes.size()) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return store;
    };
    const auto results = [] {
        return std::vector<CleanerStore::Module>{
            module(ScanModule::cache,
                   {sample("apt", "cache.group.package-managers", 18'400'000'000),
                    sample("thumbnails", "cache.group.system-caches", 6'200'000'000),
                    sample("temporary", "cache.group.temporary", 840'000'000)},
                   ModuleState::ready()),
            module(ScanModule::projectArtifacts, {sample("nodes", "project.group.stale", 9'100'000'000)},
                   ModuleState::ready()),
            module(ScanModule::userJunk, {sample("trash", "junk.group.trash", 2'300'000'000)}, ModuleState::ready()),
            module(ScanModule::docker, {}, ModuleState::ready()),
        };
    };
    const auto shoot = [&](CleanerStore& store, const QString& name, Qt::LayoutDirection direction) {
        OverviewTabView::Parts parts;
        parts.store = &store;
        parts.windowState = &windowState;
        parts.preferences = &preferences;
        parts.onOpenAccess = [] {};
        auto* screen = new OverviewTabView(std::move(parts));
        screen->setLayoutDirection(direction);
        screen->setFixedSize(900 - 285, 1180);
        return write(screen, output.filePath(QStringLiteral("overview-%1-%2-%3.png").arg(name, look, language)));
    };

    bool ok = true;
    {
        auto store = makeStore({});
        ok = shoot(*store, QStringLiteral("never-scanned"), Qt::LeftToRight) && ok;
    }
    {
        auto store = makeStore({});
        auto rows = results();
        rows[1].state = ModuleState::scanning();
        rows[3].state = ModuleState::scanning();
        store->setModulesForTesting(rows);
        store->setBookkeepingForTesting({}, {rows[1].id}, {});
        store->setIsScanningForTesting(true);
        ok = shoot(*store, QStringLiteral("scanning"), Qt::LeftToRight) && ok;
    }
    {
        duruzivoza::VolumeReading boot;
        boot.url = "/";
        boot.name = "System";
        boot.totalBytes = 494'380'000'000;
        boot.availableBytes = 182'400'000'000;
        boot.isBoot = true;
        duruzivoza::VolumeReading external;
        external.url = "/media/user/Data";
        external.name = "Data";
        external.totalBytes = 2'000'000'000'000;
        external.availableBytes = 1'240'000'000'000;
        external.isInternal = false;
        auto store = makeStore({boot, external});
        store->setModulesForTesting(results());
        store->setHasScannedForTesting(true);
        store->setSelectedItemIDsForTesting({"apt", "temporary", "trash"});
        preferences.setRoutineGroupIDs({"cache.group.package-managers", "junk.group.trash"});
        ok = shoot(*store, QStringLiteral("done"), Qt::LeftToRight) && ok;
        ok = shoot(*store, QStringLiteral("done-rtl"), Qt::RightToLeft) && ok;
        preferences.setRoutineGroupIDs({});
    }
    return ok;
}

} // namespace overviewScreens

// The overview tab with its live sections: after a fake scan with blocked
// and switched-off modules, unreadable places (the access line hovered) and
// a store error, the gauge row sampling a fake machine and the traffic card
// over fed samples; then the two live sections alone, waiting and with the
// traffic reader failed.

namespace overviewTabScreens {

bool writeOverviewTabScreens(const QDir& output, const QString& look, const QString& language) {
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return false;
    }
    const std::filesystem::path root = folder.path().toStdString();
    UserDefaults defaults(root / "settings");
    Preferences preferences(defaults);
    WindowState windowState(defaults);
    CleanerStore::Parts storeParts;
    storeParts.makeCleaners = [] { return CleanerStore::CleanerList{}; };
    storeParts.homeDirectory = "/home/user";
    CleanerStore store(std::move(storeParts));
    LiveGaugeClock clock(panelSectionScreens::sampler(), std::chrono::milliseconds(20), std::chrono::milliseconds(20));
    std::shared_ptr<networkScreens::ScreenTrafficSource> source;
    const std::map<std::int32_t, std::string> paths{
        {11, "/usr/lib/firefox/firefox"}, {12, "/usr/bin/ssh"}, {14, "/usr/bin/git"}};
    NetworkModel model(
        [&source](TrafficSource::SampleHandler onSample, TrafficSource::FailureHandler onFailure) {
            source = std::make_shared<networkScreens::ScreenTrafficSource>(std::move(onSample), std::move(onFailure));
            return source;
        },
        [&paths](std::int32_t pid) {
            const auto found = paths.find(pid);
            return found == paths.end() ? std::string() : found->second;
        },
        {}, [](std::function<void()> job) { job(); });
    const auto feed = [&] {
        for (int second = 0; second < 3; ++second) {
            const std::int64_t t = second;
            std::vector<duruzivoza::ProcessTraffic> sample{
                {11,
                 "firefox",
                 0,
                 0,
                 {networkScreens::screenFlow("142.250.185.78", 443, 900'000 * t, 40'000 * t),
                  networkScreens::screenFlow("104.16.132.229", 443, 300'000 * t, 20'000 * t)}},
                {12, "ssh", 0, 0, {networkScreens::screenFlow("203.0.113.40", 22, 30'000 * t, 12'000 * t)}},
                {14, "git", 0, 0, {networkScreens::screenFlow("140.82.112.3", 443, 80'000 * t, 6'000 * t)}}};
            for (auto& process : sample) {
                for (const auto& each : process.flows) {
                    process.bytesIn += each.bytesIn;
                    process.bytesOut += each.bytesOut;
                }
            }
            source->onSample(sample,
                             std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000 + second)));
        }
    };
    const auto shot = [&](QWidget* page, const QString& name) {
        for (int turn = 0; turn < 8; ++turn) {
            QCoreApplication::processEvents();
        }
        const bool written =
            page->grab().save(output.filePath(QStringLiteral("overview-%1-%2-%3.png").arg(name, look, language)));
        if (!written) {
            std::fprintf(stderr, "DeruzevScreens: could not write overview %s\n", qPrintable(name));
        }
        return written;
    };
    bool ok = true;

    // The live sections alone: waiting for their first readings, then failed.
    {
        auto* page = new PageColumn;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(28, 16, 28, 16);
        column->setSpacing(12);
        auto* gauges = new OverviewGauges(clock, windowState);
        auto* flow = new OverviewFlow(model, windowState);
        column->addWidget(gauges);
        column->addWidget(flow);
        page->resize(900 - 285, 420);
        page->show();
        waitFor([&] { return source != nullptr; });
        ok = shot(page, QStringLiteral("live-waiting")) && ok;
        if (source) {
            source->onFailure("Permission denied");
            waitFor([&] { return model.failure().has_value(); });
            ok = shot(page, QStringLiteral("live-failure")) && ok;
        }
        delete page;
    }

    // The whole tab after a scan that met obstacles.
    auto rows = std::vector<CleanerStore::Module>{
        overviewScreens::module(ScanModule::cache,
                                {overviewScreens::sample("apt", "cache.group.package-managers", 18'400'000'000),
                                 overviewScreens::sample("temporary", "cache.group.temporary", 840'000'000)},
                                ModuleState::ready()),
        overviewScreens::module(ScanModule::docker, {}, ModuleState::unavailable("Docker is not running")),
        overviewScreens::module(ScanModule::browserPrivacy, {}, ModuleState::needsPermission("Full Disk Access")),
        overviewScreens::module(ScanModule::largeAndDuplicate, {}, ModuleState::stopped()),
    };
    store.setModulesForTesting(rows);
    store.setHasScannedForTesting(true);
    duruzivoza::AccessReport report;
    report.unreadableFileCount = 214;
    report.obstacles = {
        {"/home/user/.local/share/containers", std::nullopt, duruzivoza::AccessObstacle::Kind::ownership, EACCES},
        {"/var/lib/private", std::nullopt, duruzivoza::AccessObstacle::Kind::ownership, std::nullopt}};
    store.setAccessReportForTesting(report);
    store.setLastErrorForTesting("The capacity of /home could not be read: Input/output error");
    preferences.setEnabled(false, ScanModule::aiResidue);
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        OverviewTabView::Parts parts;
        parts.store = &store;
        parts.windowState = &windowState;
        parts.preferences = &preferences;
        parts.onOpenAccess = [] {};
        parts.gauges = &clock;
        parts.network = &model;
        auto* view = new OverviewTabView(std::move(parts));
        view->setLayoutDirection(direction);
        view->resize(900 - 285, 1760);
        view->show();
        waitFor([&] { return source != nullptr; });
        if (source) {
            feed();
        }
        waitFor([&] {
            return model.hasSample() && clock.readings().processor.isMeasured() && !clock.history().empty() &&
                   clock.history().begin()->second.size() >= 3;
        });
        if (auto* line = view->footnotes()->accessButton()) {
            line->setHovering(true);
            waitFor([line] { return line->highlight() >= 1; });
        }
        ok = shot(view,
                  direction == Qt::LeftToRight ? QStringLiteral("tab-blocked") : QStringLiteral("tab-blocked-rtl")) &&
             ok;
        delete view;
    }
    return ok;
}

} // namespace overviewTabScreens

} // namespace

void deruzev::screens::addOverviewScreens(ScreenRegistry& registry) {
    registry.addScreens([](const ScreenPass& pass) {
        return overviewScreens::writeOverviewScreens(pass.output, pass.look, pass.language);
    });
    registry.addScreens([](const ScreenPass& pass) {
        return overviewTabScreens::writeOverviewTabScreens(pass.output, pass.look, pass.language);
    });
}
