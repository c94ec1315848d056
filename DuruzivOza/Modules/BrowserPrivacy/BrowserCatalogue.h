#pragma once

#include "Modules/BrowserPrivacy/BrowserDescriptor.h"
#include "Modules/BrowserPrivacy/InstalledBrowser.h"
#include "Modules/BrowserPrivacy/LinuxBrowserPlaces.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace duruzivoza {

// The browsers the privacy module knows and which of them are on this
// machine. Reads nothing but whether paths exist; every call works afresh.
class BrowserCatalogue {
public:
    // Browsers kept in places this system does not use, each placed before
    // the counterparts of the same id; none in the live catalogue.
    using OtherDescriptors = std::function<std::vector<BrowserDescriptor>(const std::filesystem::path& home)>;

    // Without a list the application folders are "/Applications" and
    // <home>/Applications. Without counterpart folders the XDG defaults under
    // the home folder and the system root "/" are used.
    explicit BrowserCatalogue(std::filesystem::path home,
                              std::optional<std::vector<std::filesystem::path>> applicationDirectories = std::nullopt,
                              std::optional<LinuxBrowserPlaces::Folders> linuxFolders = std::nullopt,
                              OtherDescriptors otherDescriptors = {});

    const std::filesystem::path& home() const { return home_; }
    const std::vector<std::filesystem::path>& applicationDirectories() const { return applicationDirectories_; }

    // This system's browsers, in the order Safari, Chrome, Brave, Edge and
    // Firefox stand for: each one's other descriptors, then its counterparts.
    std::vector<BrowserDescriptor> descriptors() const;

    // The first application found: bundles folder by folder, name by name;
    // for a counterpart its installation folders, its snaps, its Flatpaks
    // (by the folder their program runs from in the sandbox), then its
    // programs that are not launcher scripts.
    std::optional<std::filesystem::path> applicationURL(const BrowserDescriptor& descriptor) const;
    // Every application found, in the same order, each once.
    std::vector<std::filesystem::path> applicationURLs(const BrowserDescriptor& descriptor) const;

    // The browsers to scan, in catalogue order: those with an application, a
    // desktop entry or a data folder (their own or a sandbox's).
    std::vector<InstalledBrowser> present() const;

private:
    bool hasDesktopEntry(const BrowserDescriptor& descriptor) const;
    // A program of the browser in the system's program folders, a launcher
    // script included.
    bool hasProgram(const BrowserDescriptor& descriptor) const;

    std::filesystem::path home_;
    std::vector<std::filesystem::path> applicationDirectories_;
    LinuxBrowserPlaces::Folders linux_;
    OtherDescriptors otherDescriptors_;
};

} // namespace duruzivoza
