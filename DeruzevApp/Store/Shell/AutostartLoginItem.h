#pragma once

#include "Store/Shell/LoginItem.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace deruzev {

// Opening at login through the desktop's autostart folder: an entry named
// "com.zelbrantovik.deruzev.desktop" in $XDG_CONFIG_HOME/autostart that
// starts this program in the background ("--background": the tray icon and
// the watch, no window). It is derived from the application's installed
// desktop entry of the same name (names, comments and icon in every
// language), with its own Exec; a program without one (a copy elsewhere)
// gets a plain entry. The entry is written whole or not at all (a
// temporary file beside it, synced, then renamed over it), and the status is
// read back from it at every call.
class AutostartLoginItem final : public LoginItemRegistering {
public:
    static constexpr const char* entryName = "com.zelbrantovik.deruzev.desktop";

    struct Parts {
        // The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
        std::filesystem::path configHome;
        // The system's ($XDG_CONFIG_DIRS, else /etc/xdg), most important first.
        std::vector<std::filesystem::path> configDirs;
        // The program the entry starts: an absolute path.
        std::filesystem::path program;
        // The application's desktop entry the autostart entry is derived
        // from; by default "<prefix>/share/applications/<entryName>" beside
        // the program's "<prefix>/bin" (the build folder has one too).
        std::filesystem::path applicationEntry;
        // rename(2); answers 0 or minus the errno. A seam for tests.
        std::function<int(const char* from, const char* to)> rename;
    };

    // The folders of this session and the running program.
    static Parts live();

    explicit AutostartLoginItem(Parts parts);

    std::filesystem::path entryPath() const;

    std::optional<std::string> registerItem() override;
    std::optional<std::string> unregisterItem() override;
    LoginItemStatus status() override;

    // The entry's text for a program; nothing when its path cannot be
    // written into an entry (control characters, invalid UTF-8). With the
    // application's desktop entry, its "[Desktop Entry]" keys are kept except
    // those about launching from a menu (Exec, TryExec, DBusActivatable,
    // Actions, SingleMainWindow, Hidden, Version and the autostart switch);
    // other groups are left out.
    static std::optional<std::string> entryText(const std::filesystem::path& program, bool hidden,
                                                const std::optional<std::string>& applicationEntry = std::nullopt);
    // The Exec value's program: `program` quoted by the desktop entry rules,
    // "%" doubled, then escaped as a string value (the entry adds the
    // background option after it).
    static std::string execValue(const std::string& program);
    // The first argument of an Exec value, undoing execValue(); nothing when
    // it cannot be read.
    static std::optional<std::string> execProgram(const std::string& value);

private:
    std::optional<std::string> write(const std::string& text);
    std::optional<std::string> applicationEntryText() const;
    bool systemHasEntry() const;

    Parts parts_;
};

} // namespace deruzev
