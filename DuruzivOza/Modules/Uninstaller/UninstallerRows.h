#pragma once

#include "Measurement/LocationMeasurer.h"
#include "Model/CleanupItem.h"
#include "Model/RunningStatus.h"
#include "Model/ScanProgress.h"
#include "Modules/Uninstaller/TargetResidue.h"
#include "Services/LinuxApplications/ApplicationBundle.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace duruzivoza {

// The rows every uninstaller scan builds the same way: a target's own row
// (or the row saying it is gone), the rows of its residue and of the places
// it shares, with their titles relative to the home folder.
class UninstallerRows {
public:
    // Ids of one scan: an id keeps to one place; a second place whose key
    // slugs alike gets its key's stable suffix.
    class IDs {
    public:
        std::string claim(const std::string& prefix, const std::string& key);

    private:
        std::map<std::string, std::string> placeOfID_;
    };

    explicit UninstallerRows(std::filesystem::path homeDirectory) : home_(std::move(homeDirectory)) {}

    // The row that removes a target (to the Trash once nothing runs from it;
    // `running` says whether something does).
    CleanupLocation bundleLocation(const ApplicationBundle& application, const RunningStatus& running, IDs& ids) const;
    CleanupItem missingBundleItem(const ApplicationBundle& application, IDs& ids) const;
    // The rows of a target's residue (offered findings, then the places it
    // shares), appended to `rows`.
    void residueItems(const TargetResidue& residue, const ApplicationBundle& application, std::size_t found,
                      LocationMeasurer& measurer, IDs& ids, const ScanProgressHandler& progress,
                      std::vector<CleanupItem>& rows) const;
    CleanupLocation residueLocation(const ResidueFinding& finding, const ApplicationBundle& application,
                                    IDs& ids) const;
    static std::string residueWarning(const ResidueFinding& finding, const ApplicationBundle& application);
    // Names joined with " · ", as the rows' warnings list them.
    static std::string nameList(const std::vector<std::string>& names);
    // A place as the rows show it: relative to the home folder.
    std::string display(const std::filesystem::path& url) const;
    std::string pathList(const std::vector<std::filesystem::path>& urls) const;

private:
    std::filesystem::path home_;
};

} // namespace duruzivoza
