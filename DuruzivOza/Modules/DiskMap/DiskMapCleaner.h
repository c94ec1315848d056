#pragma once

#include "Cleaner.h"
#include "Model/CleanupItem.h"
#include "Modules/DiskMap/DiskMapRoot.h"
#include "Modules/DiskMap/DiskMapSurvey.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace duruzivoza {

// The scan module "disk-map": one note per place the disk map can walk,
// telling whether it has been mapped (with its size), is partly mapped, is
// not mapped yet, is closed to the application, or lies in a protected place
// the user has not opened to scanning. It walks nothing itself: the sizes
// come from the survey's trees. Nothing is ever removed. A closed place is
// unreadable for the scan, and so is every place a mapped tree left out for
// want of access (with its reason), so the Access page lists what the map's
// footer names.
class DiskMapCleaner final : public Cleaner {
public:
    static constexpr const char* moduleID = "disk-map";
    static constexpr const char* rootsGroupID = "map.group.roots";

    // The error number with which a read-only open of the path fails, or none.
    using Opener = std::function<std::optional<std::int32_t>(const std::filesystem::path&)>;
    // The volume holding a path, or none.
    using VolumeOf = std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;

    // `roots` are the roots offered (DiskMapRoots::offered of the home and
    // the volumes mounted now, in the program); `volumeOf` names the volume
    // of each. `opener` defaults to a read-only open of the path.
    DiskMapCleaner(std::filesystem::path homeDirectory, bool entersProtectedFolders,
                   std::shared_ptr<DiskMapSurvey> survey, std::vector<DiskMapRoot> roots, VolumeOf volumeOf,
                   Opener opener = {});

    std::string id() const override { return moduleID; }
    std::string title() const override;
    ResourceDimension dimension() const override { return ResourceDimension::disk; }
    std::vector<std::string> plannedGroupIDs() const override { return {rootsGroupID}; }

    Availability probe(std::stop_token stopToken) const override;
    ScanResult scan(std::stop_token stopToken, const ScanProgressHandler& progress) const override;
    using Cleaner::scan;

    const std::vector<DiskMapRoot>& roots() const { return roots_; }

    // The note of one root, and the error number when it could not be opened.
    std::pair<CleanupItem, std::optional<std::int32_t>> row(const DiskMapRoot& root) const;

private:
    std::filesystem::path home_;
    bool entersProtectedFolders_;
    std::shared_ptr<DiskMapSurvey> survey_;
    std::vector<DiskMapRoot> roots_;
    Opener opener_;
    VolumeOf volumeOf_;
};

} // namespace duruzivoza
