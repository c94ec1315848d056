#pragma once

#include "Model/RunningProcess.h"
#include "Services/LinuxApplications/LinuxApplication.h"
#include "Services/LinuxApplications/PackageExecutables.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// Which running processes are instances of installed applications. A process
// of the current user belongs to an application when
// - its Flatpak instance (the "app-flatpak-<id>-<n>.scope" cgroup, else the
//   instance file "/.flatpak-info" in its root) or its snap cgroup
//   ("snap.<name>.<app>…") is the application's;
// - its executable is the AppImage, or lies in the application's own folder;
// - its executable is the application's program (a launcher or interpreter
//   never counts, and a Flatpak or snap is known only by its sandbox);
// - the application is a Debian package's and the process runs one of that
//   package's own files (PackageExecutables): the program a launcher script
//   starts ("/usr/bin/chromium" runs "/usr/lib/chromium/chromium") and the
//   package's helpers. Only the application's own package counts, never one
//   it depends on. Where several applications come from one package, such a
//   process is the one whose process started it, else the first's;
// - it runs from an AppImage's mount ("/.mount_…") and its parent belongs to
//   that AppImage.
// What the sandbox, the folder or the program says wins over a package's
// files. Paths are compared with symbolic links resolved.
class LinuxApplicationProcesses {
public:
    // What a process's sandbox says it is; empty texts when nothing.
    struct Sandbox {
        std::string flatpak;
        std::string snap;
        friend bool operator==(const Sandbox&, const Sandbox&) = default;
    };
    // The sandbox of one process, by pid.
    using SandboxReader = std::function<Sandbox(std::int32_t pid)>;

    // Reads "<procRoot>/<pid>/cgroup" and, for an instance the cgroup does
    // not name, "<procRoot>/<pid>/root/.flatpak-info".
    static SandboxReader procReader(std::filesystem::path procRoot);
    // The sandbox a cgroup file and a Flatpak instance file name (the
    // instance file's "name" of its "[Application]" group).
    static Sandbox sandboxOf(std::string_view cgroup, std::string_view flatpakInfo = {});

    // For each process of the snapshot, the position in `applications` of the
    // application it belongs to (the first that claims it), or absent. The
    // sandbox is read only while some application is a Flatpak or a snap, the
    // packages' files only while some application is a package's (and
    // `packages` reads them); another user's processes are never an
    // application's.
    static std::vector<std::optional<std::size_t>> assign(const std::vector<LinuxApplication>& applications,
                                                          const std::vector<RunningProcess>& snapshot,
                                                          const SandboxReader& sandbox,
                                                          const PackageExecutables& packages = {});

    // The processes of one application among a snapshot, in table order.
    // Alone, a package's application has every process that runs one of its
    // package's files (what removing the package would pull from under
    // them); among the `installed` applications, only those the partition
    // above gives it, so that quitting one application of a package leaves
    // the others running.
    static std::vector<RunningProcess> of(const LinuxApplication& application,
                                          const std::vector<RunningProcess>& snapshot, const SandboxReader& sandbox,
                                          const PackageExecutables& packages = {},
                                          const std::vector<LinuxApplication>& installed = {});
};

} // namespace duruzivoza
