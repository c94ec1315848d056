#pragma once

#include "Services/StartupReaders/ProgramSearch.h"
#include "Services/StartupReaders/ScheduledJobInventory.h"
#include "Services/StartupReaders/StartupInventory.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// Whether a systemd unit starts: a "*.wants" or "*.requires" link in one of
// the search folders names it, or an alias link outside the vendor folders
// points at it (enabled); none does (disabled); or its unit file is a link to
// /dev/null (masked).
enum class UnitState { enabled, disabled, masked };

// The systemd units of one manager (the user's, or the machine's), read from
// the unit folders without asking systemd. Services become startup items,
// enabled timers scheduled jobs.
class SystemdUnits {
public:
    enum class Scope { user, system };

    struct Folders {
        // The unit folders in order of precedence: the first file of a name
        // wins. The first is the one systemctl enables, disables and masks
        // in (the user's configuration, or /etc/systemd/system).
        std::vector<std::filesystem::path> search;
        // Folders whose services are listed even when they are off: units the
        // user or the administrator put there by hand.
        std::vector<std::filesystem::path> own;
        // Folders packages install into: a mask there is the package's own
        // (no startup job), a link there to another unit is the unit's
        // second name, and a "*.wants" link there is the package's.
        std::vector<std::filesystem::path> vendor;
    };

    // $XDG_CONFIG_HOME/systemd/user, /etc/systemd/user, $XDG_DATA_HOME/systemd/user,
    // /usr/local/lib/systemd/user, /usr/lib/systemd/user (the user's own two
    // listed even when off; the last the packages').
    static Folders userFolders(const std::filesystem::path& configHome, const std::filesystem::path& dataHome,
                               const std::filesystem::path& systemRoot);
    // /etc/systemd/system (listed even when off), /usr/local/lib/systemd/system,
    // /usr/lib/systemd/system, /lib/systemd/system (the last two the packages').
    static Folders systemFolders(const std::filesystem::path& systemRoot);

    // How one unit name stands, as far as systemctl can change it.
    struct Standing {
        UnitState state = UnitState::disabled;
        // The mask lies in the first search folder: "unmask" takes it away.
        bool ownMask = false;
        // A link outside the first search folder starts it (a package's
        // "*.wants" link, the machine's for every user): "disable" leaves
        // that link, only "mask" keeps the unit from starting.
        bool enabledElsewhere = false;
        friend bool operator==(const Standing&, const Standing&) = default;
    };

    // `home` fills the "%h" specifier of user units; `programs` finds an
    // ExecStart program named without a folder (systemd's own search path).
    SystemdUnits(Scope scope, Folders folders, std::filesystem::path home,
                 StartupInventory::SignatureReader signatureOf, ProgramSearch programs);

    Scope scope() const { return scope_; }
    const Folders& folders() const { return folders_; }

    // The state the next scan reads for one unit name, and what starts it.
    Standing standing(const std::string& name) const;
    UnitState state(const std::string& name) const { return standing(name).state; }

    // The enabled services, the masks the user or the administrator made,
    // and the services of the own folders, in name order. A unit's other
    // names (alias links) are the unit's own job, never one of their own; a
    // mask a package ships is no startup job. A service masked in the first
    // folder while a link elsewhere would start it is listed as its unit
    // file beneath the mask, off. A unit file that cannot be read gives an
    // unreadable record. Never throws.
    StartupInventory::Result services(const std::function<void(const std::filesystem::path&)>& reporting = {}) const;

    // The enabled timers, each with its triggers and the unit it starts.
    std::vector<ScheduledJob> timers() const;

    // The program and arguments of an ExecStart value: the prefixes "-@:+!"
    // dropped, split at blanks with single and double quotes and backslash
    // escapes; "%h" (user units), "%n", "%i" and "%%" filled in, inside quotes
    // too. Absent when a quote is not closed or the program is empty.
    static std::optional<std::vector<std::string>> execArguments(std::string_view value, std::string_view unitName,
                                                                 const std::optional<std::string>& home);

    // A unit name systemctl takes as one: letters, digits and ":_.\@-", not
    // beginning with "-", ending in a unit type.
    static bool isUnitName(std::string_view name);

private:
    // The first file of a name from the search folder `from` on, as it lies
    // in its folder (a link stays the link).
    struct Located {
        std::filesystem::path file;
        std::size_t folder = 0;
        bool masked = false;
        // The unit name a link of another name points to: this name is
        // that unit's alias.
        std::optional<std::string> aliasOf;
    };
    // Per unit name, whether a link starting it lies in the first search
    // folder, and whether one lies elsewhere.
    struct Enabling {
        bool here = false;
        bool elsewhere = false;
    };
    std::optional<Located> locate(const std::string& name, std::size_t from = 0) const;
    // The name an alias stands for (through a chain of them); the name
    // itself when it is no alias.
    std::string unitOf(const std::string& name) const;
    bool isVendorFolder(std::size_t folder) const;
    std::map<std::string, Enabling> enablingLinks() const;

    Scope scope_;
    Folders folders_;
    std::filesystem::path home_;
    StartupInventory::SignatureReader signatureOf_;
    ProgramSearch programs_;
};

} // namespace duruzivoza
