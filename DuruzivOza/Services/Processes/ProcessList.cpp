#include "Services/Processes/ProcessList.h"

#include "Platform/RegularFile.h"
#include "Services/CodingAgents/CodingAgent.h"
#include "Services/Processes/ProcessFiles.h"
#include "Services/Processes/ResponsibleProcess.h"
#include "Support/ExecutablePath.h"
#include "Support/SaturatingSum.h"
#include "Support/ValidUtf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace duruzivoza {
namespace {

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

// The fields of a text separated by spaces, tabs and line ends, taken one at
// a time without allocating.
class Fields {
public:
    explicit Fields(std::string_view text) : text_(text) {}

    // The next field; empty at the end.
    std::string_view next() {
        std::size_t start = text_.find_first_not_of(" \t\n", position_);
        if (start == std::string_view::npos) {
            position_ = text_.size();
            return {};
        }
        std::size_t end = text_.find_first_of(" \t\n", start);
        if (end == std::string_view::npos) {
            end = text_.size();
        }
        position_ = end;
        return text_.substr(start, end - start);
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

// One line of /proc/<pid>/stat: "pid (comm) state ppid ...". The command name
// may itself hold spaces and parentheses, so it ends at the last ")".
std::optional<ProcessRecord> parseStat(std::string_view text, std::int32_t pid) {
    auto open = text.find('(');
    auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return std::nullopt;
    }
    // Counted from the state (the third field of the line): parent pid 1,
    // terminal 4, flags 6, start time 19, resident pages 21.
    constexpr std::size_t wanted = 22;
    std::array<std::string_view, wanted> fields{};
    std::size_t count = 0;
    Fields cursor(text.substr(close + 1));
    for (; count < wanted; ++count) {
        fields[count] = cursor.next();
        if (fields[count].empty()) {
            break;
        }
    }
    if (count < 20 || fields[0].size() != 1) {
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
    if (count > 21) {
        record.residentPages = parseNumber<std::int64_t>(fields[21]);
    }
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
            auto value = Fields(line.substr(name.size() + 1)).next();
            if (value.empty()) {
                return std::nullopt;
            }
            return parseNumber<std::int64_t>(value);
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
    : procRoot_(std::move(procRoot)), probe_(std::move(probe)) {
    if (!probe_) {
        throw std::invalid_argument("the process table needs a process probe");
    }
}

std::filesystem::path ProcessList::entry(std::int32_t pid, const char* name) const {
    return procRoot_ / std::to_string(pid) / name;
}

std::vector<std::int32_t> ProcessList::listPids(const ProcessFiles& files) {
    auto listing = files.pids();
    if (listing.error != 0) {
        throw ProcessListError::sysctlFailed(listing.error);
    }
    return std::move(listing.pids);
}

std::optional<ProcessRecord> ProcessList::readRecord(ProcessFiles& files, std::int32_t pid) {
    // A process that ends while the table is read simply drops out.
    auto text = files.read(pid, "stat");
    if (!text) {
        return std::nullopt;
    }
    return parseStat(*text, pid);
}

std::vector<ProcessRecord> ProcessList::processTable(const std::filesystem::path& procRoot) {
    ProcessFiles files(procRoot);
    const auto pids = listPids(files);
    std::vector<ProcessRecord> table;
    table.reserve(pids.size());
    for (auto pid : pids) {
        if (auto record = readRecord(files, pid)) {
            table.push_back(std::move(*record));
        }
    }
    return table;
}

std::vector<RunningProcess> ProcessList::snapshot(Footprints footprints) const {
    ProcessFiles files(procRoot_);
    const auto pids = listPids(files);
    const auto boot = bootTime();
    const long ticksPerSecond = std::max(probe_->clockTicksPerSecond(), 1L);
    const long pageSize = probe_->pageSize();
    // The kernel keeps a process's resident count per processor and adds each
    // processor's share to the total once it passes a batch (32 pages, or
    // twice the number of processors when that is more), so the total read
    // here may lag behind by up to a batch per processor.
    const std::int64_t processors = std::max(probe_->processorCount(), 1L);
    const std::int64_t lagPages = std::max<std::int64_t>(32, 2 * processors) * processors;

    std::vector<RunningProcess> processes;
    processes.reserve(pids.size());
    for (auto pid : pids) {
        if (pid <= 0) {
            continue;
        }
        auto record = readRecord(files, pid);
        if (!record) {
            continue;
        }
        RunningProcess& process = processes.emplace_back();
        process.pid = pid;
        const bool unreadable = readExecutable(files, pid, process.path);
        process.name = ExecutablePath::lastComponent(process.path);
        if (process.name.empty()) {
            process.name = std::move(record->command);
        }
        if (record->residentPages && *record->residentPages >= 0) {
            if (auto boundPages = checkedAdd(*record->residentPages, lagPages)) {
                process.footprintBoundBytes = bytesOf(*boundPages, pageSize);
            }
        }
        if (footprints == Footprints::privateMemory) {
            process.footprintBytes = privateMemory(files, pid, pageSize);
        }
        process.startTime = record->startTime;
        process.canSignal = probe_->canSignal(pid);
        process.hasTerminal = record->terminal != 0;
        process.parentPID = record->parentPID;
        process.responsiblePID = ResponsibleProcess::responsiblePID(pid);
        // Kernel threads refuse the link to other users as well, yet run
        // nothing that could be removed.
        process.executableUnreadable = unreadable && (record->flags & kernelThreadFlag) == 0;
        const auto owner = realUserID(files, pid);
        process.ownedByAnotherUser = owner && *owner != probe_->userID();
        if (boot) {
            process.startDate = startMoment(*boot, record->startTime, ticksPerSecond);
        }
    }
    return processes;
}

ProcessList::PrivateMemoryReader ProcessList::privateMemoryReader() const {
    auto files = std::make_shared<ProcessFiles>(procRoot_);
    const long pageSize = probe_->pageSize();
    return [files, pageSize](const RunningProcess& process) -> std::optional<std::int64_t> {
        // The figure counts only when the pid still names the process that
        // was listed, before and after the figure was read.
        auto isListed = [&] {
            auto record = readRecord(*files, process.pid);
            return record && record->startTime == process.startTime;
        };
        if (process.pid <= 0 || !isListed()) {
            return std::nullopt;
        }
        auto figure = privateMemory(*files, process.pid, pageSize);
        if (!figure || !isListed()) {
            return std::nullopt;
        }
        return figure;
    };
}

std::optional<std::int64_t> ProcessList::privateMemory(const RunningProcess& process) const {
    return privateMemoryReader()(process);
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
    ProcessFiles files(procRoot_);
    auto record = readRecord(files, pid);
    if (!record) {
        return std::nullopt;
    }
    return ProcessIdentity{record->pid, record->parentPID, record->startTime};
}

std::optional<std::uint32_t> ProcessList::realUserID(std::int32_t pid) const {
    ProcessFiles files(procRoot_);
    return realUserID(files, pid);
}

std::optional<std::uint32_t> ProcessList::realUserID(ProcessFiles& files, std::int32_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    auto text = files.read(pid, "status");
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

std::string ProcessList::resolvePath(const std::filesystem::path& procRoot, std::int32_t pid) {
    ProcessFiles files(procRoot);
    std::string path;
    readExecutable(files, pid, path);
    return path;
}

bool ProcessList::readExecutable(ProcessFiles& files, std::int32_t pid, std::string& path) {
    auto link = files.readLink(pid, "exe");
    if (!link) {
        // ENOENT: a kernel thread, a zombie or a process that has gone.
        // EACCES/EPERM: the link is there but this user may not follow it.
        path.clear();
        return errno == EACCES || errno == EPERM;
    }
    std::string_view target = *link;
    if (target.ends_with(deletedMark)) {
        target.remove_suffix(deletedMark.size());
    }
    path.assign(target);
    return false;
}

std::optional<std::int64_t> ProcessList::privateMemory(ProcessFiles& files, std::int32_t pid, long pageSize) {
    // Private resident memory: what ending the process gives back. The kernel
    // sums it in smaps_rollup; reading that needs the same rights as reading
    // the process's memory map, so other users' processes fall back to statm,
    // where resident minus shared pages counts the anonymous resident pages.
    // Negative or overflowing figures cannot be right: the process's figure
    // is then absent rather than wrong.
    if (auto rollup = files.read(pid, "smaps_rollup")) {
        auto clean = kilobytesOf(*rollup, "Private_Clean");
        auto dirty = kilobytesOf(*rollup, "Private_Dirty");
        if (clean && dirty) {
            auto kilobytes = checkedAdd(*clean, *dirty);
            if (*clean < 0 || *dirty < 0 || !kilobytes) {
                return std::nullopt;
            }
            return bytesOf(*kilobytes, 1024);
        }
    }
    if (auto statm = files.read(pid, "statm")) {
        Fields fields(*statm);
        fields.next();
        auto resident = parseNumber<std::int64_t>(fields.next());
        auto shared = parseNumber<std::int64_t>(fields.next());
        if (resident && shared) {
            if (*resident < 0 || *shared < 0) {
                return std::nullopt;
            }
            return bytesOf(std::max<std::int64_t>(*resident - *shared, 0), pageSize);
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
