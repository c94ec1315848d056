#include "Interface/Frame/Workspace.h"

#include "Platform/OutsideFolder.h"
#include "Platform/ProcessEnvironment.h"
#include "Support/CleanerLog.h"
#include "Support/Localization.h"

#include <QDesktopServices>
#include <cstdlib>

namespace deruzev {
namespace {

Workspace live() {
    Workspace workspace;
    workspace.open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    workspace.exists = duruzivoza::DockerDesktop::fileExists;
    workspace.start = &ModuleRecovery::start;
    return workspace;
}

} // namespace

Workspace& Workspace::shared() {
    static Workspace workspace = live();
    return workspace;
}

std::optional<std::filesystem::path> Workspace::containerApplication(const std::filesystem::path& home) const {
    const duruzivoza::XdgLocations locations(home, systemRoot, duruzivoza::ProcessEnvironment::current());
    return ModuleRecovery::installedApplication(locations, exists);
}

bool Workspace::startEntry(const std::filesystem::path& entry) const {
    const auto arguments = ModuleRecovery::command(entry);
    if (!arguments || arguments->empty()) {
        duruzivoza::CleanerLog::app().error("desktop entry %{private}s has no usable Exec line", {entry});
        return false;
    }
    if (!start || !start(*arguments)) {
        duruzivoza::CleanerLog::app().error("could not start %{private}s", {arguments->front()});
        return false;
    }
    return true;
}

std::optional<ModuleRecovery> Workspace::recovery(std::string_view moduleID, const std::filesystem::path& home) const {
    if (moduleID != "docker") {
        return std::nullopt;
    }
    const auto entry = containerApplication(home);
    auto offer = ModuleRecovery::offer(moduleID, entry);
    if (!offer) {
        return std::nullopt;
    }
    // The workspace is looked up again when the button is pressed: the
    // button outlives no test's replacement.
    offer->perform = [path = *entry] { Workspace::shared().startEntry(path); };
    return offer;
}

std::filesystem::path Workspace::autostartFolder(const std::filesystem::path& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    return duruzivoza::OutsideFolder(home).chosen(
               "XDG_CONFIG_HOME", config != nullptr ? std::optional<std::string_view>(config) : std::nullopt,
               home / ".config", duruzivoza::OutsideFolder::Kind::usersOwn) /
           "autostart";
}

Workspace::Override::Override(Workspace workspace) : saved_(shared()) { shared() = std::move(workspace); }

Workspace::Override::~Override() { shared() = std::move(saved_); }

} // namespace deruzev
