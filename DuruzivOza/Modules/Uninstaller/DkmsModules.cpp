#include "Modules/Uninstaller/DkmsModules.h"

#include "Modules/Uninstaller/ComponentNameMatch.h"
#include "Services/AITools/FolderListing.h"
#include "Support/AsciiText.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

namespace duruzivoza::DkmsModules {

namespace fs = std::filesystem;

namespace {

// The visible entries of a folder that is not reached through a link, in
// name order.
std::vector<fs::path> sortedEntries(const fs::path& folder) {
    auto listing = FolderListing::of(folder, false, false);
    if (!listing.succeeded()) {
        return {};
    }
    std::sort(listing.entries.begin(), listing.entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return listing.entries;
}

bool isRegularFile(const fs::path& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
}

// The file names of the modules built from one version, for any kernel.
std::set<std::string> builtNames(const fs::path& versionFolder) {
    std::set<std::string> names;
    for (const auto& kernel : sortedEntries(versionFolder)) {
        if (!isRealFolder(kernel)) {
            continue;
        }
        for (const auto& architecture : sortedEntries(kernel)) {
            if (!isRealFolder(architecture)) {
                continue;
            }
            for (const auto& file : sortedEntries(architecture / "module")) {
                if (isRegularFile(file)) {
                    names.insert(file.filename().string());
                }
            }
        }
    }
    return names;
}

} // namespace

bool isSafeName(std::string_view text) {
    if (text.empty() || !isAsciiAlphanumeric(text.front())) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) {
        return isAsciiAlphanumeric(c) || c == '.' || c == '_' || c == '+' || c == '~' || c == ':' || c == '-';
    });
}

std::vector<DkmsModule> read(const fs::path& systemRoot) {
    std::vector<DkmsModule> modules;
    const auto tree = systemRoot / "var/lib/dkms";
    if (!isRealFolder(tree)) {
        return modules;
    }
    // The folders of the installed kernels' DKMS modules.
    std::vector<fs::path> updateFolders;
    for (const auto& kernel : sortedEntries(systemRoot / "lib/modules")) {
        const auto folder = kernel / "updates/dkms";
        if (isRealFolder(kernel) && isRealFolder(kernel / "updates") && isRealFolder(folder)) {
            updateFolders.push_back(folder);
        }
    }
    for (const auto& moduleFolder : sortedEntries(tree)) {
        const auto name = moduleFolder.filename().string();
        if (!isSafeName(name) || !isRealFolder(moduleFolder)) {
            continue;
        }
        for (const auto& versionFolder : sortedEntries(moduleFolder)) {
            const auto version = versionFolder.filename().string();
            if (!isSafeName(version) || version.starts_with("kernel-") || !isRealFolder(versionFolder)) {
                continue;
            }
            DkmsModule module{name, version, versionFolder, {}};
            const auto names = builtNames(versionFolder);
            for (const auto& folder : updateFolders) {
                for (const auto& file : sortedEntries(folder)) {
                    if (names.contains(file.filename().string()) && isRegularFile(file)) {
                        module.builtModules.push_back(file);
                    }
                }
            }
            modules.push_back(std::move(module));
        }
    }
    return modules;
}

std::vector<DkmsModule> of(const std::vector<DkmsModule>& modules, const LinuxApplication& application) {
    std::vector<DkmsModule> matched;
    std::copy_if(modules.begin(), modules.end(), std::back_inserter(matched),
                 [&](const DkmsModule& module) { return ComponentNameMatch::belongsTo(module.name, application); });
    return matched;
}

fs::path sourceFolder(const DkmsModule& module, const fs::path& systemRoot) {
    return systemRoot / "usr/src" / (module.name + "-" + module.version);
}

std::optional<RemovalCommand> removal(const DkmsModule& module, bool runsAsRoot) {
    if (!isSafeName(module.name) || !isSafeName(module.version)) {
        return std::nullopt;
    }
    std::vector<std::string> arguments{"remove", module.name + "/" + module.version, "--all"};
    if (runsAsRoot) {
        return RemovalCommand{executable, std::move(arguments)};
    }
    arguments.insert(arguments.begin(), executable.string());
    return RemovalCommand{"/usr/bin/pkexec", std::move(arguments)};
}

} // namespace duruzivoza::DkmsModules
