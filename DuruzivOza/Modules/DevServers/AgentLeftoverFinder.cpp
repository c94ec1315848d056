/*
 * Judges the orphaned processes of one snapshot and reports those that look abandoned by a coding
 * agent, a tool's client or a browser's driver. leftovers() filters on snapshot data first, reads
 * the launch details of what remains, and hands each to verdict(), which tries the browser rules,
 * then the detached tools, then the children of an ended agent. The first group that fits settles
 * the matter. Ages are measured against the one moment given at construction, so a scan's
 * decisions agree with each other.
 */
#include "Modules/DevServers/AgentLeftoverFinder.h"

#include "Services/Processes/ProcessList.h"
#include "Support/ExecutablePath.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <charconv>

namespace duruzivoza {
namespace {

// Matched as prefixes, so "--screenshot=/tmp/a.png" counts as well as the bare flag.
constexpr std::array<std::string_view, 3> captureFlags{"--screenshot", "--print-to-pdf", "--dump-dom"};
// Looked for inside a "--user-data-dir=" argument, not in the browser's own path.
constexpr std::array<std::string_view, 9> throwawayProfileMarkers{"/var/folders/",
                                                                  "/tmp/",
                                                                  "ms-playwright",
                                                                  "puppeteer",
                                                                  "chrome-devtools-mcp",
                                                                  "mcp-chrome-",
                                                                  ".org.chromium.Chromium.",
                                                                  ".com.google.Chrome.",
                                                                  "Chrome-headless/scoped_dir"};
// Looked for in the executable's path; a browser kept in such a folder counts as automated even
// without a headless flag.
constexpr std::array<std::string_view, 5> downloadedBrowserMarkers{
    "/ms-playwright/", "/.cache/puppeteer/", "/node_modules/", "/.chromium-browser-snapshots/", "/globalStorage/"};

// Interpreters the system's own folders hold and many tools run under (MCP
// servers are often "/usr/bin/node" or "/usr/bin/python3" with a script):
// for these the arguments decide, not the executable's place.
bool isScriptInterpreter(std::string_view name) {
    static const std::unordered_set<std::string_view> names{"node", "nodejs", "python", "python3", "ruby",
                                                            "perl", "php",    "bun",    "deno",    "java"};
    // The prefix takes in versioned names such as "python3.12", which the set does not list.
    return names.contains(name) || name.starts_with("python3.");
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool anyArgumentStartsWith(const std::vector<std::string>& arguments, std::string_view prefix) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [&](const std::string& argument) { return argument.starts_with(prefix); });
}

std::string lowercasedASCII(std::string_view text) {
    std::string result(text);
    // Shifts A to Z by 32 ('A' 65 becomes 'a' 97) and leaves other bytes alone, so multi-byte
    // UTF-8 text stays intact.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return result;
}

// The process as the rules read it: its name is its executable's file name.
RunningProcess namedByExecutable(RunningProcess process) {
    process.name = std::string(ExecutablePath::lastComponent(process.path));
    return process;
}

} // namespace

AgentLeftoverFinder::AgentLeftoverFinder(std::vector<RunningProcess> processes, LaunchReader readLaunch,
                                         PortReader listeningPorts, Date now, std::int32_t ownPID, AdoptionTest adopted,
                                         OwnershipTest isOwn, ProcessList::PrivateMemoryReader privateMemory)
    : readLaunch_(std::move(readLaunch)), listeningPorts_(std::move(listeningPorts)), now_(now), ownPID_(ownPID),
      adopted_(std::move(adopted)), isOwn_(std::move(isOwn)), privateMemory_(std::move(privateMemory)) {
    processes_.reserve(processes.size());
    for (auto& process : processes) {
        processes_.push_back(namedByExecutable(std::move(process)));
    }
    // Calling an empty std::function throws, so a missing adoption test is replaced by the plain
    // rule that pid 1 adopts orphans. The other callbacks may stay empty and are checked before
    // each call.
    if (!adopted_) {
        adopted_ = [](std::int32_t parentPID) { return parentPID == 1; };
    }
}

const std::unordered_set<std::string_view>& AgentLeftoverFinder::browserExecutables() {
    static const std::unordered_set<std::string_view> names{
        "Google Chrome", "Google Chrome for Testing", "Chromium",       "Microsoft Edge",
        "Brave Browser", "chrome-headless-shell",     "headless_shell", "chrome",
        "chromium",      "chromium-browser",          "msedge",         "brave"};
    return names;
}

std::optional<double> AgentLeftoverFinder::age(const RunningProcess& process, Date now) {
    if (!process.startDate) {
        return std::nullopt;
    }
    // Negative when the start lies after `now`; such a process then fails every positive
    // threshold.
    return std::chrono::duration<double>(now - *process.startDate).count();
}

bool AgentLeftoverFinder::isOldEnough(const RunningProcess& process, double threshold) const {
    auto seconds = age(process, now_);
    // The limit is inclusive: at exactly 900 seconds a process passes candidateAge.
    return seconds && *seconds >= threshold;
}

std::int64_t AgentLeftoverFinder::footprint(const RunningProcess& process) const {
    // A footprint in the snapshot wins. The reader is asked only for a process that carries a
    // bound instead, and a failed read counts as 0.
    if (process.footprintBytes) {
        return *process.footprintBytes;
    }
    if (process.footprintBoundBytes && privateMemory_) {
        return privateMemory_(process).value_or(0);
    }
    return 0;
}

std::vector<AgentLeftover> AgentLeftoverFinder::leftovers() const {
    // Holds pointers into processes_, which stay valid because this const method leaves the vector
    // alone. If a pid occurs twice, emplace keeps the first entry.
    ByPID byPID;
    for (const auto& process : processes_) {
        byPID.emplace(process.pid, &process);
    }
    auto children = ProcessList::children(processes_);

    std::vector<AgentLeftover> found;
    for (const auto& process : processes_) {
        // These tests need no launch details, so most of the weeding out happens before
        // readLaunch_ is called. A root must be adopted, open to signals, not this program itself
        // and at least 900 seconds old.
        if (!adopted_(process.parentPID) || !process.canSignal || process.pid == ownPID_ ||
            !isOldEnough(process, candidateAge)) {
            continue;
        }
        if (ExecutablePath::isSystem(process.path) && !isScriptInterpreter(process.name)) {
            continue;
        }
        if (isOwn_ && !isOwn_(process.pid)) {
            continue;
        }
        // Without a reader the process is judged on a default launch, which leaves mainly its path
        // and name to go by.
        ProcessLaunch launch = readLaunch_ ? readLaunch_(process.pid) : ProcessLaunch{};
        auto judged = verdict(process, launch, byPID);
        if (!judged) {
            continue;
        }
        AgentLeftover leftover;
        leftover.root = process;
        leftover.isBrowser = judged->isBrowser;
        leftover.agent = judged->agent;
        leftover.reason = judged->reason;
        leftover.commandSummary = summary(launch.arguments);
        leftover.pids.push_back(process.pid);
        leftover.footprintBytes = footprint(process);
        // Descendants are added without the root's tests: neither their age nor their owner is
        // looked at, and they follow the root in the pid list.
        for (const auto& descendant : ProcessList::descendants(process.pid, children)) {
            leftover.pids.push_back(descendant.pid);
            leftover.footprintBytes += footprint(descendant);
        }
        found.push_back(std::move(leftover));
    }
    // The stable sort keeps snapshot order among equal footprints, so families whose memory is
    // unknown (0) do not change places.
    std::stable_sort(found.begin(), found.end(), [](const AgentLeftover& left, const AgentLeftover& right) {
        return left.footprintBytes > right.footprintBytes;
    });
    return found;
}

std::optional<AgentLeftoverFinder::Verdict>
AgentLeftoverFinder::verdict(const RunningProcess& process, const ProcessLaunch& launch, const ByPID& byPID) const {
    auto attributed = CodingAgent::attributed(launch.environment);
    // A browser is settled within this block. One that is too young gets no verdict and does not
    // go on to the tool and agent rules.
    if (isAutomationBrowser(process.path, launch.arguments)) {
        // A capture should end by itself, so the 900 seconds already checked are enough. At 1000
        // seconds a browser with "--screenshot" is reported, while one without a capture flag has
        // to reach 1800.
        for (auto flag : captureFlags) {
            if (anyArgumentStartsWith(launch.arguments, flag)) {
                return Verdict{true, attributed, AgentLeftover::Reason::hungCapture};
            }
        }
        if (isOldEnough(process, shortWait)) {
            return Verdict{true, attributed, AgentLeftover::Reason::driverEnded};
        }
        return std::nullopt;
    }
    // Comes before the check for an agent, so that an MCP server whose environment names none can
    // still be reported.
    if (auto tool = DetachedTool::recognize(process.path, process.name, launch.arguments)) {
        return verdict(process, *tool, attributed);
    }
    if (!attributed) {
        return std::nullopt;
    }
    // Applications and the agent's own sessions are not treated as stray children, even when their
    // environment names the agent.
    if (ExecutablePath::isInsideApplication(process.path) || attributed->isSession(process)) {
        return std::nullopt;
    }
    double threshold = 0;
    // The surer the answer, the shorter the wait: 1800 seconds when the owner is gone, 43200 when
    // that cannot be told.
    switch (ownerIsRunning(*attributed, launch, process, byPID)) {
    case Answer::yes:
        return std::nullopt;
    case Answer::no:
        threshold = shortWait;
        break;
    case Answer::undecided:
        threshold = longWait;
        break;
    }
    if (isOldEnough(process, threshold)) {
        return Verdict{false, attributed, AgentLeftover::Reason::ownerEnded};
    }
    return std::nullopt;
}

// Judges a recognised tool by its role: first whether something still speaks for its being in use,
// then its age.
std::optional<AgentLeftoverFinder::Verdict>
AgentLeftoverFinder::verdict(const RunningProcess& process, const DetachedTool& tool,
                             const std::optional<CodingAgent>& attributed) const {
    double threshold = shortWait;
    switch (tool.role) {
    case DetachedTool::Role::server:
        // An open port means a client could still connect, so age does not matter then. Without a
        // port reader only the age decides.
        if (listeningPorts_ && !listeningPorts_(process.pid).empty()) {
            return std::nullopt;
        }
        break;
    case DetachedTool::Role::companion:
        break;
    case DetachedTool::Role::interactive:
        if (process.hasTerminal) {
            return std::nullopt;
        }
        break;
    // A scripted run may work for hours without a terminal, so it gets 43200 seconds instead of
    // 1800.
    case DetachedTool::Role::background:
        if (process.hasTerminal) {
            return std::nullopt;
        }
        threshold = longWait;
        break;
    }
    if (!isOldEnough(process, threshold)) {
        return std::nullopt;
    }
    // An agent recognised from the tool itself goes before the one named in the environment, which
    // may merely be the agent that launched it.
    return Verdict{false, tool.agent ? tool.agent : attributed, AgentLeftover::Reason::clientGone};
}

bool AgentLeftoverFinder::isAutomationBrowser(std::string_view path, const std::vector<std::string>& arguments) {
    if (!browserExecutables().contains(ExecutablePath::lastComponent(path))) {
        return false;
    }
    // Chromium marks its child processes, such as renderers, with "--type="; the browser's main
    // process has no such argument.
    if (anyArgumentStartsWith(arguments, "--type=")) {
        return false;
    }
    for (auto marker : downloadedBrowserMarkers) {
        if (contains(path, marker)) {
            return true;
        }
    }
    // As a prefix this covers "--headless=new" too.
    if (anyArgumentStartsWith(arguments, "--headless")) {
        return true;
    }
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument.starts_with("--user-data-dir=") &&
               std::any_of(throwawayProfileMarkers.begin(), throwawayProfileMarkers.end(),
                           [&](std::string_view marker) { return contains(argument, marker); });
    });
}

// Reads the pid from the socket's file name: "/tmp/x/4321.sock" gives 4321. Without the variable,
// or with a name of another form, there is no answer and the caller falls back to session names.
std::optional<std::int32_t> AgentLeftoverFinder::claudeOwnerPID(const std::map<std::string, std::string>& environment) {
    auto found = environment.find("CLAUDE_CODE_MESSAGING_SOCKET");
    if (found == environment.end()) {
        return std::nullopt;
    }
    std::string_view name = ExecutablePath::lastComponent(found->second);
    constexpr std::string_view suffix = ".sock";
    // The size check turns away a bare ".sock", which would leave no digits to read.
    if (!name.ends_with(suffix) || name.size() == suffix.size()) {
        return std::nullopt;
    }
    name.remove_suffix(suffix.size());
    std::int32_t pid = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // The number must fill the whole name and fit 32 bits, so "12ab" and "99999999999" are both
    // refused.
    if (error != std::errc() || end != name.data() + name.size()) {
        return std::nullopt;
    }
    return pid;
}

// For Claude Code the pid in the socket name decides when there is one. Otherwise the snapshot is
// searched for any running session of the agent, which need not be the very one that started the
// child.
AgentLeftoverFinder::Answer AgentLeftoverFinder::ownerIsRunning(const CodingAgent& agent, const ProcessLaunch& launch,
                                                                const RunningProcess& child, const ByPID& byPID) const {
    if (agent.kind() == CodingAgent::Kind::claudeCode) {
        if (auto owner = claudeOwnerPID(launch.environment)) {
            auto found = byPID.find(*owner);
            if (found == byPID.end()) {
                return Answer::no;
            }
            const RunningProcess& process = *found->second;
            bool isClaude = contains(lowercasedASCII(process.name), "claude") ||
                            CodingAgent(CodingAgent::Kind::claudeCode).isSession(process);
            if (!isClaude) {
                return Answer::no;
            }
            // Pids are reused, so the owner must have started no later than the child. With a
            // child started at 500, a Claude process started at 900 under the same pid is a later
            // one, and the owner counts as gone.
            return process.startTime <= child.startTime ? Answer::yes : Answer::no;
        }
    }
    auto names = agent.sessionProcessNames();
    // Without names to search for, finding nothing would prove nothing, hence undecided and the
    // long wait.
    if (names.empty()) {
        return Answer::undecided;
    }
    for (const auto& process : processes_) {
        std::string name = lowercasedASCII(process.name);
        bool isRun = std::any_of(names.begin(), names.end(), [&](std::string_view sessionName) {
            // Accepts the exact name or the name followed by a dot: "agent" matches "agent" and
            // "agent.exe" but not "agents". Session names have to be lower-case, since the process
            // name has been lowered.
            return name == sessionName || (name.size() > sessionName.size() && name.starts_with(sessionName) &&
                                           name[sessionName.size()] == '.');
        });
        // A program in this folder counts by its path, whatever its file is called.
        if (agent.kind() == CodingAgent::Kind::claudeCode &&
            contains(process.path, CodingAgent::claudeVersionsFolder)) {
            isRun = true;
        }
        // A session that is itself orphaned and has no terminal does not count as a living owner;
        // otherwise one leftover would keep others from being reported.
        if (isRun && (process.hasTerminal || !adopted_(process.parentPID))) {
            return Answer::yes;
        }
    }
    return Answer::no;
}

// Drops the program itself: "node", "/opt/a/server.js", "--stdio" become "server.js --stdio".
std::string AgentLeftoverFinder::summary(const std::vector<std::string>& arguments, std::size_t limit) {
    std::string text;
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        std::string_view argument = arguments[index];
        if (argument.starts_with('/')) {
            argument = ExecutablePath::lastComponent(argument);
        }
        if (index > 1) {
            text += ' ';
        }
        text += argument;
    }
    // Cut after `limit` code points, never inside one.
    std::int32_t position = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    std::size_t characters = 0;
    // Counts code points while `position` moves in bytes, so the cut falls between characters.
    while (position < length && characters < limit) {
        U8_FWD_1(text.data(), position, length);
        ++characters;
    }
    // True only when text remains past the limit: 60 characters stay as they are, 61 become 60 and
    // the ellipsis.
    if (position < length) {
        text.resize(static_cast<std::size_t>(position));
        text += "\u2026";
    }
    return text;
}

} // namespace duruzivoza
