#pragma once

#include "AppComposition.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Removal/RemovalLog.h"
#include "Store/Sessions/ScanSession.h"
#include "TestSupport/TemporaryFolder.h"

#include <memory>
#include <optional>
#include <string>

namespace deruzev::test {

// The application as the program composes it, with the container module
// alone: its settings and home folder in `folder`, its removals written to
// `log`, the engine found as the program finds it (set DOCKER_HOST first).
inline AppObjects composeWithContainerModule(const duruzivoza::test::TemporaryFolder& folder,
                                             std::shared_ptr<duruzivoza::RemovalLog> log) {
    CompositionParts parts;
    parts.settingsFolder = folder / "settings";
    parts.homeDirectory = folder.folder("home");
    parts.removalLog = std::move(log);
    parts.storeParts = quietParts({});
    parts.makers = {{ScanModule::docker, CompositionSteps::moduleMakers().at(ScanModule::docker)}};
    return composeApplication(std::move(parts));
}

// The container module's row of the last scan.
inline const CleanerStore::Module* containerModule(const CleanerStore& store) {
    for (const auto& row : store.scan().modules()) {
        if (row.id == "docker") {
            return &row;
        }
    }
    return nullptr;
}

// One item of the container module's row.
inline std::optional<duruzivoza::CleanupItem> containerItem(const CleanerStore& store, const std::string& id) {
    if (const auto* row = containerModule(store)) {
        for (const auto& found : row->items) {
            if (found.id == id) {
                return found;
            }
        }
    }
    return std::nullopt;
}

} // namespace deruzev::test
