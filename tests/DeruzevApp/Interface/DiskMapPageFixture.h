#pragma once

#include "DeruzevApp/Interface/FrameFixture.h"
#include "DeruzevApp/Store/DiskMap/DiskMapTestSupport.h"
#include "Interface/DiskMap/DiskMapModuleView.h"
#include "Interface/Window/SpaceTabView.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Settings/Preferences.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace deruzev::test {

// A disk-map model over a survey the test fills, with a home folder and a
// root folder "map" inside a temporary folder, a store and preferences, fake
// timers and layouts made at once: what a page is built from.
struct DiskMapPageFixture : FrameFixture {
    std::filesystem::path home = folder / "home";
    std::filesystem::path rootFolder = folder / "map";
    std::shared_ptr<FakeSurvey> survey = std::make_shared<FakeSurvey>();
    Preferences preferences{defaults};
    std::vector<std::filesystem::path> revealed;
    std::vector<std::pair<std::string, std::optional<std::string>>> openedGroups;
    int accessOpened = 0;
    // What the folder panel answers.
    std::optional<std::filesystem::path> chosenFolder;
    int panels = 0;
    // What a move to the Trash answers; none: trashed.
    std::optional<DiskMapTrashMove::Outcome> moveOutcome;
    // Runs on the model's worker before a move answers (a slow move waits here).
    std::function<void()> duringMove;
    int moves = 0;
    std::unique_ptr<DiskMapModel> model;

    DiskMapPageFixture() {
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(rootFolder);
        DiskMapModel::Parts parts;
        parts.survey = survey;
        parts.home = home;
        parts.roots = std::vector<duruzivoza::DiskMapRoot>{{rootFolder, "map", duruzivoza::DiskMapRoot::Kind::chosen}};
        parts.volumes = [] { return std::vector<duruzivoza::ListedVolume>{}; };
        parts.mover = [this](const duruzivoza::DiskMapNode&) {
            ++moves;
            if (duringMove) {
                duringMove();
            }
            if (moveOutcome) {
                return *moveOutcome;
            }
            DiskMapTrashMove::Outcome outcome;
            outcome.kind = DiskMapTrashMove::Outcome::Kind::trashed;
            return outcome;
        };
        model = std::make_unique<DiskMapModel>(std::move(parts));
        store.scan().setModulesForTesting({moduleRow("disk-map")});
    }

    DiskMapModuleView::Parts pageParts() {
        DiskMapModuleView::Parts parts{.timers = timers};
        parts.model = model.get();
        parts.store = &store;
        parts.preferences = &preferences;
        parts.onOpenGroup = [this](const std::string& moduleID, const std::optional<std::string>& groupID) {
            openedGroups.emplace_back(moduleID, groupID);
        };
        parts.onOpenAccess = [this] { ++accessOpened; };
        parts.reveal = [this](const std::filesystem::path& path) { revealed.push_back(path); };
        parts.chooseFolder = [this](QWidget*) {
            ++panels;
            return chosenFolder;
        };
        parts.layoutRunner = TreemapTiles::inlineRunner();
        return parts;
    }

    SpaceTabView::DiskMapParts tabParts() {
        SpaceTabView::DiskMapParts parts;
        parts.model = [this] { return model.get(); };
        parts.preferences = &preferences;
        parts.layoutRunner = TreemapTiles::inlineRunner();
        return parts;
    }

    std::unique_ptr<DiskMapModuleView> page(QSize size = {900, 760}) {
        auto made = std::make_unique<DiskMapModuleView>(moduleRow("disk-map"), pageParts());
        made->resize(size);
        return made;
    }

    // Moves the fake clock on by one poll.
    void poll() {
        at += DiskMapModuleView::pollInterval;
        timers.advanceTo(at);
    }
    std::chrono::milliseconds at{0};
};

} // namespace deruzev::test
