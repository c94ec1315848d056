#include "Modules/Uninstaller/OtherPlatform/SystemTraces.h"

#include "Modules/Uninstaller/InstalledApplications.h"
#include "Modules/Uninstaller/OtherPlatform/AudioPlugInInventory.h"
#include "Modules/Uninstaller/OtherPlatform/SystemComponentMatch.h"
#include "Modules/Uninstaller/OtherPlatform/SystemExtensionDatabase.h"
#include "Services/AITools/FolderListing.h"
#include "Services/StartupReaders/OtherPlatform/LaunchdJob.h"
#include "Support/HomeRelativePath.h"
#include "Support/Localization.h"

#include <algorithm>

namespace duruzivoza::SystemTraces {

namespace fs = std::filesystem;

namespace {

std::string key(const fs::path& url) { return InstalledApplications::locationKey(url); }

} // namespace

void install(BundleUninstallerSeams& seams, const fs::path& home, const fs::path& systemRoot, bool readsSignatures) {
    seams.systemTraces = [home, systemRoot, readsSignatures,
                          codeSigning = seams.codeSigning](const ApplicationBundle& application) {
        return systemTraces(application, home, systemRoot, readsSignatures, *codeSigning);
    };
    seams.startupJobTraces = [home, folders = jobFolders(home, systemRoot)](const ApplicationBundle& application) {
        return startupJobTraces(application, folders, home);
    };
    seams.privilegedHelperFolder = privilegedHelperTools(systemRoot);
}

std::vector<JobFolder> jobFolders(const fs::path& home, const fs::path& systemRoot) {
    return {{home / "Library/LaunchAgents", StartupScope::user},
            {systemRoot / "Library/LaunchAgents", StartupScope::system},
            {systemRoot / "Library/LaunchDaemons", StartupScope::system}};
}

fs::path privilegedHelperTools(const fs::path& systemRoot) { return systemRoot / "Library/PrivilegedHelperTools"; }

std::vector<UninstallerTrace> systemTraces(const ApplicationBundle& application, const fs::path& home,
                                           const fs::path& systemRoot, bool readsSignatures,
                                           const CodeSigning& codeSigning) {
    std::vector<UninstallerTrace> traces;
    const auto records = SystemExtensionDatabase::read(SystemExtensionDatabase::url(systemRoot));
    for (const auto& record : SystemComponentMatch::extensions(records, application)) {
        auto warning = record.isNetworkExtension() ? L("uninstall.extension.warning.network")
                                                   : L("uninstall.extension.warning.driver");
        if (record.stagedDirectory) {
            warning +=
                " " + L("uninstall.extension.warning.staged", HomeRelativePath::display(*record.stagedDirectory, home));
        }
        traces.push_back({"uninstall.extension.", record.identifier, L("uninstall.extension.title", record.identifier),
                          std::move(warning), "uninstall.extension.reason"});
    }
    const auto plugIns =
        AudioPlugInInventory::plugIns(AudioPlugInInventory::directory(systemRoot), readsSignatures, codeSigning);
    for (const auto& plugIn : SystemComponentMatch::plugIns(plugIns, application)) {
        traces.push_back({"uninstall.plugin.", key(plugIn.url), HomeRelativePath::display(plugIn.url, home),
                          L("uninstall.plugin.warning"), "uninstall.plugin.reason"});
    }
    return traces;
}

std::vector<UninstallerTrace> startupJobTraces(const ApplicationBundle& application,
                                               const std::vector<JobFolder>& folders, const fs::path& home) {
    std::vector<UninstallerTrace> traces;
    const auto bundleKey = key(application.url);
    for (const auto& folder : folders) {
        auto listing = FolderListing::of(folder.url, /*includesHidden=*/false);
        if (!listing.succeeded()) {
            continue;
        }
        std::stable_sort(listing.entries.begin(), listing.entries.end(), [](const fs::path& a, const fs::path& b) {
            return a.filename().string() < b.filename().string();
        });
        for (const auto& entry : listing.entries) {
            if (entry.extension() != ".plist") {
                continue;
            }
            const auto read = LaunchdJob::read(entry, folder.domain);
            const auto* job = std::get_if<StartupJob>(&read);
            if (job == nullptr) {
                continue;
            }
            bool belongs = job->label && application.claims(*job->label);
            if (!belongs) {
                belongs = std::any_of(job->command.begin(), job->command.end(), [&](const std::string& part) {
                    const fs::path program(part);
                    return program.is_absolute() && InstalledApplications::isInside(key(program), bundleKey);
                });
            }
            if (!belongs) {
                continue;
            }
            traces.push_back({"uninstall.startup.", key(entry), HomeRelativePath::display(entry, home),
                              L("uninstall.startup.warning", job->label.value_or(entry.filename().string())),
                              "uninstall.startup.reason"});
        }
    }
    return traces;
}

} // namespace duruzivoza::SystemTraces
