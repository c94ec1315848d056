#pragma once

#include "Modules/Docker/DockerDesktop.h"
#include "Store/Modules/ModuleRecovery.h"

#include <QUrl>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace deruzev {

// What the screens ask of the desktop: open a file, folder or application
// with whatever the desktop opens it with, and whether a path exists. One per
// process; tests replace it (`Workspace::Override`) so nothing real opens.
struct Workspace {
    // Hands the URL to the desktop and returns at once; false when the
    // desktop refused it.
    std::function<bool(const QUrl&)> open;
    duruzivoza::DockerDesktop::ExistenceTest exists;
    // Starts a program with its arguments detached, without a shell; false
    // when it did not start.
    std::function<bool(const std::vector<std::string>& arguments)> start;
    // The root the system-wide application folders are looked up under.
    std::filesystem::path systemRoot = "/";

    static Workspace& shared();

    // The container engine's desktop application: its desktop entry in the
    // application folders of `home` and of the data folders under the
    // system root (the process environment's XDG folders). Looked up afresh
    // on every call.
    std::optional<std::filesystem::path> containerApplication(const std::filesystem::path& home) const;

    // Starts the application of a desktop entry as its Exec line says
    // (through `start`); false when the entry names no program or it did not
    // start.
    bool startEntry(const std::filesystem::path& entry) const;

    // The recovery an unavailable module offers: starting the container
    // engine's desktop application, when it is installed. Looked up afresh on
    // every call.
    std::optional<ModuleRecovery> recovery(std::string_view moduleID, const std::filesystem::path& home) const;

    // The user's autostart folder ($XDG_CONFIG_HOME/autostart, else
    // ~/.config/autostart under `home`).
    static std::filesystem::path autostartFolder(const std::filesystem::path& home);

    // Puts a workspace in place of the shared one while it lives.
    class Override;
};

class Workspace::Override {
public:
    explicit Override(Workspace workspace);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

private:
    Workspace saved_;
};

} // namespace deruzev
