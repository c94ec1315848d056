#include "Modules/Cache/OtherPlatform/DeveloperToolRows.h"

#include "Measurement/ProtectedFolders.h"
#include "Modules/Cache/CacheGroup.h"
#include "Modules/Cache/CacheRows.h"
#include "Modules/Cache/OtherPlatform/SimulatorInventoryError.h"
#include "Support/CleanerLog.h"
#include "Support/EngineError.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <exception>

namespace duruzivoza::DeveloperToolRows {

namespace fs = std::filesystem;

std::vector<CleanupLocation> buildProductRows(const DerivedDataDiscovery& discovery, const fs::path& home,
                                              bool scansProtectedFolders) {
    std::vector<CleanupLocation> rows;
    for (const auto& root : discovery.roots()) {
        if (!scansProtectedFolders && ProtectedFolders::contains(root.url, home)) {
            rows.push_back(skippedBuildProductRow(root));
            continue;
        }
        auto location = CacheRows::byPreference();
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

CleanupLocation skippedBuildProductRow(const DerivedDataRoot& root) {
    auto location = CacheRows::note("cache.deriveddata." + PathIdentity::slug(PathIdentity::canonical(root.url)),
                                    L("cache.deriveddata.protected.title", root.title()),
                                    L("cache.deriveddata.protected.reason"), L("cache.deriveddata.protected.warning"));
    location.groupID = std::string(CacheGroup::xcode);
    location.url = root.url;
    return location;
}

std::vector<CleanupLocation> simulatorRows(const SimulatorInventory& tool, const fs::path& home,
                                           std::vector<ScanFailure>& failures, std::stop_token stop) {
    const auto inventory = tool.stopping(std::move(stop));
    if (!inventory.isAvailable()) {
        return {};
    }
    const fs::path userData = home / "Library/Developer/Xcode" / "UserData";
    std::vector<CleanupLocation> rows;
    for (const auto& set : {SimulatorDeviceSet::default_(), SimulatorDeviceSet::previews(userData),
                            SimulatorDeviceSet::interfaceBuilder(userData)}) {
        auto more = deviceRows(inventory, set, failures);
        rows.insert(rows.end(), more.begin(), more.end());
    }
    auto runtimes = runtimeRows(inventory, failures);
    rows.insert(rows.end(), runtimes.begin(), runtimes.end());
    return rows;
}

std::vector<CleanupLocation> deviceRows(const SimulatorInventory& inventory, const SimulatorDeviceSet& set,
                                        std::vector<ScanFailure>& failures) {
    std::vector<SimulatorDevice> devices;
    try {
        devices = inventory.devices(set);
    } catch (const std::exception& error) {
        const std::string detail = describe(error);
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

std::vector<CleanupLocation> runtimeRows(const SimulatorInventory& inventory, std::vector<ScanFailure>& failures) {
    std::vector<SimulatorRuntime> runtimes;
    try {
        runtimes = inventory.runtimes();
    } catch (const std::exception& error) {
        const std::string detail = describe(error);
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

} // namespace duruzivoza::DeveloperToolRows
