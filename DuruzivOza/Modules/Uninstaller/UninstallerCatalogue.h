#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace duruzivoza {

// What a residue place holds. The last six are this system's pieces of an
// installed application: its menu entry, an entry that starts it at login,
// its icon, a command in the user's program folder that links into it, a
// service of the user's session that runs it and the link that switches
// that service on.
enum class ResidueKind {
    data,
    cache,
    preferences,
    savedState,
    menuEntry,
    autostartEntry,
    icon,
    programLink,
    userService,
    serviceLink,
};

std::string_view rawValue(ResidueKind kind);
std::optional<ResidueKind> residueKind(std::string_view raw);

// A Library folder in which an entry named after an identifier (followed by
// `suffix`) belongs to that application.
struct ResidueSlot {
    std::filesystem::path directory;
    std::string suffix;
    ResidueKind kind = ResidueKind::data;

    std::filesystem::path url(std::string_view identifier) const;
    friend bool operator==(const ResidueSlot&, const ResidueSlot&) = default;
};

// The groups the uninstaller files its rows under.
namespace UninstallGroup {
inline constexpr std::string_view application = "uninstall.group.application";
inline constexpr std::string_view shared = "uninstall.group.shared";
inline constexpr std::string_view system = "uninstall.group.system";
inline constexpr std::string_view leftovers = "uninstall.group.leftovers";
inline constexpr std::string_view notes = "uninstall.group.notes";
} // namespace UninstallGroup

// Where applications leave files in a home folder and on the system. Paths
// only; dotDirectories() alone reads the disk.
class UninstallerCatalogue {
public:
    // Hidden home folders many programs share: a name match never offers
    // them, whatever the application is called.
    static constexpr std::array<std::string_view, 13> sharedHiddenFolders{
        ".config", ".local", ".cache", ".ssh",    ".gnupg", ".git",  ".pki",
        ".var",    ".dbus",  ".Trash", ".themes", ".icons", ".fonts"};

    explicit UninstallerCatalogue(std::filesystem::path homeDirectory) : home_(std::move(homeDirectory)) {}

    const std::filesystem::path& home() const { return home_; }

    std::vector<ResidueSlot> identifierSlots() const;
    std::vector<ResidueSlot> sweptDirectories() const;
    std::vector<ResidueSlot> namedSlots() const;
    // The home's hidden real folders (not links), sorted by name.
    std::vector<std::filesystem::path> dotDirectories() const;

    std::filesystem::path containerURL(std::string_view identifier) const;
    std::filesystem::path groupContainerURL(std::string_view group) const;
    std::filesystem::path byHostPreferences() const { return library("Preferences/ByHost"); }
    std::filesystem::path applicationSupport() const { return library("Application Support"); }
    std::filesystem::path caches() const { return library("Caches"); }
    std::filesystem::path preferences() const { return library("Preferences"); }
    std::filesystem::path containers() const { return library("Containers"); }
    std::filesystem::path groupContainers() const { return library("Group Containers"); }
    std::filesystem::path logs() const { return library("Logs"); }
    // The folders whose contents the cache module handles.
    std::vector<std::filesystem::path> ownedByTheCacheModule() const { return {caches(), logs()}; }

private:
    std::filesystem::path library(std::string_view relative) const { return home_ / "Library" / relative; }

    std::filesystem::path home_;
};

} // namespace duruzivoza
