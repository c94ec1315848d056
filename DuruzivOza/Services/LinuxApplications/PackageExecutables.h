#pragma once

#include "Model/RunningProcess.h"
#include "Model/RunningStatus.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// Which Debian package's own files running processes run. A package's files
// are those dpkg lists for it ("var/lib/dpkg/info/<package>.list", or
// "<package>:<arch>.list") under a system root; what a process runs is its
// executable, "<procRoot>/<pid>/exe", and nothing else it opened or mapped.
//
// A process runs one of a package's files when
// - its executable's path, as the package installed it (below the system
//   root, and across the merged /usr: "/bin/tool" is "/usr/bin/tool"), is in
//   the package's list;
// - the listed file is the file the process runs: the same device and inode.
//   An executable the process still runs after the package replaced it (an
//   upgrade under a running program) has no name left and counts by its
//   path; where the process's executable cannot be examined, the path alone
//   decides;
// - it is no interpreter or launcher: a package that owns /usr/bin/python3
//   does not make every Python program its own.
// Another user's processes never count. The lists are read once and again
// only when dpkg changed its folder of lists; copies share what was read.
class PackageExecutables {
public:
    // Reads nothing: no process runs a package's file.
    PackageExecutables() = default;
    PackageExecutables(std::filesystem::path systemRoot, std::filesystem::path procRoot);

    bool reads() const { return shared_ != nullptr; }

    // For each process, the position in `packages` of the package one of
    // whose own files it runs (the first such); absent for none.
    std::vector<std::optional<std::size_t>> owners(const std::vector<RunningProcess>& processes,
                                                   const std::vector<std::string>& packages) const;

    // Whether something of the package runs, for a check that must not let
    // it slip through: running (with the process's name) when a process
    // runs one of its files; unknown when the package's list cannot be read,
    // or, with nothing found, a process of the user whose executable could
    // not be read carries the name of one of the package's programs (cut to
    // the kernel's 15 bytes); notRunning otherwise.
    RunningStatus status(std::string_view package, const std::vector<RunningProcess>& snapshot) const;

    // Interpreters and launchers, whatever version their name carries
    // ("python3.11", "perl5.36.0", "lua5.4"): they run other programs.
    static bool isInterpreter(std::string_view fileName);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace duruzivoza
