#include "Modules/Memory/MemoryHolders.h"

#include "Support/ExecutablePath.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <queue>
#include <unordered_map>
#include <unordered_set>

namespace duruzivoza {
namespace {

MemoryHolders::ExecutableFacts withLiveDefaults(MemoryHolders::ExecutableFacts facts) {
    if (!facts.file) {
        facts.file = [](const RunningProcess& process) -> std::optional<FileID> {
            struct stat status {};
            const std::string link = "/proc/" + std::to_string(process.pid) + "/exe";
            if (process.path.empty() || ::stat(link.c_str(), &status) != 0) {
                return std::nullopt;
            }
            return FileID{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
        };
    }
    if (!facts.applicationName) {
        facts.applicationName = [](const FileID&) { return std::optional<std::string>(); };
    }
    return facts;
}

std::string stem(const std::string& bundlePath) {
    return std::filesystem::path(std::string(ExecutablePath::lastComponent(bundlePath))).stem().string();
}

// The programs of the container engine's daemon and of its desktop
// application's backend.
constexpr std::array<std::string_view, 3> containerEnginePrograms{"dockerd", "containerd", "com.docker.backend"};

std::string_view fileName(const RunningProcess& process) {
    std::string_view path = process.path.empty() ? std::string_view(process.name) : std::string_view(process.path);
    return ExecutablePath::lastComponent(path);
}

} // namespace

MemoryHolders::ApplicationsOf MemoryHolders::applicationsOf(std::shared_ptr<const LinuxApplications> installed,
                                                            LinuxApplicationProcesses::SandboxReader sandbox,
                                                            PackageExecutables packages) {
    return [installed = std::move(installed), sandbox = std::move(sandbox),
            packages = std::move(packages)](const std::vector<RunningProcess>& snapshot) {
        std::vector<std::optional<HolderApplication>> found(snapshot.size());
        if (!installed) {
            return found;
        }
        const auto owners = LinuxApplicationProcesses::assign(installed->applications, snapshot, sandbox, packages);
        for (std::size_t index = 0; index < snapshot.size(); ++index) {
            if (owners[index]) {
                const auto& application = installed->applications[*owners[index]];
                found[index] = HolderApplication{application.entry.string(), application.name,
                                                 isContainerApplication(application)};
            }
        }
        return found;
    };
}

bool MemoryHolders::isContainerApplication(const LinuxApplication& application) {
    return application.desktopID == "docker-desktop" || application.identifier == "com.docker.docker" ||
           application.identifier.starts_with("com.docker.");
}

bool MemoryHolders::runsContainerEngine(const RunningProcess& process, const RunningProcess* parent) {
    const auto name = fileName(process);
    if (std::find(containerEnginePrograms.begin(), containerEnginePrograms.end(), name) !=
        containerEnginePrograms.end()) {
        return true;
    }
    return name.starts_with("qemu-system-") && parent != nullptr && fileName(*parent) == "com.docker.backend";
}

std::vector<MemoryHolder> MemoryHolders::group(const std::vector<RunningProcess>& processes, ExecutableFacts facts) {
    const std::size_t count = processes.size();
    std::unordered_map<std::int32_t, std::size_t> byPID;
    for (std::size_t index = 0; index < count; ++index) {
        byPID.try_emplace(processes[index].pid, index);
    }

    // Bundles from the processes' own paths, and the bundles each pid is
    // responsible for.
    std::vector<std::optional<std::string>> bundles(count);
    std::unordered_map<std::int32_t, std::string> responsibleFor;
    for (std::size_t index = 0; index < count; ++index) {
        const auto& process = processes[index];
        bundles[index] = ExecutablePath::outermostApplication(process.path);
        if (bundles[index] && process.responsiblePID != process.pid) {
            responsibleFor[process.responsiblePID] = *bundles[index];
        }
    }
    std::vector<std::optional<std::string>> ownBundles = bundles;
    // The installed applications of this system, known by their desktop
    // entries.
    std::unordered_map<std::string, HolderApplication> applicationOf;
    if (facts.applications) {
        auto found = facts.applications(processes);
        found.resize(count);
        for (std::size_t index = 0; index < count; ++index) {
            if (!bundles[index] && found[index]) {
                bundles[index] = found[index]->entry;
                ownBundles[index] = found[index]->entry;
                applicationOf.try_emplace(found[index]->entry, std::move(*found[index]));
            }
        }
    }
    for (std::size_t index = 0; index < count; ++index) {
        if (bundles[index]) {
            continue;
        }
        const auto& process = processes[index];
        if (ExecutablePath::isSystemService(process.path) && process.responsiblePID != process.pid) {
            if (auto responsible = byPID.find(process.responsiblePID);
                responsible != byPID.end() && ownBundles[responsible->second]) {
                bundles[index] = ownBundles[responsible->second];
                continue;
            }
        }
        if (auto found = responsibleFor.find(process.pid); found != responsibleFor.end()) {
            bundles[index] = found->second;
        }
    }

    // Processes without a bundle follow their parent while it runs the same
    // executable file.
    std::vector<std::optional<FileID>> files(count);
    std::vector<bool> filesRead(count, false);
    auto fileOf = [&](std::size_t index) -> const std::optional<FileID>& {
        if (!filesRead[index]) {
            filesRead[index] = true;
            if (!processes[index].path.empty()) {
                if (!facts.file) {
                    facts = withLiveDefaults(std::move(facts));
                }
                files[index] = facts.file(processes[index]);
            }
        }
        return files[index];
    };
    std::vector<std::optional<std::size_t>> leaders(count);
    std::vector<bool> joined(count, false);
    auto leaderOf = [&](std::size_t index) {
        if (leaders[index]) {
            return *leaders[index];
        }
        std::vector<std::size_t> chain{index};
        std::unordered_set<std::size_t> seen{index};
        std::size_t current = index;
        while (true) {
            if (leaders[current]) {
                current = *leaders[current];
                break;
            }
            auto parent = byPID.find(processes[current].parentPID);
            if (parent == byPID.end() || processes[current].parentPID == processes[current].pid ||
                bundles[parent->second] || seen.contains(parent->second)) {
                break;
            }
            const auto& own = fileOf(current);
            if (!own || own != fileOf(parent->second)) {
                break;
            }
            current = parent->second;
            seen.insert(current);
            chain.push_back(current);
        }
        for (auto member : chain) {
            leaders[member] = current;
            if (member != current) {
                joined[current] = true;
            }
        }
        return current;
    };

    std::vector<MemoryHolder> holders;
    std::unordered_map<std::string, std::size_t> byKey;
    std::vector<std::size_t> leaderOfHolder;
    for (std::size_t index = 0; index < count; ++index) {
        const auto& process = processes[index];
        std::string key;
        std::size_t leader = index;
        if (bundles[index]) {
            key = *bundles[index];
        } else {
            leader = leaderOf(index);
            key = "pid:" + std::to_string(processes[leader].pid);
        }
        auto [slot, added] = byKey.try_emplace(key, holders.size());
        if (added) {
            MemoryHolder holder;
            holder.id = key;
            if (bundles[index]) {
                holder.bundlePath = key;
                holder.name = stem(key);
                if (auto application = applicationOf.find(key); application != applicationOf.end()) {
                    if (!application->second.name.empty()) {
                        holder.name = application->second.name;
                    }
                    holder.runsContainerEngine = application->second.isContainerApplication;
                }
            }
            holders.push_back(std::move(holder));
            leaderOfHolder.push_back(leader);
        }
        auto& holder = holders[slot->second];
        holder.processes.push_back(process);
        if (!holder.runsContainerEngine) {
            auto parent = byPID.find(process.parentPID);
            holder.runsContainerEngine = runsContainerEngine(
                process,
                parent == byPID.end() || process.parentPID == process.pid ? nullptr : &processes[parent->second]);
        }
    }

    for (std::size_t slot = 0; slot < holders.size(); ++slot) {
        auto& holder = holders[slot];
        if (holder.bundlePath) {
            continue;
        }
        const std::size_t leader = leaderOfHolder[slot];
        const auto& process = processes[leader];
        holder.name = process.name;
        if (joined[leader]) {
            if (!facts.applicationName) {
                facts = withLiveDefaults(std::move(facts));
            }
            const auto& file = fileOf(leader);
            std::optional<std::string> named = file ? facts.applicationName(*file) : std::nullopt;
            holder.name = named ? *named : std::string(ExecutablePath::lastComponent(process.path));
        }
    }
    return holders;
}

std::vector<MemoryHolder> MemoryHolders::heaviest(const std::vector<RunningProcess>& processes,
                                                  std::int32_t excludedPID, int limit, ExecutableFacts facts,
                                                  ProcessList::PrivateMemoryReader privateMemory) {
    if (limit <= 0) {
        return {};
    }
    std::vector<MemoryHolder> candidates;
    for (auto& holder : group(processes, std::move(facts))) {
        bool holdsExcluded = std::any_of(holder.processes.begin(), holder.processes.end(),
                                         [&](const RunningProcess& process) { return process.pid == excludedPID; });
        if (!holdsExcluded) {
            candidates.push_back(std::move(holder));
        }
    }

    // A member whose private memory is still to be read counts with its
    // bound; one without either counts 0.
    auto isUnread = [](const RunningProcess& process) {
        return !process.footprintBytes && process.footprintBoundBytes;
    };
    std::vector<std::int64_t> bounds(candidates.size(), 0);
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        for (const auto& process : candidates[index].processes) {
            if (process.footprintBytes) {
                bounds[index] += *process.footprintBytes;
            } else if (process.footprintBoundBytes) {
                bounds[index] += *process.footprintBoundBytes;
            }
        }
    }

    // Holders are read largest bound first until `limit` holders are known
    // to hold more than the next bound: no holder left can then be among
    // the heaviest, since what it holds never exceeds its bound.
    std::vector<std::size_t> order(candidates.size());
    for (std::size_t index = 0; index < order.size(); ++index) {
        order[index] = index;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return bounds[a] > bounds[b]; });
    std::vector<bool> known(candidates.size(), false);
    // The `limit` largest figures read so far, smallest first.
    std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<>> largest;
    for (auto index : order) {
        if (largest.size() == static_cast<std::size_t>(limit) && bounds[index] < largest.top()) {
            break;
        }
        for (auto& process : candidates[index].processes) {
            if (isUnread(process) && privateMemory) {
                process.footprintBytes = privateMemory(process);
            }
        }
        known[index] = true;
        const std::int64_t figure = candidates[index].footprintBytes();
        if (figure > 0) {
            largest.push(figure);
            if (largest.size() > static_cast<std::size_t>(limit)) {
                largest.pop();
            }
        }
    }

    std::vector<MemoryHolder> kept;
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        if (known[index] && candidates[index].footprintBytes() > 0) {
            kept.push_back(std::move(candidates[index]));
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const MemoryHolder& a, const MemoryHolder& b) {
        return a.footprintBytes() > b.footprintBytes();
    });
    if (kept.size() > static_cast<std::size_t>(limit)) {
        kept.resize(static_cast<std::size_t>(limit));
    }
    return kept;
}

} // namespace duruzivoza
