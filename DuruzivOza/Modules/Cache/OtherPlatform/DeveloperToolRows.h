#pragma once

#include "Model/CleanupLocation.h"
#include "Model/ScanFailure.h"
#include "Modules/Cache/OtherPlatform/DerivedDataDiscovery.h"
#include "Modules/Cache/OtherPlatform/SimulatorInventory.h"

#include <filesystem>
#include <stop_token>
#include <vector>

// The cache rows of the other platform's developer tools: the build-products
// folders their preferences name, and the simulator devices and runtimes
// their inventory lists.
namespace duruzivoza::DeveloperToolRows {

// One row per build-products folder; a folder inside a protected place is a
// note unless the protected places are scanned.
std::vector<CleanupLocation> buildProductRows(const DerivedDataDiscovery& discovery, const std::filesystem::path& home,
                                              bool scansProtectedFolders);
CleanupLocation skippedBuildProductRow(const DerivedDataRoot& root);

// The devices of the three device sets and the runtimes; nothing where the
// tool is not available. The tool's runs end when `stop` fires.
std::vector<CleanupLocation> simulatorRows(const SimulatorInventory& inventory, const std::filesystem::path& home,
                                           std::vector<ScanFailure>& failures, std::stop_token stop = {});
std::vector<CleanupLocation> deviceRows(const SimulatorInventory& inventory, const SimulatorDeviceSet& set,
                                        std::vector<ScanFailure>& failures);
std::vector<CleanupLocation> runtimeRows(const SimulatorInventory& inventory, std::vector<ScanFailure>& failures);

} // namespace duruzivoza::DeveloperToolRows
