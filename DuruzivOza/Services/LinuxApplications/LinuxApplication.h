#pragma once

#include "Services/LinuxApplications/ApplicationBundle.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// What owns an installed application, and so how it is removed.
enum class LinuxApplicationKind {
    flatpak,   // a Flatpak installation's export; data in ~/.var/app/<id>
    snap,      // a snap; data in ~/snap/<name>
    appImage,  // its Exec runs a "*.AppImage" file
    userLocal, // its program lies in a folder of ~/Applications, ~/.local/opt or ~/opt
    package,   // its desktop entry or program belongs to a Debian package
    unknown,   // none of these: listed, never removed
};

std::string_view rawValue(LinuxApplicationKind kind);
std::optional<LinuxApplicationKind> linuxApplicationKind(std::string_view raw);

// One installed application: a shown desktop entry of type Application and
// what was learned about its owner.
struct LinuxApplication {
    std::string desktopID;       // "org.gnome.Foo" of ".../applications/org.gnome.Foo.desktop"
    std::filesystem::path entry; // the desktop entry file, as found
    std::string name;            // Name, localized for the messages locale
    std::string unlocalizedName; // Name as written without locale
    LinuxApplicationKind kind = LinuxApplicationKind::unknown;
    std::string identifier;          // the Flatpak id, the snap name, else the desktop id; empty for none
    std::vector<std::string> exec;   // the Exec arguments, field codes dropped
    std::filesystem::path program;   // the program Exec starts, found on disk; empty when not found
    std::filesystem::path location;  // the AppImage file or the user-local folder; empty otherwise
    std::string packageName;         // the Debian package owning the entry or program
    bool systemInstallation = false; // a Flatpak of the system installation (not the user's)
    std::string icon;                // Icon: a theme name or an absolute file
    std::string startupWMClass;
    std::string version; // from the package, the Flatpak's metadata, the snap or the AppImage

    // The second piece of a dotted identifier, normalised ("gnome" of
    // "org.gnome.Foo"); absent with fewer than two pieces.
    std::optional<std::string> vendorToken() const;
    // The name tokens the residue is matched by: each of the identifier's
    // product (its last dotted piece), Name, StartupWMClass, the program's file
    // name (not a launcher such as flatpak or an interpreter) and the package
    // name, normalised; and each one's rest after the vendor token when it
    // begins with that token. In that order, without repeats or empty ones.
    std::vector<std::string> tokens() const;
    // The identifier and the desktop id (when they differ).
    std::vector<std::string> identifiers() const;
    // True when an identifier equals `identifier` or is a dotted prefix of it.
    bool claims(std::string_view identifier) const;
    // The same, letters compared without their case: how another
    // application is asked whether it answers for a name too.
    bool claimsCaselessly(std::string_view identifier) const;

    // The identity record the uninstaller reasons with: the desktop entry
    // stands where a bundle would, the identifier is the bundle identifier.
    ApplicationBundle bundle() const;

    // What is remembered of an application chosen for uninstalling, so that
    // what it leaves can still be looked for once it is gone: its
    // identifiers() first, then its other facts, each written
    // "<fact>/<value>" (an identifier never holds "/"): "kind/…", "name/…",
    // "class/…", "program/…", "location/…", "package/…", "icon/…",
    // "version/…". Empty facts are left out.
    std::vector<std::string> remembered() const;
    // The application the desktop entry `entry` was, from what was
    // remembered of it: the desktop id is the entry's file name without
    // ".desktop" unless remembered otherwise, the first identifier its
    // identifier; without anything remembered, the desktop id names it.
    // Unusable identifiers and unknown facts are skipped, and so is the name
    // an AppImage's file name carries, which earlier versions remembered as
    // its identifier: a file name is no identity.
    static LinuxApplication fromRemembered(const std::filesystem::path& entry,
                                           const std::vector<std::string>& remembered);

    // Whether a file is an AppImage: by its name ("….AppImage", any case), or
    // by the mark an AppImage carries in its header ("AI" and its type 1 or 2
    // after the ELF magic).
    static bool isAppImage(const std::filesystem::path& file);
    // An AppImage that no desktop entry names, taken for the application it
    // is: kind appImage, its file as entry, program and place, and what its
    // file name says (see appImageName) as name and version. It has no
    // identifier: anyone can name a file anything, so the name only hints at
    // what it left (name-only matches, never chosen for the user).
    static LinuxApplication fromAppImage(const std::filesystem::path& file);
    // The name and version an AppImage's file name carries:
    // "Gizmo-0.9-x86_64.AppImage" gives "Gizmo" and "0.9". The ".AppImage"
    // ending and a machine architecture at the end ("x86_64", "amd64",
    // "aarch64", …) are dropped; the version is the part from the first piece
    // (after "-" or "_") that begins with a digit, or a "v" and a digit; the
    // name is what comes before it (the whole name when no piece is one).
    // A name that could be read as a path part ("", "." or "..", as of
    // "..-1.AppImage") is no name: the whole file name stands for it.
    struct AppImageName {
        std::string name;
        std::string version;
    };
    static AppImageName appImageName(std::string_view fileName);

    // Program names that never make a token: launchers and interpreters run
    // the application's real program.
    static bool isLauncher(std::string_view fileName);

    friend bool operator==(const LinuxApplication&, const LinuxApplication&) = default;
};

} // namespace duruzivoza
