#pragma once

#include "Cleaner.h"
#include "Measurement/LocationMeasurer.h"
#include "Platform/ProgramFolders.h"
#include "Services/AITools/AIResidueCatalogue.h"
#include "Services/AITools/AITool.h"
#include "Services/AITools/LiveProcesses.h"
#include "Services/AITools/OfferingDates.h"
#include "Services/LinuxApplications/LinuxApplications.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// The tools a residue scan walks, with the model-store count its note shows.
struct AIResidueToolList {
    std::vector<AITool> tools{};
    int modelStoreLocationCount = 0;
};

// What tests replace in an AIResidueCleaner; every member left empty takes
// its live default.
struct AIResidueCleanerSeams {
    // Default: the catalogue's tools and model-store count.
    std::function<AIResidueToolList()> tools;
    std::function<std::chrono::system_clock::time_point()> now;
    // Default: OfferingDates::ofFiles().
    OfferingDates dates;
    // The error number with which a path cannot be opened, none when it
    // opens. Default: DirectoryReadability::denialCode.
    std::function<std::optional<std::int32_t>(const std::filesystem::path&)> readability;
    // Names the volume of each row's place (LocationMeasurer::volumesReadOnce
    // in the program); empty: none.
    LocationMeasurer::VolumeLookup volumeOf;
    // False (the live scan): an application that is not found proves
    // nothing, since applications need not be bundles here.
    bool bundlesProveAbsence = false;
    // This system's installed applications, read once per scan; they join
    // the bundles and the programs on PATH in telling a tool is installed.
    std::function<LinuxApplications()> linuxApplications;
    // The program's own folders: nothing that is one, holds one or lies
    // inside one is offered, wherever a tool's variable points. Default:
    // those in the default homes below the home folder.
    std::optional<ProgramFolders> programFolders;
};

// The scan module "ai-residue": what AI agents, assistants and model stores
// left in the home folder. For each tool of the catalogue it asks whether the
// tool is still installed, confirms which of its places are really its own,
// asks the offering rules what may go from each folder (live sessions, the
// version in use and protected sub-paths stay), and yields one measured row
// per tool and folder kind, then notes that explain what was not offered.
//
// Rows of a tool that is gone land in the residue group, preselected unless
// they are model weights or records. Records always go to the Trash, whatever
// the preference, and are locked.
//
// A value built for one scan; everything a scan touches is local to it.
class AIResidueCleaner final : public Cleaner {
public:
    using LiveProcessReader = std::function<std::optional<LiveProcesses>()>;
    using ToolList = AIResidueToolList;
    using Seams = AIResidueCleanerSeams;

    static constexpr const char* moduleID = "ai-residue";

    // Without folder lists the probe searches "Applications" under the
    // system root and the home, and the default executable folders. Without
    // a reader of the running processes, they are taken as unreadable.
    AIResidueCleaner(std::filesystem::path homeDirectory, const std::filesystem::path& systemRoot,
                     std::map<std::string, std::string> environment,
                     std::optional<std::vector<std::filesystem::path>> applicationDirectories = std::nullopt,
                     std::optional<std::vector<std::filesystem::path>> executableDirectories = std::nullopt,
                     std::filesystem::path temporaryDirectory = "/tmp", LiveProcessReader liveProcesses = nullptr,
                     Seams seams = {});

    const AIResidueCatalogue& catalogue() const { return catalogue_; }
    const std::vector<std::filesystem::path>& applicationDirectories() const { return applicationDirectories_; }
    const std::vector<std::filesystem::path>& executableDirectories() const { return executableDirectories_; }

    std::string id() const override { return moduleID; }
    std::string title() const override;
    ResourceDimension dimension() const override { return ResourceDimension::disk; }
    std::vector<std::string> plannedGroupIDs() const override;

    // Always available: nothing needs a permission to start.
    Availability probe(std::stop_token stopToken) const override;
    ScanResult scan(std::stop_token stopToken, const ScanProgressHandler& progress) const override;
    using Cleaner::scan;

private:
    std::filesystem::path home_;
    AIResidueCatalogue catalogue_;
    std::vector<std::filesystem::path> applicationDirectories_;
    std::vector<std::filesystem::path> executableDirectories_;
    LiveProcessReader liveProcesses_;
    Seams seams_;
};

} // namespace duruzivoza
