#pragma once

#include "Model/RunningProcess.h"
#include "Platform/ProcessProbe.h"
#include "Services/Processes/ProcessIdentity.h"
#include "Services/Processes/ProcessLaunch.h"
#include "Services/Processes/ProcessListError.h"
#include "Services/Processes/ProcessNode.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace duruzivoza {

// One entry of the kernel's process table as /proc/<pid>/stat gives it.
struct ProcessRecord {
    std::int32_t pid = 0;
    std::int32_t parentPID = 0;
    // The kernel's short command name (at most 15 bytes).
    std::string command;
    // The state letter ('R', 'S', 'Z' ...).
    char state = '?';
    // The controlling terminal's device number; 0 when there is none.
    std::int64_t terminal = 0;
    // The kernel's process flags.
    std::uint64_t flags = 0;
    // Clock ticks since boot at which the process started.
    std::uint64_t startTime = 0;
    // Pages the process has in memory, shared ones included; absent when the
    // line stops before them.
    std::optional<std::int64_t> residentPages;

    friend bool operator==(const ProcessRecord&, const ProcessRecord&) = default;
};

class ProcessFiles;

// The kernel's process table, read from a procfs folder (normally /proc).
// Every call reads afresh; a caller that asks several questions about one
// moment takes one snapshot() and hands it to the questions that accept one
// (RunningPrograms, RunningApplications, the tree operations).
//
// A snapshot reads what the kernel keeps at hand for every process (its stat
// line, executable link and owner) and costs about what `ps` costs. The
// private memory of a process is another matter: the kernel finds it by
// walking the process's whole memory map. So a snapshot carries each
// process's resident size, which private memory never exceeds, and leaves
// the private figure to be read for the processes a caller is going to show
// (privateMemoryReader()), or for all of them when asked.
class ProcessList {
public:
    // What a snapshot reads of each process's memory.
    enum class Footprints {
        // The resident size only; footprintBytes stays absent.
        resident,
        // The private memory as well, into footprintBytes.
        privateMemory,
    };

    // The private memory of a process of an earlier snapshot; absent when
    // it cannot be read, or when the pid has gone or now names a process that
    // started at another time. A reader keeps its own buffer and folder: use
    // it on one thread at a time.
    using PrivateMemoryReader = std::function<std::optional<std::int64_t>(const RunningProcess&)>;

    // The table under `procRoot`, asking `probe` what the files do not say.
    // Throws std::invalid_argument without a probe.
    ProcessList(std::filesystem::path procRoot, std::shared_ptr<const ProcessProbe> probe);

    const std::filesystem::path& procRoot() const { return procRoot_; }

    // The raw table in ascending pid order. Fails with ProcessListError when
    // the procfs folder cannot be listed; entries that vanish or cannot be
    // parsed while it is read are left out.
    std::vector<ProcessRecord> processTable() const { return processTable(procRoot_); }
    // The same for the procfs folder `procRoot`: the raw table asks no probe.
    static std::vector<ProcessRecord> processTable(const std::filesystem::path& procRoot);

    // Every process with a pid above 0, in table order, with its executable
    // path, resident size (and with Footprints::privateMemory its private
    // memory) and signal permission. Fails as processTable().
    std::vector<RunningProcess> snapshot(Footprints footprints = Footprints::resident) const;

    // Reads private memory for processes of this table's snapshots.
    PrivateMemoryReader privateMemoryReader() const;
    // The same for a single process.
    std::optional<std::int64_t> privateMemory(const RunningProcess& process) const;

    // Pid, parent pid and start time of every process with a pid above 0, in
    // table order, without further per-process reads. Fails as processTable().
    std::vector<ProcessIdentity> identities() const;

    // Pid, parent pid and start time of one process; absent when it is gone
    // or its entry cannot be read.
    std::optional<ProcessIdentity> identity(std::int32_t pid) const;

    // The real user id of a process; absent when it is gone or its entry
    // cannot be read.
    std::optional<std::uint32_t> realUserID(std::int32_t pid) const;

    // The process's real user is readable and is not this program's user.
    bool isOwnedByAnotherUser(std::int32_t pid) const;

    // The executable path of a process ("" when it cannot be read); the
    // " (deleted)" mark of a removed executable is dropped.
    std::string resolvePath(std::int32_t pid) const { return resolvePath(procRoot_, pid); }
    // The same under the procfs folder `procRoot`: the link asks no probe.
    static std::string resolvePath(const std::filesystem::path& procRoot, std::int32_t pid);

    // The arguments and the coding-agent variables of the environment of a
    // process; empty lists when it cannot be read. Never fails.
    ProcessLaunch launch(std::int32_t pid) const;

    // Groups nodes by parent pid; each group keeps input order.
    template <ProcessNode Node>
    static std::map<std::int32_t, std::vector<Node>> children(const std::vector<Node>& nodes);

    // Every node below `pid`, depth first, later siblings first; `pid` itself
    // is not part of the answer. A node is visited at most once, so a parent
    // loop (possible when a pid is reused while the table is read) ends.
    template <ProcessNode Node>
    static std::vector<Node> descendants(std::int32_t pid, const std::map<std::int32_t, std::vector<Node>>& children);

    template <ProcessNode Node>
    static std::vector<Node> descendants(std::int32_t pid, const std::vector<Node>& nodes) {
        return descendants(pid, children(nodes));
    }

private:
    static std::vector<std::int32_t> listPids(const ProcessFiles& files);
    static std::optional<ProcessRecord> readRecord(ProcessFiles& files, std::int32_t pid);
    // Writes the executable path ("" when unreadable) into `path`; true when
    // the link is there but this user may not follow it.
    static bool readExecutable(ProcessFiles& files, std::int32_t pid, std::string& path);
    static std::optional<std::uint32_t> realUserID(ProcessFiles& files, std::int32_t pid);
    static std::optional<std::int64_t> privateMemory(ProcessFiles& files, std::int32_t pid, long pageSize);
    std::optional<std::int64_t> bootTime() const;
    std::filesystem::path entry(std::int32_t pid, const char* name) const;

    std::filesystem::path procRoot_;
    std::shared_ptr<const ProcessProbe> probe_;
};

template <ProcessNode Node>
std::map<std::int32_t, std::vector<Node>> ProcessList::children(const std::vector<Node>& nodes) {
    std::map<std::int32_t, std::vector<Node>> result;
    for (const auto& node : nodes) {
        result[node.parentPID].push_back(node);
    }
    return result;
}

template <ProcessNode Node>
std::vector<Node> ProcessList::descendants(std::int32_t pid,
                                           const std::map<std::int32_t, std::vector<Node>>& children) {
    std::vector<Node> result;
    std::vector<Node> stack;
    std::unordered_set<std::int32_t> seen{pid};
    if (auto found = children.find(pid); found != children.end()) {
        stack = found->second;
    }
    while (!stack.empty()) {
        Node node = std::move(stack.back());
        stack.pop_back();
        if (!seen.insert(node.pid).second) {
            continue;
        }
        if (auto found = children.find(node.pid); found != children.end()) {
            stack.insert(stack.end(), found->second.begin(), found->second.end());
        }
        result.push_back(std::move(node));
    }
    return result;
}

} // namespace duruzivoza
