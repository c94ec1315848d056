#pragma once

#include "Services/StartupReaders/ProgramSearch.h"
#include "Services/StartupReaders/StartupInventory.h"
#include "Support/DesktopEntry.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// The XDG autostart entries of the user's session: the user's own in
// $XDG_CONFIG_HOME/autostart and the system-wide ones in each
// $XDG_CONFIG_DIRS/autostart. A user entry of the same desktop id shadows the
// system-wide one. The entry that counts is read as the session's autostart
// (systemd's autostart generator, dex) reads it: off when "Hidden" is true in
// any spelling the session takes ("true", "True", "1", "yes", "on"); held off
// when its "OnlyShowIn" or "NotShowIn" leaves out the current desktops, when
// the program "TryExec" names is missing, or when it says "X-systemd-skip".
// "X-GNOME-Autostart-enabled" switches nothing: the session starts an entry
// saying "false" there. An entry whose "Type" is not "Application" (a link, a
// folder, none given) is no program and no startup item. A system-wide entry
// with "X-GNOME-Autostart-Phase" is one of the desktop session's own
// components, which its session manager starts itself; a user's own entry
// saying so is passed over, as the session's autostart passes it. A program
// named without a folder in "Exec" or "TryExec" is looked for on the
// session's PATH.
class AutostartEntries {
public:
    struct Folders {
        std::filesystem::path user;
        // In order of precedence.
        std::vector<std::filesystem::path> system;
    };

    // Where a desktop id's entries lie; absent parts have no file.
    struct Location {
        std::optional<std::filesystem::path> user;
        std::optional<std::filesystem::path> system;
    };

    // `configHome`/autostart and each of `configDirs`/autostart.
    static Folders folders(const std::filesystem::path& configHome,
                           const std::vector<std::filesystem::path>& configDirs);

    // `currentDesktops`: the names of $XDG_CURRENT_DESKTOP, split at ":";
    // `programs`: the session's PATH.
    AutostartEntries(Folders folders, std::vector<std::string> currentDesktops,
                     StartupInventory::SignatureReader signatureOf, ProgramSearch programs);

    const Folders& entryFolders() const { return folders_; }

    // Every desktop id of the folders in name order, each once. Never throws.
    StartupInventory::Result scan(const std::function<void(const std::filesystem::path&)>& reporting = {}) const;

    Location locate(const std::string& desktopID) const;

    // The state the next scan reads for one desktop id: enabled or disabled;
    // unrecorded when there is no readable entry.
    StartupSwitchState state(const std::string& desktopID) const;

    // A desktop id as a switch may take it: a plain file name ending in
    // ".desktop", not hidden.
    static bool isDesktopID(const std::string& name);

    // Whether the session takes the raw value of a Boolean key as true:
    // "1", "yes", "y", "true", "t" or "on" in any case.
    static bool sessionTrue(const std::optional<std::string>& raw);
    // Whether the entry says "Hidden" as the session reads it.
    static bool isHidden(const DesktopEntry& entry);

private:
    // An entry the session starts nothing for, whatever its state.
    struct NotAProgram {};

    // TryExec's program exists: an absolute path, or a name on PATH.
    bool tryExecFound(const std::string& program) const;
    std::variant<StartupItem, StartupJob::ParseFailure, NotAProgram> read(const std::string& desktopID,
                                                                          const Location& location) const;

    Folders folders_;
    std::vector<std::string> currentDesktops_;
    StartupInventory::SignatureReader signatureOf_;
    ProgramSearch programs_;
};

} // namespace duruzivoza
