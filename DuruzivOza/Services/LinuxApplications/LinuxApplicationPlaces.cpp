#include "Services/LinuxApplications/LinuxApplicationPlaces.h"

#include <algorithm>
#include <system_error>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

void addPlaceOnce(std::vector<fs::path>& paths, const fs::path& path) {
    if (!path.empty() && std::find(paths.begin(), paths.end(), path) == paths.end()) {
        paths.push_back(path);
    }
}

// An identifier that names one folder (no "/", not "." or "..").
bool isFolderName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Links resolved as far as they exist, then made normal.
std::string resolvedPlace(const fs::path& path) {
    std::error_code error;
    auto canonical = fs::weakly_canonical(path, error);
    return (error ? path : canonical).lexically_normal().native();
}

LinuxApplicationPlaces placesOf(const LinuxApplications& applications, const XdgLocations* locations) {
    LinuxApplicationPlaces places;
    for (const auto& application : applications.applications) {
        addPlaceOnce(places.programs, application.program);
        switch (application.kind) {
        case LinuxApplicationKind::appImage:
            addPlaceOnce(places.programs, application.location);
            break;
        case LinuxApplicationKind::userLocal:
            addPlaceOnce(places.folders, application.location);
            break;
        case LinuxApplicationKind::flatpak:
            if (locations != nullptr && isFolderName(application.identifier)) {
                addPlaceOnce(places.folders,
                             (application.systemInstallation ? locations->systemFlatpak() : locations->userFlatpak()) /
                                 "app" / application.identifier);
            }
            break;
        case LinuxApplicationKind::snap:
            if (locations != nullptr && isFolderName(application.identifier)) {
                addPlaceOnce(places.folders, locations->snaps() / application.identifier);
            }
            break;
        case LinuxApplicationKind::package:
        case LinuxApplicationKind::unknown:
            break;
        }
    }
    return places;
}

} // namespace

LinuxApplicationPlaces LinuxApplicationPlaces::of(const LinuxApplications& applications,
                                                  const XdgLocations& locations) {
    return placesOf(applications, &locations);
}

LinuxApplicationPlaces LinuxApplicationPlaces::of(const LinuxApplications& applications) {
    return placesOf(applications, nullptr);
}

bool LinuxApplicationPlaces::accountsFor(const fs::path& program) const {
    if (program.empty()) {
        return false;
    }
    const auto path = resolvedPlace(program);
    for (const auto& known : programs) {
        if (resolvedPlace(known) == path) {
            return true;
        }
    }
    for (const auto& folder : folders) {
        const auto inside = resolvedPlace(folder);
        if (path.size() > inside.size() && path.starts_with(inside) && path[inside.size()] == '/') {
            return true;
        }
    }
    return false;
}

} // namespace duruzivoza
