#pragma once

#include "Cleaner.h"
#include "Measurement/LocationMeasurer.h"
#include "Model/CleanupItem.h"
#include "Model/CleanupLocation.h"
#include "Modules/ProjectArtifacts/FoundProject.h"
#include "Platform/ProgramFolders.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace duruzivoza {

// The "project-artifacts" module: the rebuildable folders (installed
// packages, build output, tool caches, virtual environments) of projects
// nobody has worked on for a week, one row per project, largest first, at
// most 30 rows, and notes on what was left alone. Rows are never preselected;
// each carries a precondition that the project's work has not moved on since
// the scan, checked again just before its folders go.
class ProjectArtifactsCleaner final : public Cleaner {
public:
    using Date = std::chrono::system_clock::time_point;
    using Clock = std::function<Date()>;

    // Seven days without work make a project idle.
    static constexpr double settledFor = 604800;
    static constexpr std::size_t maximumRows = 30;

    // `volumeOf` names the volume of each row's place; empty: none. No
    // artifact folder that is, holds or lies inside one of `programFolders`
    // (the program's own folders; absent: those in the default homes below
    // the home folder) is offered, wherever a personal folder leads the walk.
    ProjectArtifactsCleaner(std::filesystem::path homeDirectory, bool scansPersonalFolders, Clock now = nullptr,
                            LocationMeasurer::VolumeLookup volumeOf = nullptr,
                            std::optional<ProgramFolders> programFolders = std::nullopt);

    std::string id() const override;
    std::string title() const override;
    ResourceDimension dimension() const override;
    std::vector<std::string> plannedGroupIDs() const override;
    bool measuresAfterScan() const override { return true; }

    Availability probe(std::stop_token stopToken) const override;
    ScanResult scan(std::stop_token stopToken, const ScanProgressHandler& progress) const override;
    using Cleaner::scan;

    const std::filesystem::path& home() const { return home_; }
    bool scansPersonalFolders() const { return scansPersonalFolders_; }

    // The row of an idle project, before measuring.
    CleanupLocation location(const FoundProject& project) const;

private:
    CleanupItem remainderNote(const std::vector<CleanupItem>& leftOut) const;
    static CleanupItem activeNote(std::size_t count);
    static CleanupItem personalFoldersNote();

    std::filesystem::path home_;
    bool scansPersonalFolders_;
    Clock now_;
    LocationMeasurer::VolumeLookup volumeOf_;
    ProgramFolders programFolders_;
};

} // namespace duruzivoza
