#include "Store/Text/RelativeAge.h"
#include "Store/Watch/MachineNotice.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

namespace deruzev::MachineNotices {

using duruzivoza::L;

std::string memoryBody(const std::optional<duruzivoza::MemoryHolder>& heaviest,
                       const std::optional<duruzivoza::DockerMemory>& docker,
                       std::chrono::system_clock::time_point now) {
    return memoryBody(heaviest, heaviest && heaviest->isDocker(), docker, now);
}

std::optional<std::string> sessionTag(const duruzivoza::MemoryHolder& holder) {
    if (!holder.sessionRole) {
        return std::nullopt;
    }
    return L(*holder.sessionRole == duruzivoza::DesktopSession::Role::ancestor ? "memory.holder.ancestor"
                                                                               : "memory.holder.session");
}

std::optional<std::string> sessionConsequence(const duruzivoza::MemoryHolder& holder) {
    if (!holder.sessionRole) {
        return std::nullopt;
    }
    using Role = duruzivoza::DesktopSession::Role;
    switch (*holder.sessionRole) {
    case Role::display:
        return L("memory.session.display", holder.name);
    case Role::windowManager:
        return L("memory.session.window_manager", holder.name);
    case Role::panel:
        return L("memory.session.panel", holder.name);
    case Role::sessionManager:
        return L("memory.session.session_manager", holder.name);
    case Role::ancestor:
        return L("memory.session.ancestor", holder.name);
    }
    return std::nullopt;
}

namespace {

std::string plainMemoryBody(const std::optional<duruzivoza::MemoryHolder>& heaviest, bool heaviestIsDocker,
                            const std::optional<duruzivoza::DockerMemory>& docker,
                            std::chrono::system_clock::time_point now) {
    if (!heaviest) {
        return L("notice.memory.look");
    }
    const auto footprint = duruzivoza::ByteCountText::file(heaviest->footprintBytes());
    if (heaviestIsDocker && docker) {
        return L("notice.memory.docker", footprint, duruzivoza::ByteCountText::file(docker->containersUsedBytes));
    }
    if (heaviest->bundlePath && heaviest->canEnd() && !heaviestIsDocker) {
        if (const auto opened = heaviest->openedAt()) {
            return L("notice.memory.app", heaviest->name, footprint, RelativeAge::text(*opened, now));
        }
    }
    return L("notice.memory.program", heaviest->name, footprint);
}

} // namespace

std::string memoryBody(const std::optional<duruzivoza::MemoryHolder>& heaviest, bool heaviestIsDocker,
                       const std::optional<duruzivoza::DockerMemory>& docker,
                       std::chrono::system_clock::time_point now) {
    auto body = plainMemoryBody(heaviest, heaviestIsDocker, docker, now);
    if (!heaviest) {
        return body;
    }
    if (auto tag = sessionTag(*heaviest)) {
        body = *tag + " \u00B7 " + body;
    }
    if (auto consequence = sessionConsequence(*heaviest)) {
        body += "\n" + *consequence;
    }
    return body;
}

} // namespace deruzev::MachineNotices
