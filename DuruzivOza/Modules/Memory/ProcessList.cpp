#include "Modules/Memory/ProcessList.h"

#include "Modules/Agents/CodingAgent.h"
#include "Modules/Memory/ResponsibleProcess.h"
#include "Platform/RegularFile.h"
#include "Support/ExecutablePath.h"
#include "Support/ValidUtf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <optional>
#include <string_view>
#include <system_error>

namespace duruzivoza {
namespace {

constexpr std::size_t smallFileLimit = 64 * 1024;
// /proc/stat grows with the number of processors and interrupts.
constexpr std::size_t systemStatLimit = 4 * 1024 * 1024;
// Arguments and environment together are bounded by the kernel (a quarter of
// the stack limit); this only keeps a strange tree from exhausting memory.
constexpr std::size_t launchAreaLimit = 16 * 1024 * 1024;
constexpr std::string_view deletedMark = " (deleted)";
// The kernel's flag of its own threads, which run no executable.
constexpr std::uint64_t kernelThreadFlag = 0x00200000;

// The whole of a small file below the procfs folder (whose files report a
// size of 0, so it is read to its end), at most `limit` bytes. Absent when it
// cannot be opened or read, or is not a regular file.
std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t limit) {
    return RegularFile::read(path,
                             {.maxBytes = limit, .oversize = RegularFile::Oversize::truncate, .followsLink = false});
}

template <typename Number>
std::optional<Number> parseNumber(std::string_view text) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string_view> splitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t position = 0;
    while (position < text.size()) {
        position = text.find_first_not_of(" \n", position);
        if (position == std::string_view::npos) {
            break;
        }
        std::size_t end = text.find_first_of(" \n", position);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        fields.push_back(text.substr(position, end - position));
        position = end;
    }
    return fields;
}

// One line of /proc/<pid>/stat: "pid (comm) state ppid ...". The command name
// may itself hold spaces and parentheses, so it ends at the last ")".
std::optional<ProcessRecord> parseStat(std::string_view text, std::int32_t pid) {
    auto open = text.find('(');
    auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return std::nullopt;
    }
    auto fields = splitFields(text.substr(close + 1));
    // Counted from the state (the third field of the line): parent pid 1,
    // terminal 4, flags 6, start time 19.
    if (fields.size() < 20 || fields[0].size() != 1) {
        return std::nullopt;
    }
    auto parent = parseNumber<std::int32_t>(fields[1]);
    auto terminal = parseNumber<std::int64_t>(fields[4]);
    auto flags = parseNumber<std::uint64_t>(fields[6]);
    auto start = parseNumber<std::uint64_t>(fields[19]);
    if (!parent || !terminal || !flags || !start) {
        return std::nullopt;
    }
    ProcessRecord record;
    record.pid = pid;
    record.parentPID = *parent;
    record.command = std::string(text.substr(open + 1, close - open - 1));
    record.state = fields[0][0];
    record.terminal = *terminal;
    record.flags = *flags;
    record.startTime = *start;
    return record;
}

bool keepsEnvironmentVariable(std::string_view name) {
    auto names = CodingAgent::environmentVariableNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// NUL-separated "KEY=value" texts. An empty text ends the environment; a text
// without "=" is skipped; a later duplicate replaces an earlier value. Only
// the variables the engine reads to recognise coding agents are kept.
std::map<std::string, std::string> parseEnvironment(std::string_view data) {
    std::map<std::string, std::string> environment;
    std::size_t position = 0;
    while (position < data.size()) {
        std::size_t end = data.find('\0', position);
        if (end == std::string_view::npos) {
            end = data.size();
        }
        auto entry = data.substr(position, end - position);
        if (entry.empty()) {
            break;
        }
        position = end + 1;
        auto equals = entry.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        auto key = entry.substr(0, equals);
        if (!keepsEnvironmentVariable(key)) {
            continue;
        }
        environment[std::string(key)] = validUtf8(entry.substr(equals + 1));
    }
    return environment;
}

// NUL-terminated arguments; empty arguments count.
std::vector<std::string> parseArguments(std::string_view data) {
    if (!data.empty() && data.back() == '\0') {
        data.remove_suffix(1);
    }
    std::vector<std::string> arguments;
    std::size_t position = 0;
    while (true) {
        std::size_t end = data.find('\0', position);
        if (end == std::string_view::npos) {
            arguments.push_back(validUtf8(data.substr(position)));
            break;
        }
        arguments.push_back(validUtf8(data.substr(position, end - position)));
        position = end + 1;
    }
    return arguments;
}

// The value in kB of a "Name:   123 kB" line of smaps_rollup.
std::optional<std::int64_t> kilobytesOf(std::string_view contents, std::string_view name) {
    std::size_t position = 0;
    while (position < contents.size()) {
        std::size_t end = contents.find('\n', position);
        if (end == std::string_view::npos) {
            end = contents.size();
        }
        auto line = contents.substr(position, end - position);
        position = end + 1;
        if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':') {
            auto fields = splitFields(line.substr(name.size() + 1));
            if (fields.empty()) {
                return std::nullopt;
            }
            return parseNumber<std::int64_t>(fields[0]);
        }
    }
    return std::nullopt;
}

// The moment a process started: the boot time plus its start in clock ticks.
// Nothing when the figures lie beyond what a moment can hold (the kernel never
// writes such values; a damaged or fake table may).
std::optional<std::chrono::system_clock::time_point> startMoment(std::int64_t bootSeconds, std::uint64_t startTicks,
                                                                 long ticksPerSecond) {
    using Clock = std::chrono::system_clock;
    constexpr auto latestSeconds = std::chrono::floor<std::chrono::seconds>(Clock::duration::max()).count() - 1;
    const auto ticks = static_cast<std::uint64_t>(ticksPerSecond);
    const std::uint64_t afterBoot = startTicks / ticks;
    if (bootSeconds < 0 || afterBoot > static_cast<std::uint64_t>(latestSeconds) ||
        bootSeconds > latestSeconds - static_cast<std::int64_t>(afterBoot)) {
        return std::nullopt;
    }
    // The remainder is below `ticks`, which fits comfortably in 32 bits.
    const std::uint64_t fraction = ticks > 1'000'000'000 ? 0 : (startTicks % ticks) * 1'000'000 / ticks;
    return Clock::time_point(std::chrono::seconds(bootSeconds + static_cast<std::int64_t>(afterBoot))) +
           std::chrono::microseconds(fraction);
}

// `count` units of `unit` bytes; nothing when either is negative or the
// product overflows.
std::optional<std::int64_t> bytesOf(std::int64_t count, std::int64_t unit) {
    std::int64_t result = 0;
    if (count < 0 || unit < 0 || __builtin_mul_overflow(count, unit, &result)) {
        return std::nullopt;
    }
    return result;
}

} // namespace

ProcessList::ProcessList(std::filesystem::path procRoot, std::shared_ptr<const ProcessProbe> probe)
    : procRoot_(std::move(procRoot)), probe_(probe ? std::move(probe) : ProcessProbe::live()) {}

std::filesystem::path ProcessList::entry(std::int32_t pid, const char* name) const {
    return procRoot_ / std::to_string(pid) / name;
}

std::vector<ProcessRecord> ProcessList::processTable() const {
    std::error_code error;
    std::filesystem::directory_iterator folder(procRoot_, error);
    if (error) {
        throw ProcessListError::sysctlFailed(error.value());
    }
    std::vector<std::int32_t> pids;
    for (auto end = std::filesystem::directory_iterator(); folder != end; folder.increment(error)) {
        if (error) {
            break;
        }
        const std::string name = folder->path().filename().native();
        auto pid = parseNumber<std::int32_t>(name);
        if (pid && *pid >= 0 && std::to_string(*pid) == name) {
            pids.push_back(*pid);
        }
    }
    if (error) {
        throw ProcessListError::sysctlFailed(error.value());
    }
    std::sort(pids.begin(), pids.end());

    std::vector<ProcessRecord> table;
    table.reserve(pids.size());
    for (auto pid : pids) {
        // A process that ends while the folder is read simply drops out.
        auto text = readFile(entry(pid, "stat"), smallFileLimit);
        if (!text) {
            continue;
        }
        if (auto record = parseStat(*text, pid)) {
            table.push_back(std::move(*record));
        }
    }
    return table;
}

std::vector<RunningProcess> ProcessList::snapshot() const {
    auto table = processTable();
    const auto boot = bootTime();
    const long ticksPerSecond = std::max(probe_->clockTicksPerSecond(), 1L);

    std::vector<RunningProcess> processes;
    processes.reserve(table.size());
    for (auto& record : table) {
        if (record.pid <= 0) {
            continue;
        }
        auto executable = readExecutable(record.pid);
        std::string name(ExecutablePath::lastComponent(executable.path));
        if (name.empty()) {
            name = record.command;
        }
        RunningProcess process(record.pid, std::move(name), std::move(executable.path), footprint(record.pid),
                               record.startTime, probe_->canSignal(record.pid), record.terminal != 0, record.parentPID,
                               ResponsibleProcess::responsiblePID(record.pid));
        // Kernel threads refuse the link to other users as well, yet run
        // nothing that could be removed.
        process.executableUnreadable = executable.unreadable && (record.flags & kernelThreadFlag) == 0;
        process.ownedByAnotherUser = isOwnedByAnotherUser(record.pid);
        if (boot) {
            process.startDate = startMoment(*boot, record.startTime, ticksPerSecond);
        }
        processes.push_back(std::move(process));
    }
    return processes;
}

std::vector<ProcessIdentity> ProcessList::identities() const {
    auto table = processTable();
    std::vector<ProcessIdentity> identities;
    identities.reserve(table.size());
    for (const auto& record : table) {
        if (record.pid > 0) {
            identities.push_back({record.pid, record.parentPID, record.startTime});
        }
    }
    return identities;
}

std::optional<ProcessIdentity> ProcessList::identity(std::int32_t pid) const {
    if (pid <= 0) {
        return std::nullopt;
    }
    auto text = readFile(entry(pid, "stat"), smallFileLimit);
    if (!text) {
        return std::nullopt;
    }
    auto record = parseStat(*text, pid);
    if (!record) {
        return std::nullopt;
    }
    return ProcessIdentity{record->pid, record->parentPID, record->startTime};
}

std::optional<std::uint32_t> ProcessList::realUserID(std::int32_t pid) const {
    if (pid <= 0) {
        return std::nullopt;
    }
    auto text = readFile(entry(pid, "status"), smallFileLimit);
    if (!text) {
        return std::nullopt;
    }
    // "Uid:\t<real>\t<effective>\t<saved>\t<file system>"
    std::string_view contents = *text;
    std::size_t position = contents.starts_with("Uid:") ? 0 : contents.find("\nUid:");
    if (position == std::string_view::npos) {
        return std::nullopt;
    }
    position = contents.find(':', position) + 1;
    position = contents.find_first_not_of(" \t", position);
    if (position == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t end = contents.find_first_of(" \t\n", position);
    return parseNumber<std::uint32_t>(
        contents.substr(position, end == std::string_view::npos ? std::string_view::npos : end - position));
}

bool ProcessList::isOwnedByAnotherUser(std::int32_t pid) const {
    const auto owner = realUserID(pid);
    return owner && *owner != probe_->userID();
}

std::string ProcessList::resolvePath(std::int32_t pid) const { return readExecutable(pid).path; }

ProcessList::Executable ProcessList::readExecutable(std::int32_t pid) const {
    const auto link = entry(pid, "exe");
    std::vector<char> buffer(4096);
    while (true) {
        ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            // ENOENT: a kernel thread, a zombie or a process that has gone.
            // EACCES/EPERM: the link is there but this user may not follow it.
            return {{}, errno == EACCES || errno == EPERM};
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(length));
            if (path.ends_with(deletedMark)) {
                path.resize(path.size() - deletedMark.size());
            }
            return {std::move(path), false};
        }
        if (buffer.size() >= 64 * 1024) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::int64_t> ProcessList::footprint(std::int32_t pid) const {
    // Private resident memory: what ending the process gives back. The kernel
    // sums it in smaps_rollup; reading that needs the same rights as reading
    // the process's memory map, so other users' processes fall back to statm,
    // where resident minus shared pages counts the anonymous resident pages.
    // Negative or overflowing figures cannot be right: the process's figure
    // is then absent rather than wrong.
    if (auto rollup = readFile(entry(pid, "smaps_rollup"), smallFileLimit)) {
        auto clean = kilobytesOf(*rollup, "Private_Clean");
        auto dirty = kilobytesOf(*rollup, "Private_Dirty");
        if (clean && dirty) {
            std::int64_t kilobytes = 0;
            if (*clean < 0 || *dirty < 0 || __builtin_add_overflow(*clean, *dirty, &kilobytes)) {
                return std::nullopt;
            }
            return bytesOf(kilobytes, 1024);
        }
    }
    if (auto statm = readFile(entry(pid, "statm"), smallFileLimit)) {
        auto fields = splitFields(*statm);
        if (fields.size() >= 3) {
            auto resident = parseNumber<std::int64_t>(fields[1]);
            auto shared = parseNumber<std::int64_t>(fields[2]);
            if (resident && shared) {
                if (*resident < 0 || *shared < 0) {
                    return std::nullopt;
                }
                return bytesOf(std::max<std::int64_t>(*resident - *shared, 0), probe_->pageSize());
            }
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> ProcessList::bootTime() const {
    auto contents = readFile(procRoot_ / "stat", systemStatLimit);
    if (!contents) {
        return std::nullopt;
    }
    std::string_view text = *contents;
    std::size_t position = text.starts_with("btime ") ? 0 : text.find("\nbtime ");
    if (position == std::string_view::npos) {
        return std::nullopt;
    }
    position = text.find(' ', position) + 1;
    std::size_t end = text.find('\n', position);
    return parseNumber<std::int64_t>(text.substr(position, end == std::string_view::npos ? end : end - position));
}

ProcessLaunch ProcessList::launch(std::int32_t pid) const {
    auto arguments = readFile(entry(pid, "cmdline"), launchAreaLimit);
    // Kernel threads and zombies have no argument area.
    if (!arguments || arguments->empty()) {
        return {};
    }
    ProcessLaunch launch;
    launch.arguments = parseArguments(*arguments);
    if (auto environment = readFile(entry(pid, "environ"), launchAreaLimit)) {
        launch.environment = parseEnvironment(*environment);
    }
    return launch;
}

} // namespace duruzivoza
