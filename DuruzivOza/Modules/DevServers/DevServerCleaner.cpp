#include "Modules/DevServers/DevServerCleaner.h"

#include "Model/InformingRow.h"
#include "Model/ModuleIdentity.h"
#include "Modules/DevServers/AgentLeftoverFinder.h"
#include "Modules/DevServers/DetachedTool.h"
#include "Modules/DevServers/ServerGroup.h"
#include "Support/CleanerLog.h"
#include "Support/DurationText.h"
#include "Support/EngineError.h"
#include "Support/ExecutablePath.h"
#include "Support/Localization.h"

#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <unordered_set>

namespace duruzivoza {
namespace {

CleanupItem memoryRow(std::string id, std::string_view group) {
    CleanupItem item;
    item.id = std::move(id);
    item.groupID = std::string(group);
    item.dimension = ResourceDimension::memory;
    item.evidence = EvidenceLevel::certain;
    return item;
}

std::string lowercasedCommand(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

std::string joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& argument : arguments) {
        if (!text.empty()) {
            text += ' ';
        }
        text += argument;
    }
    return text;
}

std::string portText(const std::vector<std::uint16_t>& ports) {
    std::string text;
    for (auto port : ports) {
        if (!text.empty()) {
            text += ", ";
        }
        text += std::to_string(port);
    }
    return text;
}

} // namespace

DevServerCleaner::DevServerCleaner(Readers readers)
    : makeReaders_([readers = std::move(readers)] { return readers; }) {}

DevServerCleaner::DevServerCleaner(ReaderMaker makeReaders) : makeReaders_(std::move(makeReaders)) {}

std::string DevServerCleaner::id() const { return std::string(ModuleIdentities::devServers.id); }

std::string DevServerCleaner::title() const { return L(ModuleIdentities::devServers.titleKey); }

ResourceDimension DevServerCleaner::dimension() const { return ModuleIdentities::devServers.dimension; }

std::vector<std::string> DevServerCleaner::plannedGroupIDs() const {
    return duruzivoza::plannedGroupIDs(ModuleIdentities::devServers);
}

Availability DevServerCleaner::probe(std::stop_token) const { return Availability::available(); }

std::optional<DevServerCleaner::Kind> DevServerCleaner::kind(std::string_view commandLine) {
    auto holdsAny = [&](const auto& signatures) {
        return std::any_of(signatures.begin(), signatures.end(), [&](std::string_view signature) {
            return commandLine.find(signature) != std::string_view::npos;
        });
    };
    if (holdsAny(headlessSignatures)) {
        return Kind::browser;
    }
    if (holdsAny(serverSignatures)) {
        return Kind::server;
    }
    return std::nullopt;
}

ScanResult DevServerCleaner::scan(std::stop_token stopToken, const ScanProgressHandler& progress) const {
    const Readers readers = makeReaders_ ? makeReaders_() : Readers{};
    if (!readers.readProcesses || !readers.listeningPorts || !readers.readLaunch || !readers.adopted ||
        !readers.belongsToUser || !readers.readPrivateMemory) {
        CleanerLog::memory().error("dev-servers scan without its process readers");
        return ScanResult({failureRow()}, {});
    }
    const PortReader& listeningPorts = readers.listeningPorts;
    const LaunchReader& readLaunch = readers.readLaunch;
    const auto& belongsToUser = readers.belongsToUser;
    const auto& readPrivateMemory = readers.readPrivateMemory;
    const std::int32_t ownPID = readers.ownPID.value_or(static_cast<std::int32_t>(::getpid()));

    std::vector<RunningProcess> processes;
    try {
        processes = readers.readProcesses();
    } catch (const EngineError& error) {
        CleanerLog::memory().error("process list failed: %{private}s", {error.description()});
        return ScanResult({failureRow()}, {});
    } catch (const std::exception& error) {
        CleanerLog::memory().error("process list failed: %{private}s", {error.what()});
        return ScanResult({failureRow()}, {});
    }
    // The rules read a process's name from its executable path only.
    for (auto& process : processes) {
        process.name = std::string(ExecutablePath::lastComponent(process.path));
    }

    const Date now = readers.now ? readers.now() : std::chrono::system_clock::now();
    AgentLeftoverFinder finder(processes, readLaunch, listeningPorts, now, ownPID, readers.adopted, belongsToUser,
                               readPrivateMemory);
    auto leftovers = finder.leftovers();
    std::unordered_set<std::int32_t> claimed;
    std::vector<CleanupItem> items;
    for (const auto& leftover : leftovers) {
        claimed.insert(leftover.pids.begin(), leftover.pids.end());
        items.push_back(row(leftover, now));
    }

    // Servers left alone follow the offered rows.
    std::vector<CleanupItem> spared;
    for (const auto& process : processes) {
        if (stopToken.stop_requested()) {
            break;
        }
        if (!process.canSignal || process.pid == ownPID || claimed.contains(process.pid)) {
            continue;
        }
        auto age = AgentLeftoverFinder::age(process, now);
        if (!age || !belongsToUser(process.pid)) {
            continue;
        }
        // The cheap tests of a forgotten server first: a young process or one
        // in a terminal is read further only to say why it was left alone.
        const bool forgotten = !process.hasTerminal && *age >= forgottenAge;
        auto launch = readLaunch(process.pid);
        if (DetachedTool::isModelContextServer(launch.arguments)) {
            continue;
        }
        auto found = kind(lowercasedCommand(joined(launch.arguments)));
        if (!found || (!forgotten && *found != Kind::server)) {
            continue;
        }
        auto ports = listeningPorts(process.pid);
        if (ports.empty()) {
            continue;
        }
        std::sort(ports.begin(), ports.end());
        if (!forgotten) {
            spared.push_back(sparedRow(process, ports, *age));
            continue;
        }
        if (progress) {
            progress(ScanProgress{process.name, static_cast<std::int64_t>(items.size())});
        }
        if (!process.footprintBytes && process.footprintBoundBytes) {
            RunningProcess shown = process;
            shown.footprintBytes = readPrivateMemory(shown);
            items.push_back(row(shown, ports, *age, *found));
            continue;
        }
        items.push_back(row(process, ports, *age, *found));
    }
    std::move(spared.begin(), spared.end(), std::back_inserter(items));
    return ScanResult(std::move(items), {});
}

CleanupItem DevServerCleaner::row(const RunningProcess& process, const std::vector<std::uint16_t>& ports, double age,
                                  Kind kind) const {
    auto item = memoryRow("server." + std::to_string(process.pid), ServerGroup::forgotten);
    const std::string ports_ = portText(ports);
    item.title = kind == Kind::server ? L("server.row.server.title", process.name, ports_)
                                      : L("server.row.browser.title", process.name);
    item.logicalBytes = process.footprintBytes.value_or(0);
    item.reclaimableBytes = process.footprintBytes;
    item.risk = RiskTier::off;
    item.method = RemovalMethod::signal(process.pid, process.startTime);
    item.reversibility = Reversibility::none;
    item.warning = L("server.row.warning");
    item.details = {
        {"port", L("server.detail.port"), ports_},
        {"age", L("server.detail.age"), DurationText::interval(age)},
        {"pid", L("server.detail.pid"), std::to_string(process.pid)},
    };
    return item;
}

CleanupItem DevServerCleaner::sparedRow(const RunningProcess& process, const std::vector<std::uint16_t>& ports,
                                        double age) {
    const std::string ports_ = portText(ports);
    // A server in a terminal is the user's to stop there; a young one may
    // still be in use.
    auto item =
        InformingRow{.id = "server.spared." + std::to_string(process.pid),
                     .groupID = std::string(ServerGroup::forgotten),
                     .title = L("server.row.server.title", process.name, ports_),
                     .reason = process.hasTerminal ? L("server.spared.terminal")
                                                   : L("server.spared.young", DurationText::interval(forgottenAge),
                                                       DurationText::interval(age)),
                     .dimension = ResourceDimension::memory,
                     .reversibility = Reversibility::full,
                     .showsReason = true}
            .item();
    item.details = {
        {"port", L("server.detail.port"), ports_},
        {"age", L("server.detail.age"), DurationText::interval(age)},
        {"pid", L("server.detail.pid"), std::to_string(process.pid)},
    };
    return item;
}

CleanupItem DevServerCleaner::row(const AgentLeftover& leftover, Date now) const {
    auto item = memoryRow("leftover." + std::to_string(leftover.root.pid), ServerGroup::agentLeftovers);
    item.title = title(leftover);
    item.logicalBytes = leftover.footprintBytes;
    item.reclaimableBytes = leftover.footprintBytes;
    item.risk = RiskTier::off;
    item.method = RemovalMethod::signal(leftover.root.pid, leftover.root.startTime);
    item.reversibility = Reversibility::none;
    item.warning = L("leftover.row.warning");
    item.details.push_back({"agent", L("leftover.detail.agent"),
                            leftover.agent ? leftover.agent->title() : L("leftover.agent.automation")});
    item.details.push_back({"reason", L("leftover.detail.reason"), sentence(leftover.reason)});
    item.details.push_back({"age", L("server.detail.age"),
                            DurationText::interval(AgentLeftoverFinder::age(leftover.root, now).value_or(0))});
    if (leftover.pids.size() >= 2) {
        item.details.push_back({"processes", L("leftover.detail.processes"), std::to_string(leftover.pids.size())});
    }
    item.details.push_back({"pid", L("server.detail.pid"), std::to_string(leftover.root.pid)});
    return item;
}

std::string DevServerCleaner::title(const AgentLeftover& leftover) {
    if (leftover.isBrowser) {
        return L("leftover.row.browser.title", leftover.root.name);
    }
    if (!leftover.commandSummary.empty()) {
        return L("leftover.row.process.title", leftover.root.name, leftover.commandSummary);
    }
    return L("leftover.row.bare.title", leftover.root.name);
}

std::string DevServerCleaner::sentence(AgentLeftover::Reason reason) {
    switch (reason) {
    case AgentLeftover::Reason::hungCapture:
        return L("leftover.reason.hung_capture");
    case AgentLeftover::Reason::ownerEnded:
        return L("leftover.reason.owner_ended");
    case AgentLeftover::Reason::driverEnded:
        return L("leftover.reason.driver_ended");
    case AgentLeftover::Reason::clientGone:
        break;
    }
    return L("leftover.reason.client_gone");
}

CleanupItem DevServerCleaner::failureRow() {
    return InformingRow{.id = "server.unreadable",
                        .groupID = std::string(ServerGroup::forgotten),
                        .title = L("server.unreadable.title"),
                        .reason = L("server.unreadable.reason"),
                        .dimension = ResourceDimension::memory,
                        .reversibility = Reversibility::full}
        .item();
}

} // namespace duruzivoza
