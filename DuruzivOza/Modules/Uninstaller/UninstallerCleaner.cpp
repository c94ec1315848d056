#include "Modules/Uninstaller/UninstallerCleaner.h"

#include "Model/InformingRow.h"
#include "Modules/Uninstaller/InstalledApplications.h"
#include "Services/AITools/AIResidueCatalogue.h"
#include "Services/Processes/RunningPrograms.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <stdexcept>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

const std::string notesGroup{UninstallGroup::notes};

} // namespace

UninstallerCleaner::UninstallerCleaner(std::vector<fs::path> targets, fs::path homeDirectory, fs::path systemRoot,
                                       std::map<std::string, std::vector<std::string>> rememberedIdentifiers,
                                       const std::map<std::string, std::string>& environment, Seams seams)
    : targets_(std::move(targets)), home_(std::move(homeDirectory)), systemRoot_(std::move(systemRoot)), rows_(home_),
      rememberedIdentifiers_(std::move(rememberedIdentifiers)), seams_(std::move(seams)) {
    if (!seams_.linuxApplications) {
        throw std::invalid_argument("the uninstaller needs the applications' source");
    }
    for (const auto& url : AIResidueCatalogue::claimedPaths(home_, environment)) {
        claimed_.emplace_back(InstalledApplications::locationKey(url));
    }
    if (!seams_.runningStatus && seams_.processes) {
        seams_.runningStatus = [programs = RunningPrograms(*seams_.processes)](const fs::path& folder) {
            return programs.status(folder);
        };
    } else if (!seams_.runningStatus) {
        seams_.runningStatus = [](const fs::path&) { return RunningStatus::unknown(); };
    }
}

std::string UninstallerCleaner::title() const { return L("uninstall.module.title"); }

std::vector<std::string> UninstallerCleaner::plannedGroupIDs() const {
    if (targets_.empty()) {
        return {std::string(UninstallGroup::leftovers)};
    }
    return {std::string(UninstallGroup::application), std::string(UninstallGroup::leftovers)};
}

Availability UninstallerCleaner::probe(std::stop_token) const { return Availability::available(); }

bool UninstallerCleaner::isBundleRow(const CleanupItem& item) { return isBundleRowID(item.id); }

bool UninstallerCleaner::isBundleRowID(std::string_view id) {
    return id.starts_with("uninstall.bundle.") && !id.starts_with("uninstall.bundle.gone.");
}

std::vector<CleanupItem> UninstallerCleaner::notes(bool noTargets, const std::vector<fs::path>& refusedDirectories,
                                                   bool anyLeftover) const {
    std::vector<CleanupItem> rows;
    if (noTargets) {
        rows.push_back(InformingRow{"uninstall.note.no-target", notesGroup, L("uninstall.note.no_target.title"),
                                    L("uninstall.note.no_target.reason"), L("uninstall.note.no_target.warning")}
                           .item());
    }
    if (!refusedDirectories.empty()) {
        rows.push_back(InformingRow{"uninstall.note.incomplete", notesGroup, L("uninstall.note.incomplete.title"),
                                    L("uninstall.note.incomplete.reason"),
                                    L("uninstall.note.incomplete.warning", rows_.pathList(refusedDirectories))}
                           .item());
    } else if (!anyLeftover) {
        rows.push_back(InformingRow{"uninstall.note.swept", notesGroup, L("uninstall.note.swept.title"),
                                    L("uninstall.note.swept.reason"), L("uninstall.note.swept.warning")}
                           .item());
    }
    return rows;
}

CleanupLocation UninstallerCleaner::leftoverLocation(const Leftover& leftover, RowIDs& ids) const {
    CleanupLocation location;
    location.id = ids.claim("uninstall.leftover.", InstalledApplications::locationKey(leftover.url));
    location.groupID = std::string(UninstallGroup::leftovers);
    location.title = rows_.display(leftover.url);
    location.url = leftover.url;
    location.sizing = LocationSizing::measured();
    location.evidence = EvidenceLevel::strong;
    location.risk = RiskTier::off;
    location.method = RemovalMethod::byPreference();
    location.reversibility = Reversibility::trash;
    location.warning = L("uninstall.leftover.warning", leftover.identifier);
    location.showsWhenMissing = false;
    return location;
}

} // namespace duruzivoza
