#pragma once

#include "Services/StartupReaders/ProgramSearch.h"
#include "Services/StartupReaders/ScheduledJobInventory.h"
#include "Services/StartupReaders/StartupInventory.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// Whether a systemd unit starts: a "*.wants" or "*.requires" link in one of
// the search folders names it (enabled), none does (disabled), or its unit
// file is a link to /dev/null (masked).
enum class UnitState { enabled, disabled, masked };

// The systemd units of one manager (the user's, or the machine's), read from
// the unit folders without asking systemd. Services become startup items,
// enabled timers scheduled jobs.
class SystemdUnits {
public:
    enum class Scope { user, system };

    struct Folders {
        // The unit folders in order of precedence: the first file of a name wins.
        std::vector<std::filesystem::path> search;
        // Folders whose services are listed even when they are off: units the
        // user or the administrator put there by hand.
        std::vector<std::filesystem::path> own;
    };

    // $XDG_CONFIG_HOME/systemd/user, /etc/systemd/user, $XDG_DATA_HOME/systemd/user,
    // /usr/local/lib/systemd/user, /usr/lib/systemd/user (the user's own two
    // listed even when off).
    static Folders userFolders(const std::filesystem::path& configHome, const std::filesystem::path& dataHome,
                               const std::filesystem::path& systemRoot);
    // /etc/systemd/system (listed even when off), /usr/local/lib/systemd/system,
    // /usr/lib/systemd/system, /lib/systemd/system.
    static Folders systemFolders(const std::filesystem::path& systemRoot);

    // `home` fills the "%h" specifier of user units; `programs` finds an
    // ExecStart program named without a folder (systemd's own search path).
    SystemdUnits(Scope scope, Folders folders, std::filesystem::path home,
                 StartupInventory::SignatureReader signatureOf, ProgramSearch programs);

    Scope scope() const { return scope_; }
    const Folders& folders() const { return folders_; }

    // The state the next scan reads for one unit name.
    UnitState state(const std::string& name) const;

    // The enabled and masked services, and the services of the own folders,
    // in name order. A unit file that cannot be read gives an unreadable
    // record. Never throws.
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
    struct Located {
        std::filesystem::path file;
        bool masked = false;
    };
    std::optional<Located> locate(const std::string& name) const;
    std::vector<std::string> enabledNames() const;

    Scope scope_;
    Folders folders_;
    std::filesystem::path home_;
    StartupInventory::SignatureReader signatureOf_;
    ProgramSearch programs_;
};

} // namespace duruzivoza
