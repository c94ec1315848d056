#pragma once

#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/QuietReveal.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Interface/Frame/TabScaffold.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Settings/UserDefaults.h"
#include "Store/Shell/WindowState.h"
#include "TestSupport/TemporaryFolder.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace deruzev::test {

// A module row as a scan would leave it.
inline CleanerStore::Module moduleRow(std::string id, ModuleState state = ModuleState::ready(),
                                      std::optional<std::chrono::system_clock::time_point> measuredAt = {}) {
    CleanerStore::Module row;
    row.title = "Title of " + id;
    row.id = std::move(id);
    row.state = std::move(state);
    row.measuredAt = measuredAt;
    return row;
}

// Makes the scaffold note the ids of every re-measurement it asks for in
// `rescans`, instead of asking the store.
inline void recordRescans(TabScaffold& scaffold, std::vector<std::vector<std::string>>& rescans) {
    scaffold.setRescanForTesting([&rescans](const std::vector<CleanerStore::Module>& rows) {
        std::vector<std::string> ids;
        for (const auto& row : rows) {
            ids.push_back(row.id);
        }
        rescans.push_back(ids);
    });
}

// A quiet store, a window state over temporary settings, and a fake clock
// for the activity line and the panel movements.
struct FrameFixture {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults{folder / "settings"};
    CleanerStore store{quietParts([] { return CleanerStore::CleanerList{}; })};
    WindowState windowState{defaults};
    FakeTimers timers;
    std::chrono::system_clock::time_point wallStart = std::chrono::system_clock::time_point(std::chrono::hours(480000));
    Timers::Clock::time_point timersStart = timers.now();

    ActivityClock clock() {
        return ActivityClock(timers, [this] { return wallStart + (timers.now() - timersStart); });
    }
};

} // namespace deruzev::test
