#include "Modules/Cache/CacheCleaner.h"

#include "Measurement/PathSpellings.h"
#include "Measurement/ProtectedFolders.h"
#include "Modules/Cache/CacheGroup.h"
#include "Modules/Cache/CacheRows.h"
#include "Modules/Cache/OtherPlatform/SimulatorInventoryError.h"
#include "Platform/ProcessEnvironment.h"
#include "Platform/ProgramFolders.h"
#include "Platform/UserFolders.h"
#include "Services/AITools/AIResidueCatalogue.h"
#include "Services/AITools/FolderListing.h"
#include "Support/CleanerLog.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <exception>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

std::string subjectOf(const CleanupLocation& location) {
    return location.url ? location.url->native() : location.title;
}

std::string descriptionOf(const std::exception& error) {
    if (const auto* engine = dynamic_cast<const EngineError*>(&error)) {
        return engine->description();
    }
    return error.what();
}

} // namespace

bool CacheCleaner::Claims::excludes(const fs::path& entry) const {
    const std::string key = PathIdentity::canonical(entry);
    if (offered.contains(key)) {
        return true;
    }
    for (const auto& place : owned) {
        if (PathText::liesIn(place, key)) {
            return true;
        }
    }
    return false;
}

CacheCleaner::CacheCleaner(fs::path homeDirectory, fs::path systemRoot, std::vector<fs::path> temporaryDirectories,
                           TemporaryThresholds thresholds, bool scansProtectedFolders,
                           std::optional<DerivedDataDiscovery> discovery, std::optional<SimulatorInventory> inventory,
                           Clock now, CacheCleanerSeams seams)
    : home_(std::move(homeDirectory)), temporaryDirectories_(std::move(temporaryDirectories)), thresholds_(thresholds),
      scansProtectedFolders_(scansProtectedFolders), catalogue_(home_, std::move(systemRoot)),
      discovery_(discovery ? std::move(*discovery) : DerivedDataDiscovery(home_)),
      inventory_(inventory ? std::move(*inventory) : SimulatorInventory()),
      now_(now ? std::move(now) : Clock([] { return std::chrono::system_clock::now(); })), seams_(std::move(seams)) {
    if (!seams_.claimedPaths) {
        seams_.claimedPaths = [home = home_, environment = seams_.environment] {
            return AIResidueCatalogue::claimedPaths(home, environment ? *environment : ProcessEnvironment::current());
        };
    }
    if (!seams_.applicationFolders) {
        seams_.applicationFolders = applicationFolders();
    }
}

std::vector<fs::path> CacheCleaner::defaultTemporaryDirectories() {
    return UserFolders::temporaryFolders(ProcessEnvironment::current(), UserFolders::home());
}

std::vector<fs::path> CacheCleaner::applicationFolders() { return ProgramFolders::live().folders(); }

std::string CacheCleaner::title() const { return L("cache.module.title"); }

std::vector<std::string> CacheCleaner::plannedGroupIDs() const {
    return {std::string(CacheGroup::xcode), std::string(CacheGroup::simulator),
            std::string(CacheGroup::packageManagers), std::string(CacheGroup::systemCaches),
            std::string(CacheGroup::temporary)};
}

Availability CacheCleaner::probe(std::stop_token) const { return Availability::available(); }

CleanupLocation CacheCleaner::byPreference() const { return CacheRows::byPreference(); }

ScanResult CacheCleaner::scan(std::stop_token stopToken, const ScanProgressHandler& progress) const {
    LocationMeasurer measurer(DeduplicatingSizer(), stopToken, seams_.volumeOf);
    std::vector<CleanupItem> items;
    std::vector<ScanFailure> failures;

    const auto claimedURLs = seams_.claimedPaths();
    Claims claims;
    for (const auto& url : claimedURLs) {
        auto key = PathIdentity::canonical(url);
        claims.offered.insert(key);
        claims.owned.push_back(std::move(key));
    }
    for (const auto& folder : *seams_.applicationFolders) {
        auto key = PathIdentity::canonical(folder);
        claims.offered.insert(key);
        claims.owned.push_back(std::move(key));
    }

    auto measure = [&](const std::vector<CleanupLocation>& locations) {
        for (const auto& location : locations) {
            if (stopToken.stop_requested()) {
                return;
            }
            if (progress) {
                progress(ScanProgress{subjectOf(location), static_cast<std::int64_t>(items.size())});
            }
            auto item = measurer.item(location);
            if (!item) {
                continue;
            }
            if (location.url) {
                claims.offered.insert(PathIdentity::canonical(*location.url));
            }
            items.push_back(std::move(*item));
        }
    };

    measure(derivedDataLocations());
    measure(catalogue_.xcodeLocations());
    measure(catalogue_.packageManagerLocations());
    measure(catalogue_.systemLocations());
    auto notesOfPlaces = catalogue_.explanatoryLocations();
    if (seams_.notesOnlyWherePlacesExist) {
        for (auto& note : notesOfPlaces) {
            note.showsWhenMissing = false;
        }
    }
    measure(notesOfPlaces);
    if (auto xdg = xdgCacheLocation(claims)) {
        measure({*xdg});
    }
    measure(cachesChildLocations(claims));
    measure(temporaryLocations(claims, stopToken));
    if (!stopToken.stop_requested()) {
        measure(simulatorLocations(failures, stopToken));
    }

    if (auto note = handedOverNote(claimedURLs, {catalogue_.cachesDirectory(), home_ / ".cache"})) {
        items.push_back(std::move(*note));
    }
    items = measurer.correctingSharedBytes(items);
    const std::string notes(CacheGroup::notes);
    for (auto note : {measurer.externalLinkNote("cache.note.external-links", notes),
                      measurer.sharedCloneNote("cache.note.shared-clones", notes),
                      measurer.sharedBetweenRowsNote("cache.note.shared-rows", notes)}) {
        if (note) {
            items.push_back(std::move(*note));
        }
    }
    return ScanResult(std::move(items), measurer.unreadablePaths(), measurer.unreadableFileCount(), std::move(failures),
                      {});
}

std::vector<CleanupLocation> CacheCleaner::derivedDataLocations() const {
    std::vector<CleanupLocation> rows;
    for (const auto& root : discovery_.roots()) {
        if (!scansProtectedFolders_ && ProtectedFolders::contains(root.url, home_)) {
            rows.push_back(skippedDerivedDataLocation(root));
            continue;
        }
        auto location = byPreference();
        location.id = "cache.deriveddata." + PathIdentity::slug(PathIdentity::canonical(root.url));
        location.groupID = std::string(CacheGroup::xcode);
        location.title = root.title();
        location.url = root.url;
        location.evidence = EvidenceLevel::certain;
        location.risk = RiskTier::on;
        rows.push_back(std::move(location));
    }
    return rows;
}

CleanupLocation CacheCleaner::skippedDerivedDataLocation(const DerivedDataRoot& root) const {
    auto location = CacheRows::note("cache.deriveddata." + PathIdentity::slug(PathIdentity::canonical(root.url)),
                                    L("cache.deriveddata.protected.title", root.title()),
                                    L("cache.deriveddata.protected.reason"), L("cache.deriveddata.protected.warning"));
    location.groupID = std::string(CacheGroup::xcode);
    location.url = root.url;
    return location;
}

std::vector<CleanupLocation> CacheCleaner::simulatorLocations(std::vector<ScanFailure>& failures,
                                                              std::stop_token stop) const {
    const auto inventory = inventory_.stopping(std::move(stop));
    if (!inventory.isAvailable()) {
        return {};
    }
    const fs::path userData = home_ / "Library/Developer/Xcode" / "UserData";
    std::vector<CleanupLocation> rows;
    for (const auto& set : {SimulatorDeviceSet::default_(), SimulatorDeviceSet::previews(userData),
                            SimulatorDeviceSet::interfaceBuilder(userData)}) {
        auto more = deviceLocations(inventory, set, failures);
        rows.insert(rows.end(), more.begin(), more.end());
    }
    auto runtimes = runtimeLocations(inventory, failures);
    rows.insert(rows.end(), runtimes.begin(), runtimes.end());
    return rows;
}

std::vector<CleanupLocation> CacheCleaner::deviceLocations(const SimulatorInventory& inventory,
                                                           const SimulatorDeviceSet& set,
                                                           std::vector<ScanFailure>& failures) const {
    std::vector<SimulatorDevice> devices;
    try {
        devices = inventory.devices(set);
    } catch (const std::exception& error) {
        const std::string detail = descriptionOf(error);
        CleanerLog::measurement().error("simulator device list failed: %{private}s", {detail});
        failures.push_back(
            ScanFailure{"cache.failure.devices." + set.id, L("cache.failure.devices.title", set.title), detail});
        return {};
    }
    std::vector<CleanupLocation> rows;
    for (const auto& device : devices) {
        auto command = SimulatorInventory::deleteCommand(set, device);
        if (!command) {
            CleanerLog::measurement().error("simulator device %{private}s skipped: its identifier reads as an option",
                                            {device.udid});
            continue;
        }
        CleanupLocation location;
        location.id = "cache.simulator.device." + set.id + "." + device.udid;
        location.groupID = std::string(CacheGroup::simulator);
        location.url = device.dataPath;
        location.evidence = EvidenceLevel::certain;
        location.method = RemovalMethod::command(std::move(*command));
        location.reversibility = Reversibility::none;
        location.preconditions = {
            Precondition{L("cache.device.precondition"), !device.isBooted(), PreconditionCheck::statedAtScanTime()}};
        location.showsWhenMissing = true;
        if (device.isAvailable) {
            location.title = device.name + " (" + set.title + ")";
            location.sizing = LocationSizing::reported(device.reportedDataBytes, std::nullopt);
            location.risk = RiskTier::off;
            location.warning = L("cache.device.warning");
        } else {
            location.title = L("cache.device.unavailable.title", device.name, set.title);
            location.sizing = LocationSizing::measured();
            location.risk = RiskTier::on;
            location.warning = L("cache.device.unavailable.warning");
        }
        rows.push_back(std::move(location));
    }
    return rows;
}

std::vector<CleanupLocation> CacheCleaner::runtimeLocations(const SimulatorInventory& inventory,
                                                            std::vector<ScanFailure>& failures) const {
    std::vector<SimulatorRuntime> runtimes;
    try {
        runtimes = inventory.runtimes();
    } catch (const std::exception& error) {
        const std::string detail = descriptionOf(error);
        CleanerLog::measurement().error("simulator runtime list failed: %{private}s", {detail});
        failures.push_back(ScanFailure{"cache.failure.runtimes", L("cache.failure.runtimes.title"), detail});
        return {};
    }
    std::vector<CleanupLocation> rows;
    for (const auto& runtime : runtimes) {
        auto command = SimulatorInventory::deleteCommand(runtime);
        if (!command) {
            CleanerLog::measurement().error("simulator runtime %{private}s skipped: its identifier reads as an option",
                                            {runtime.identifier});
            continue;
        }
        CleanupLocation location;
        location.id = "cache.simulator.runtime." + runtime.identifier;
        location.groupID = std::string(CacheGroup::simulator);
        location.title = L("cache.runtime.title", runtime.displayName());
        location.url = runtime.assetPath;
        location.sizing = LocationSizing::reported(runtime.sizeBytes, runtime.sizeBytes);
        location.evidence = EvidenceLevel::strong;
        location.risk = RiskTier::off;
        location.reversibility = Reversibility::none;
        location.warning = L("cache.runtime.warning");
        location.showsWhenMissing = true;
        location.method = runtime.isDeletable ? RemovalMethod::command(std::move(*command))
                                              : RemovalMethod::notRemovable(L("cache.runtime.not_removable"));
        rows.push_back(std::move(location));
    }
    return rows;
}

std::optional<CleanupItem> CacheCleaner::handedOverNote(const std::vector<fs::path>& claimed,
                                                        const std::vector<fs::path>& roots) {
    std::unordered_set<std::string> rootKeys;
    for (const auto& root : roots) {
        rootKeys.insert(PathIdentity::canonical(root));
    }
    std::int64_t kept = 0;
    for (const auto& url : claimed) {
        if (somethingExists(url) && rootKeys.contains(PathIdentity::canonical(url.parent_path()))) {
            ++kept;
        }
    }
    if (kept == 0) {
        return std::nullopt;
    }
    CleanupItem note;
    note.id = "cache.note.ai";
    note.groupID = std::string(CacheGroup::notes);
    note.title = L("cache.note.ai.title", kept);
    note.dimension = ResourceDimension::disk;
    note.logicalBytes = 0;
    note.evidence = EvidenceLevel::certain;
    note.risk = RiskTier::info;
    note.method = RemovalMethod::notRemovable(L("cache.note.ai.reason"));
    note.reversibility = Reversibility::none;
    note.warning = L("cache.note.ai.warning");
    return note;
}

} // namespace duruzivoza
