#pragma once

#include "Services/AITools/ToolPresence.h"
#include "Services/AITools/ToolPresenceRule.h"
#include "Services/LinuxApplications/LinuxApplications.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace duruzivoza {

// Which AI tools are installed. The search is made once, when the probe is
// built: the application folders (and their sub-folders, one level down) for
// ".app" bundles (and, with a bundle reader, their identifiers), and the
// executable folders for entry names. Rules are then answered from memory. A folder that exists but cannot
// be listed makes the search incomplete: nothing found is then `undetermined`,
// never `absent`.
class InstalledToolProbe {
public:
    // Reads the identifier a bundle declares; none when it declares none.
    // Without a reader a bundle is known by its name alone (this system's
    // applications carry no such declaration).
    using BundleReader = std::function<std::optional<std::string>(const std::filesystem::path&)>;

    // `bundlesProveAbsence` false: a rule that names applications or bundle
    // identifiers and matched nothing is `undetermined` even after a complete
    // search. Applications need not be bundles here, so not finding one
    // proves nothing; the live scan builds its probe that way.
    InstalledToolProbe(const std::vector<std::filesystem::path>& applicationDirectories,
                       const std::vector<std::filesystem::path>& executableDirectories, bool bundlesProveAbsence = true,
                       BundleReader bundleReader = {});

    ToolPresence presence(const ToolPresenceRule& rule) const;

    // Adds this system's installed applications (desktop entries): their
    // names and identifiers answer a rule as bundles would. A complete list
    // lets a rule naming applications that matched nothing be `absent`.
    void addApplications(const LinuxApplications& installed);

    // Every given folder that exists (listed or not), application folders first.
    const std::vector<std::filesystem::path>& searchedDirectories() const { return searchedDirectories_; }
    bool isComplete() const { return isComplete_; }

    // The default executable folders, in order.
    static std::vector<std::filesystem::path> executableDirectories(const std::filesystem::path& homeDirectory,
                                                                    const std::filesystem::path& systemRoot);

private:
    void addBundle(const std::filesystem::path& bundle);

    std::vector<std::filesystem::path> searchedDirectories_;
    std::set<std::string> applicationNames_;
    std::set<std::string> bundleIDs_;
    std::set<std::string> executables_;
    bool isComplete_ = true;
    bool bundlesProveAbsence_ = true;
    BundleReader bundleReader_;
};

} // namespace duruzivoza
