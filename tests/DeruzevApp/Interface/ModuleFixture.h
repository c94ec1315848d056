#pragma once

#include "DeruzevApp/Interface/FakeTimers.h"
#include "DeruzevApp/Interface/FrameFixture.h"
#include "DeruzevApp/Support/FakeCleaner.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Interface/Frame/Workspace.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Settings/UserDefaults.h"
#include "Store/Shell/WindowState.h"
#include "TestSupport/TemporaryFolder.h"

#include <QUrl>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace deruzev::test {

// A quiet store whose home is a temporary folder, a window state, fake
// timers, and a workspace that opens nothing but writes down what it was asked
// to open; application folders outside the home are looked up under an empty
// temporary root.
struct ModuleFixture {
    duruzivoza::test::TemporaryFolder folder;
    std::filesystem::path home = folder / "home";
    UserDefaults defaults{folder / "settings"};
    CleanerStore store{homeParts(home)};
    WindowState windowState{defaults};
    FakeTimers timers;
    std::shared_ptr<std::vector<QUrl>> opened = std::make_shared<std::vector<QUrl>>();
    std::shared_ptr<std::vector<std::vector<std::string>>> started =
        std::make_shared<std::vector<std::vector<std::string>>>();
    Workspace::Override workspace{recording(opened, folder / "root", started)};

    ModuleFixture() { std::filesystem::create_directories(home); }

    static CleanerStore::Parts homeParts(const std::filesystem::path& home) {
        auto parts = quietParts([] { return CleanerStore::CleanerList{}; });
        parts.homeDirectory = home;
        return parts;
    }

    static Workspace recording(std::shared_ptr<std::vector<QUrl>> opened, const std::filesystem::path& root,
                               std::shared_ptr<std::vector<std::vector<std::string>>> started = nullptr) {
        Workspace workspace;
        workspace.open = [opened](const QUrl& url) {
            opened->push_back(url);
            return true;
        };
        workspace.start = [started](const std::vector<std::string>& arguments) {
            if (started) {
                started->push_back(arguments);
            }
            return true;
        };
        workspace.exists = duruzivoza::DockerDesktop::fileExists;
        workspace.systemRoot = root;
        return workspace;
    }

    // Installs the container engine's desktop application: its desktop
    // entry in the system's application folder.
    std::filesystem::path installDockerApplication() {
        return folder.write("root/usr/share/applications/docker-desktop.desktop",
                            "[Desktop Entry]\nType=Application\nName=Docker Desktop\n"
                            "Exec=/opt/docker-desktop/bin/docker-desktop %U\n");
    }
};

// A module row of a dimension with items.
inline CleanerStore::Module dimensionRow(std::string id, duruzivoza::ResourceDimension dimension,
                                         ModuleState state = ModuleState::ready(),
                                         std::vector<duruzivoza::CleanupItem> items = {}) {
    auto row = moduleRow(std::move(id), std::move(state));
    row.dimension = dimension;
    row.symbolName = "internaldrive";
    row.items = std::move(items);
    return row;
}

// An item of a group.
inline duruzivoza::CleanupItem groupItem(std::string id, std::string groupID, duruzivoza::RiskTier risk,
                                         std::int64_t bytes) {
    auto made = item(std::move(id), risk, bytes);
    made.groupID = std::move(groupID);
    return made;
}

} // namespace deruzev::test
