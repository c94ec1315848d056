#include "Model/ModuleIdentity.h"
#include "Modules/Uninstaller/UninstallerCleaner.h"
#include "Store/Modules/ModuleDescriptions.h"
#include "Store/Settings/Preferences.h"
#include "Support/PathIdentity.h"

namespace deruzev::ModuleDescriptions {
namespace {

// An unreadable path counts as missing.
bool somethingIsAt(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The uninstaller over the chosen targets: each target that is gone, whose
// parent folder still exists and for which identifiers are remembered, gets
// them under its location key.
std::shared_ptr<const duruzivoza::Cleaner> make(const ModuleSettings& settings, const Preferences& preferences) {
    const auto& targets = preferences.uninstallTargets();
    std::map<std::string, std::vector<std::string>> identities;
    for (const auto& target : targets) {
        if (somethingIsAt(target)) {
            continue;
        }
        auto ids = preferences.rememberedIdentifiers(target);
        if (ids.empty() || !somethingIsAt(target.parent_path())) {
            continue;
        }
        identities[duruzivoza::PathIdentity::location(target)] = ids;
    }
    // The applications of this system are desktop entries: the targets are
    // their entries, AppImages or folders, removed by their kind.
    const auto home = settings.home();
    const auto environment = settings.environment();
    duruzivoza::UninstallerSeams seams;
    seams.volumeOf = duruzivoza::LocationMeasurer::volumesReadOnce(settings.volumes);
    seams.mountTable = settings.volumes.mountInfo;
    seams.linuxApplications = settings.linuxApplications(home, environment);
    seams.linuxApplications->locations = duruzivoza::XdgLocations(home, settings.systemRoot, environment);
    seams.linuxApplications->commands = settings.runner;
    // What runs from an application is read in the process table.
    seams.processes = settings.processes;
    // The keychain's counterpart: the session's keyring.
    seams.secretService = settings.secretService();
    return std::make_shared<duruzivoza::UninstallerCleaner>(targets, home, settings.systemRoot, std::move(identities),
                                                            environment, seams);
}

} // namespace

ModuleDescription uninstaller() {
    return {
        ScanModule::uninstaller,
        duruzivoza::ModuleIdentities::uninstaller.id,
        duruzivoza::ModuleIdentities::uninstaller.titleKey,
        "xmark.app",
        {
            {"uninstall.group.notes", "info.circle"},
            {"uninstall.group.application", "app.badge"},
            {"uninstall.group.shared", "person.2"},
            {"uninstall.group.system", "gearshape.2"},
            {"uninstall.group.leftovers", "shippingbox.and.arrow.backward"},
        },
        &make,
    };
}

} // namespace deruzev::ModuleDescriptions
