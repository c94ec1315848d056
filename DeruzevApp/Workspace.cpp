#include "Workspace.h"

#include "Support/Localization.h"

#include <QDesktopServices>
#include <cstdlib>

namespace deruzev {
namespace {

Workspace live() {
    Workspace workspace;
    workspace.open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    workspace.exists = duruzivoza::DockerDesktop::fileExists;
    return workspace;
}

} // namespace

Workspace& Workspace::shared() {
    static Workspace workspace = live();
    return workspace;
}

bool Workspace::openPath(const std::filesystem::path& path) const {
    return open && open(QUrl::fromLocalFile(QString::fromStdString(path.string())));
}

std::optional<ModuleRecovery> Workspace::recovery(std::string_view moduleID, const std::filesystem::path& home) const {
    if (moduleID != "docker" || !exists) {
        return std::nullopt;
    }
    const auto application = duruzivoza::DockerDesktop::applicationURL(exists, home, systemRoot);
    if (!application) {
        return std::nullopt;
    }
    // The workspace is looked up again when the button is pressed: the
    // button outlives no test's replacement.
    const std::filesystem::path path = *application;
    return ModuleRecovery{duruzivoza::L("docker.action.start"), [path] { Workspace::shared().openPath(path); }};
}

std::filesystem::path Workspace::autostartFolder(const std::filesystem::path& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && *config == '/') {
        return std::filesystem::path(config) / "autostart";
    }
    return home / ".config" / "autostart";
}

Workspace::Override::Override(Workspace workspace) : saved_(shared()) { shared() = std::move(workspace); }

Workspace::Override::~Override() { shared() = std::move(saved_); }

} // namespace deruzev
