#include "Model/ModuleIdentity.h"
#include "Modules/AIResidue/AIResidueCleaner.h"
#include "Services/AITools/InstalledToolProbe.h"
#include "Services/AITools/LiveProcesses.h"
#include "Services/StartupReaders/ProgramSearch.h"
#include "Store/Modules/ModuleDescriptions.h"

namespace deruzev::ModuleDescriptions {

ModuleDescription aiResidue() {
    return {
        ScanModule::aiResidue,
        duruzivoza::ModuleIdentities::aiResidue.id,
        duruzivoza::ModuleIdentities::aiResidue.titleKey,
        "brain",
        {
            {"ai.group.notes", "info.circle"},
            {"ai.group.models", "cube"},
            {"ai.group.tooling", "terminal"},
            {"ai.group.records", "text.bubble"},
            {"ai.group.residue", "app.dashed"},
        },
        [](const ModuleSettings& settings, const Preferences&) -> std::shared_ptr<const duruzivoza::Cleaner> {
            const auto& root = settings.systemRoot;
            const auto home = settings.home();
            const auto environment = settings.environment();
            // The installed applications of this system tell a tool's leftovers
            // from an installed tool's files.
            duruzivoza::AIResidueCleaner::Seams seams;
            seams.volumeOf = duruzivoza::LocationMeasurer::volumesReadOnce(settings.volumes);
            seams.programFolders = settings.programFolders();
            seams.linuxApplications = [locations = duruzivoza::XdgLocations(home, root, environment), root] {
                return duruzivoza::LinuxApplications::scan(locations, duruzivoza::DebianPackageDatabase::read(root));
            };
            // A tool is installed where the session finds it: on its PATH,
            // in the user's Node.js installs (nvm, an npm prefix) and in the
            // user's own program folders.
            auto programFolders = duruzivoza::InstalledToolProbe::sessionExecutableDirectories(
                duruzivoza::ProgramSearch::sessionFolders(environment, home, root), home, root, environment);
            return std::make_shared<duruzivoza::AIResidueCleaner>(
                home, root, environment, std::nullopt, std::move(programFolders), root / "tmp",
                [processes = *settings.processes] { return duruzivoza::LiveProcesses::current(processes); },
                std::move(seams));
        },
    };
}

} // namespace deruzev::ModuleDescriptions
