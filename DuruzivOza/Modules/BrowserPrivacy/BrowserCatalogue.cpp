#include "Modules/BrowserPrivacy/BrowserCatalogue.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace duruzivoza {
namespace fs = std::filesystem;
namespace {

// Anything at the path (links followed); a question that cannot be answered
// counts as absence.
bool somethingAt(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// A file that starts with "#!".
bool isScript(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    char start[2] = {};
    return file.read(start, 2) && start[0] == '#' && start[1] == '!';
}

} // namespace

BrowserCatalogue::BrowserCatalogue(fs::path home, std::optional<std::vector<fs::path>> applicationDirectories,
                                   std::optional<LinuxBrowserPlaces::Folders> linuxFolders,
                                   OtherDescriptors otherDescriptors)
    : home_(std::move(home)),
      applicationDirectories_(applicationDirectories ? std::move(*applicationDirectories)
                                                     : std::vector<fs::path>{"/Applications", home_ / "Applications"}),
      linux_(linuxFolders ? std::move(*linuxFolders) : LinuxBrowserPlaces::Folders::inHome(home_, "/")),
      otherDescriptors_(std::move(otherDescriptors)) {}

std::vector<BrowserDescriptor> BrowserCatalogue::descriptors() const {
    const auto others = otherDescriptors_ ? otherDescriptors_(home_) : std::vector<BrowserDescriptor>{};
    std::vector<BrowserDescriptor> all;
    for (const char* id : {"safari", "chrome", "brave", "edge", "firefox"}) {
        for (const auto& other : others) {
            if (other.id == id) {
                all.push_back(other);
            }
        }
        for (auto& counterpart : LinuxBrowserPlaces::counterparts(id, linux_)) {
            all.push_back(std::move(counterpart));
        }
    }
    return all;
}

std::vector<fs::path> BrowserCatalogue::applicationURLs(const BrowserDescriptor& descriptor) const {
    std::vector<fs::path> found;
    auto add = [&](fs::path path) {
        if (std::find(found.begin(), found.end(), path) == found.end()) {
            found.push_back(std::move(path));
        }
    };
    for (const auto& folder : applicationDirectories_) {
        for (const auto& name : descriptor.applicationNames) {
            auto bundle = folder / (name + ".app");
            if (somethingAt(bundle)) {
                add(bundle);
            }
        }
    }
    for (const auto& folder : descriptor.installationFolders) {
        if (somethingAt(folder)) {
            add(folder);
        }
    }
    // A snap runs from below its mount; a Flatpak from its folder inside the
    // sandbox, which is what its processes show as their executable's place.
    for (const auto& folder : LinuxBrowserPlaces::snapFolders(linux_, descriptor)) {
        if (somethingAt(folder)) {
            add(folder);
        }
    }
    for (const auto& flatpak : descriptor.flatpaks) {
        const auto installations = LinuxBrowserPlaces::flatpakInstallations(linux_, flatpak);
        if (std::any_of(installations.begin(), installations.end(), somethingAt)) {
            add(flatpak.programFolder);
        }
    }
    for (const auto& folder : LinuxBrowserPlaces::programFolders(linux_)) {
        for (const auto& name : descriptor.programNames) {
            const auto program = folder / name;
            // A launcher script runs the real program from elsewhere (Debian's
            // "chromium" starts "/usr/lib/chromium/chromium"): the browser
            // never runs as the script itself.
            if (!somethingAt(program) || isScript(program)) {
                continue;
            }
            // A link into an installation folder found above adds nothing new;
            // any other program is checked by its own resolved path.
            std::error_code error;
            auto resolved = fs::canonical(program, error);
            const fs::path target = error ? program : resolved;
            const bool inside = std::any_of(found.begin(), found.end(), [&](const fs::path& known) {
                auto relative = target.lexically_relative(known);
                return !relative.empty() && *relative.begin() != "..";
            });
            if (!inside) {
                add(target);
            }
        }
    }
    return found;
}

std::optional<fs::path> BrowserCatalogue::applicationURL(const BrowserDescriptor& descriptor) const {
    auto all = applicationURLs(descriptor);
    if (all.empty()) {
        return std::nullopt;
    }
    return all.front();
}

bool BrowserCatalogue::hasProgram(const BrowserDescriptor& descriptor) const {
    for (const auto& folder : LinuxBrowserPlaces::programFolders(linux_)) {
        for (const auto& name : descriptor.programNames) {
            if (somethingAt(folder / name)) {
                return true;
            }
        }
    }
    return false;
}

bool BrowserCatalogue::hasDesktopEntry(const BrowserDescriptor& descriptor) const {
    for (const auto& folder : LinuxBrowserPlaces::desktopEntryFolders(linux_)) {
        for (const auto& name : descriptor.desktopEntries) {
            if (somethingAt(folder / name)) {
                return true;
            }
        }
    }
    return false;
}

std::vector<InstalledBrowser> BrowserCatalogue::present() const {
    std::vector<InstalledBrowser> browsers;
    for (auto& descriptor : descriptors()) {
        auto applications = applicationURLs(descriptor);
        const bool announced = applications.empty() && (hasDesktopEntry(descriptor) || hasProgram(descriptor));
        const auto dataFolders = descriptor.dataDirectories();
        const bool hasData = std::any_of(dataFolders.begin(), dataFolders.end(), somethingAt);
        if (applications.empty() && !announced && !hasData) {
            continue;
        }
        // A program that is not a bundle cannot be proven absent: a
        // counterpart whose program is not found may still run from elsewhere.
        const bool undeterminable = applications.empty() && (announced || descriptor.isCounterpart);
        InstalledBrowser browser(std::move(descriptor), std::nullopt);
        browser.runningUndeterminable = undeterminable;
        if (!applications.empty()) {
            browser.applicationURL = applications.front();
        }
        browser.applicationURLs = std::move(applications);
        browsers.push_back(std::move(browser));
    }
    return browsers;
}

} // namespace duruzivoza
