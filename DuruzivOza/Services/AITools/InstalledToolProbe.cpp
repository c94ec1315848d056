#include "Services/AITools/InstalledToolProbe.h"

#include "Services/AITools/FolderListing.h"

#include <algorithm>
#include <optional>

namespace duruzivoza {
namespace {

bool isBundle(const std::filesystem::path& entry) { return entry.extension() == ".app"; }

bool containsAny(const std::set<std::string>& seen, const std::vector<std::string>& names) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return seen.contains(name); });
}

} // namespace

InstalledToolProbe::InstalledToolProbe(const std::vector<std::filesystem::path>& applicationDirectories,
                                       const std::vector<std::filesystem::path>& executableDirectories,
                                       bool bundlesProveAbsence, BundleReader bundleReader)
    : bundlesProveAbsence_(bundlesProveAbsence), bundleReader_(std::move(bundleReader)) {
    // A folder that exists is searched; one that cannot be listed leaves the
    // search incomplete.
    auto entriesOf = [this](const std::filesystem::path& folder) -> std::vector<std::filesystem::path> {
        if (!somethingExists(folder)) {
            return {};
        }
        searchedDirectories_.push_back(folder);
        auto listing = FolderListing::of(folder);
        if (!listing.succeeded()) {
            isComplete_ = false;
            return {};
        }
        return std::move(listing.entries);
    };
    for (const auto& folder : applicationDirectories) {
        for (const auto& entry : entriesOf(folder)) {
            if (isBundle(entry)) {
                addBundle(entry);
            } else if (somethingExists(entry)) {
                // One level of sub-folders; one that cannot be listed is passed over.
                for (const auto& inner : FolderListing::of(entry).entries) {
                    if (isBundle(inner)) {
                        addBundle(inner);
                    }
                }
            }
        }
    }
    for (const auto& folder : executableDirectories) {
        for (const auto& entry : entriesOf(folder)) {
            executables_.insert(entry.filename().native());
        }
    }
}

void InstalledToolProbe::addApplications(const LinuxApplications& installed) {
    for (const auto& application : installed.applications) {
        applicationNames_.insert(application.unlocalizedName);
        applicationNames_.insert(application.name);
        for (const auto& identifier : application.identifiers()) {
            bundleIDs_.insert(identifier);
        }
    }
    if (installed.isComplete()) {
        bundlesProveAbsence_ = true;
    } else {
        isComplete_ = false;
    }
}

void InstalledToolProbe::addBundle(const std::filesystem::path& bundle) {
    applicationNames_.insert(bundle.stem().native());
    if (!bundleReader_) {
        return;
    }
    if (auto identifier = bundleReader_(bundle)) {
        bundleIDs_.insert(*identifier);
    }
}

ToolPresence InstalledToolProbe::presence(const ToolPresenceRule& rule) const {
    if (containsAny(applicationNames_, rule.applicationNames)) {
        return ToolPresence::present;
    }
    if (!rule.isDecidable()) {
        return ToolPresence::undetermined;
    }
    if (containsAny(bundleIDs_, rule.bundleIDs) || containsAny(executables_, rule.executables)) {
        return ToolPresence::present;
    }
    bool namesApplications = !rule.applicationNames.empty() || !rule.bundleIDs.empty();
    if (!isComplete_ || (namesApplications && !bundlesProveAbsence_)) {
        return ToolPresence::undetermined;
    }
    return ToolPresence::absent;
}

std::vector<std::filesystem::path> InstalledToolProbe::executableDirectories(const std::filesystem::path& home,
                                                                             const std::filesystem::path& root) {
    return {root / "opt/homebrew/bin", root / "usr/local/bin", root / "usr/bin", root / "bin",
            root / "opt/local/bin",    home / ".local/bin",    home / "bin",     home / ".bun/bin",
            home / ".volta/bin"};
}

} // namespace duruzivoza
