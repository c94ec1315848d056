#include "Services/LinuxApplications/LinuxApplicationProcesses.h"

#include "Platform/RegularFile.h"
#include "Support/AsciiText.h"

#include <algorithm>
#include <iterator>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t procFileLimit = 64 * 1024;
// Parents followed up from an AppImage's mounted program, or from a helper of
// a package several applications come from.
constexpr int ancestorLimit = 64;

// Calls `visit` with each line of a text.
template <typename Visit>
void eachLine(std::string_view text, Visit visit) {
    std::size_t position = 0;
    while (position < text.size()) {
        auto end = text.find('\n', position);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        visit(text.substr(position, end - position));
        position = end + 1;
    }
}

// The path with symbolic links resolved as far as it exists, without a
// trailing "/"; empty for an empty path.
std::string resolved(const fs::path& path) {
    if (path.empty()) {
        return {};
    }
    std::error_code error;
    auto real = fs::weakly_canonical(path, error);
    auto text = (error ? path.lexically_normal() : real).string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

bool liesIn(std::string_view path, std::string_view folder) {
    return !folder.empty() && path.size() > folder.size() && path.starts_with(folder) &&
           (folder == "/" || path[folder.size()] == '/');
}

// What of an application a process's executable is compared with.
struct Marks {
    std::string appImage;
    std::string folder;
    std::string program;
};

Marks marksOf(const LinuxApplication& application) {
    Marks marks;
    switch (application.kind) {
    case LinuxApplicationKind::flatpak:
    case LinuxApplicationKind::snap:
        return marks; // known only by its sandbox: its program is the launcher
    case LinuxApplicationKind::appImage:
        marks.appImage = resolved(application.location);
        break;
    case LinuxApplicationKind::userLocal:
        marks.folder = resolved(application.location);
        break;
    case LinuxApplicationKind::package:
    case LinuxApplicationKind::unknown:
        break;
    }
    if (!application.program.empty() && !LinuxApplication::isLauncher(application.program.filename().string())) {
        marks.program = resolved(application.program);
    }
    return marks;
}

bool matchesPath(const Marks& marks, const std::string& path) {
    return (!marks.appImage.empty() && path == marks.appImage) || liesIn(path, marks.folder) ||
           (!marks.program.empty() && path == marks.program);
}

// Calls `visit` with the position of each ancestor of a process, nearest
// first, until it answers true, the chain leaves the snapshot or comes round,
// or `ancestorLimit` parents were followed.
template <typename Visit>
void eachAncestor(std::size_t position, const std::vector<RunningProcess>& snapshot,
                  const std::unordered_map<std::int32_t, std::size_t>& byPID, Visit visit) {
    std::unordered_set<std::size_t> seen{position};
    std::size_t current = position;
    for (int step = 0; step < ancestorLimit; ++step) {
        auto parent = byPID.find(snapshot[current].parentPID);
        if (parent == byPID.end() || !seen.insert(parent->second).second) {
            return;
        }
        current = parent->second;
        if (visit(current)) {
            return;
        }
    }
}

// The application of its package that the process belongs to: the one an
// ancestor belongs to, else the first.
std::size_t startedBy(std::size_t position, const std::vector<std::size_t>& candidates,
                      const std::vector<RunningProcess>& snapshot,
                      const std::unordered_map<std::int32_t, std::size_t>& byPID,
                      const std::vector<std::optional<std::size_t>>& owners) {
    std::optional<std::size_t> found;
    eachAncestor(position, snapshot, byPID, [&](std::size_t ancestor) {
        if (auto owner = owners[ancestor];
            owner && std::find(candidates.begin(), candidates.end(), *owner) != candidates.end()) {
            found = owner;
        }
        return found.has_value();
    });
    return found.value_or(candidates.front());
}

// Gives the processes nothing else claimed to the package application whose
// package's own file they run.
void byOwnPackage(const std::vector<LinuxApplication>& applications, const std::vector<RunningProcess>& snapshot,
                  const PackageExecutables& packages, const std::unordered_map<std::int32_t, std::size_t>& byPID,
                  std::vector<std::optional<std::size_t>>& owners) {
    // Each package once, with its applications in order.
    std::vector<std::string> names;
    std::vector<std::vector<std::size_t>> applicationsOf;
    for (std::size_t index = 0; index < applications.size(); ++index) {
        const auto& application = applications[index];
        if (application.kind != LinuxApplicationKind::package || application.packageName.empty()) {
            continue;
        }
        auto known = std::find(names.begin(), names.end(), application.packageName);
        if (known == names.end()) {
            names.push_back(application.packageName);
            applicationsOf.emplace_back();
            known = std::prev(names.end());
        }
        applicationsOf[static_cast<std::size_t>(known - names.begin())].push_back(index);
    }
    if (names.empty()) {
        return;
    }
    std::vector<RunningProcess> left;
    std::vector<std::size_t> positions;
    for (std::size_t position = 0; position < snapshot.size(); ++position) {
        const auto& process = snapshot[position];
        if (!owners[position] && !process.ownedByAnotherUser && process.pid > 0 && !process.path.empty()) {
            left.push_back(process);
            positions.push_back(position);
        }
    }
    const auto found = packages.owners(left, names);
    // One application of the package first, then the others by who started
    // them.
    for (bool shared : {false, true}) {
        for (std::size_t index = 0; index < left.size(); ++index) {
            if (!found[index]) {
                continue;
            }
            const auto& candidates = applicationsOf[*found[index]];
            if ((candidates.size() > 1) != shared) {
                continue;
            }
            owners[positions[index]] =
                shared ? startedBy(positions[index], candidates, snapshot, byPID, owners) : candidates.front();
        }
    }
}

} // namespace

LinuxApplicationProcesses::Sandbox LinuxApplicationProcesses::sandboxOf(std::string_view cgroup,
                                                                        std::string_view flatpakInfo) {
    Sandbox sandbox;
    eachLine(cgroup, [&](std::string_view line) {
        // "<hierarchy>:<controllers>:<path>"; the path's pieces name the scopes.
        auto colon = line.find(':');
        colon = colon == std::string_view::npos ? colon : line.find(':', colon + 1);
        if (colon == std::string_view::npos) {
            return;
        }
        auto path = line.substr(colon + 1);
        std::size_t start = 0;
        while (start <= path.size()) {
            auto end = path.find('/', start);
            if (end == std::string_view::npos) {
                end = path.size();
            }
            auto piece = path.substr(start, end - start);
            start = end + 1;
            if (sandbox.flatpak.empty() && piece.starts_with("app-flatpak-") && piece.ends_with(".scope")) {
                auto body = piece.substr(12, piece.size() - 12 - 6);
                if (auto dash = body.rfind('-');
                    dash != std::string_view::npos && isAsciiDigits(body.substr(dash + 1))) {
                    body = body.substr(0, dash);
                }
                sandbox.flatpak = std::string(body);
            } else if (sandbox.snap.empty() && piece.starts_with("snap.")) {
                auto rest = piece.substr(5);
                if (auto dot = rest.find('.'); dot != std::string_view::npos && dot > 0) {
                    sandbox.snap = std::string(rest.substr(0, dot));
                }
            }
        }
    });
    if (sandbox.flatpak.empty()) {
        bool inApplication = false;
        eachLine(flatpakInfo, [&](std::string_view line) {
            if (line.starts_with('[')) {
                inApplication = line == "[Application]";
            } else if (inApplication && sandbox.flatpak.empty() && line.starts_with("name=")) {
                sandbox.flatpak = std::string(line.substr(5));
            }
        });
    }
    return sandbox;
}

LinuxApplicationProcesses::SandboxReader LinuxApplicationProcesses::procReader(fs::path procRoot) {
    return [procRoot = std::move(procRoot)](std::int32_t pid) {
        const auto folder = procRoot / std::to_string(pid);
        const auto cgroup = RegularFile::read(folder / "cgroup",
                                              {.maxBytes = procFileLimit, .oversize = RegularFile::Oversize::truncate});
        auto sandbox = sandboxOf(cgroup.value_or(""));
        if (sandbox.flatpak.empty() && sandbox.snap.empty()) {
            // Only a Flatpak's own processes see an instance file at their root.
            if (auto info = RegularFile::read(folder / "root/.flatpak-info", {.maxBytes = procFileLimit})) {
                sandbox = sandboxOf({}, *info);
            }
        }
        return sandbox;
    };
}

std::vector<std::optional<std::size_t>>
LinuxApplicationProcesses::assign(const std::vector<LinuxApplication>& applications,
                                  const std::vector<RunningProcess>& snapshot, const SandboxReader& sandbox,
                                  const PackageExecutables& packages) {
    std::vector<std::optional<std::size_t>> owners(snapshot.size());
    if (applications.empty()) {
        return owners;
    }
    std::vector<Marks> marks;
    marks.reserve(applications.size());
    bool anySandboxed = false;
    for (const auto& application : applications) {
        marks.push_back(marksOf(application));
        anySandboxed = anySandboxed || application.kind == LinuxApplicationKind::flatpak ||
                       application.kind == LinuxApplicationKind::snap;
    }
    auto sandboxed = [&](LinuxApplicationKind kind, const std::string& identifier) -> std::optional<std::size_t> {
        for (std::size_t index = 0; index < applications.size(); ++index) {
            if (applications[index].kind == kind && applications[index].identifier == identifier) {
                return index;
            }
        }
        return std::nullopt;
    };

    for (std::size_t position = 0; position < snapshot.size(); ++position) {
        const auto& process = snapshot[position];
        if (process.ownedByAnotherUser || process.pid <= 0) {
            continue;
        }
        if (anySandboxed && sandbox) {
            const auto inside = sandbox(process.pid);
            if (!inside.flatpak.empty()) {
                owners[position] = sandboxed(LinuxApplicationKind::flatpak, inside.flatpak);
                continue; // its paths are the sandbox's own
            }
            if (!inside.snap.empty()) {
                if ((owners[position] = sandboxed(LinuxApplicationKind::snap, inside.snap))) {
                    continue;
                }
            }
        }
        if (process.path.empty()) {
            continue;
        }
        for (std::size_t index = 0; index < applications.size(); ++index) {
            if (matchesPath(marks[index], process.path)) {
                owners[position] = index;
                break;
            }
        }
    }

    std::unordered_map<std::int32_t, std::size_t> byPID;
    for (std::size_t position = 0; position < snapshot.size(); ++position) {
        byPID.try_emplace(snapshot[position].pid, position);
    }

    if (packages.reads()) {
        byOwnPackage(applications, snapshot, packages, byPID, owners);
    }

    // What an AppImage runs from its mount belongs to the AppImage that
    // started it.
    for (std::size_t position = 0; position < snapshot.size(); ++position) {
        const auto& process = snapshot[position];
        if (owners[position] || process.ownedByAnotherUser || process.path.find("/.mount_") == std::string::npos) {
            continue;
        }
        eachAncestor(position, snapshot, byPID, [&](std::size_t ancestor) {
            if (auto owner = owners[ancestor]) {
                if (applications[*owner].kind == LinuxApplicationKind::appImage) {
                    owners[position] = owner;
                }
                return true;
            }
            return snapshot[ancestor].path.find("/.mount_") == std::string::npos;
        });
    }
    return owners;
}

std::vector<RunningProcess> LinuxApplicationProcesses::of(const LinuxApplication& application,
                                                          const std::vector<RunningProcess>& snapshot,
                                                          const SandboxReader& sandbox,
                                                          const PackageExecutables& packages,
                                                          const std::vector<LinuxApplication>& installed) {
    std::vector<LinuxApplication> among = installed;
    auto own = std::find(among.begin(), among.end(), application);
    if (own == among.end()) {
        among.push_back(application);
        own = std::prev(among.end());
    }
    const auto position = static_cast<std::size_t>(own - among.begin());
    const auto owners = assign(among, snapshot, sandbox, packages);
    std::vector<RunningProcess> found;
    for (std::size_t index = 0; index < snapshot.size(); ++index) {
        if (owners[index] == position) {
            found.push_back(snapshot[index]);
        }
    }
    return found;
}

} // namespace duruzivoza
