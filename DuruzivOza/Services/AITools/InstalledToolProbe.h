#pragma once

#include "Services/AITools/ToolPresence.h"
#include "Services/AITools/ToolPresenceRule.h"
#include "Services/LinuxApplications/LinuxApplications.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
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

    // Where a user's own Node.js installs put the programs npm installs: the
    // "bin" folder of every version nvm keeps ($NVM_DIR, default ~/.nvm:
    // versions/node/<version>/bin, in listing order), of the prefix the
    // user's ~/.npmrc names ("prefix=…", "~/" and "${NAME}" expanded as npm
    // does), then ~/.npm-global/bin and ~/.local/bin. $NVM_DIR and the
    // prefix pass the check of folders named from outside (OutsideFolder)
    // first; a refused one is passed over. Only existing folders are
    // searched later, so none is looked at here beyond nvm's versions.
    static std::vector<std::filesystem::path>
    nodeProgramDirectories(const std::filesystem::path& homeDirectory, const std::filesystem::path& systemRoot,
                           const std::map<std::string, std::string>& environment);

    // The executable folders of a session, each once: the folders of its
    // PATH (`pathFolders`, already checked and placed below the system root
    // by the caller's reader), the user's Node.js installs
    // (nodeProgramDirectories), then the folders the user's own tools
    // install into (~/.local/bin, ~/bin, ~/.bun/bin, ~/.volta/bin).
    static std::vector<std::filesystem::path>
    sessionExecutableDirectories(const std::vector<std::filesystem::path>& pathFolders,
                                 const std::filesystem::path& homeDirectory, const std::filesystem::path& systemRoot,
                                 const std::map<std::string, std::string>& environment);

    // The prefix a ~/.npmrc text sets (its last "prefix" line), with "~/"
    // and "${NAME}" expanded; nothing when none is set or a variable it
    // names is not in `environment`.
    static std::optional<std::string> npmrcPrefix(std::string_view text, const std::filesystem::path& homeDirectory,
                                                  const std::map<std::string, std::string>& environment);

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
