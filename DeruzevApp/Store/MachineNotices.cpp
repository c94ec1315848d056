#include "Store/MachineNotice.h"
#include "Store/RelativeAge.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

namespace deruzev::MachineNotices {

using duruzivoza::L;

std::string memoryBody(const std::optional<duruzivoza::MemoryHolder>& heaviest,
                       const std::optional<duruzivoza::DockerMemory>& docker,
                       std::chrono::system_clock::time_point now) {
    return memoryBody(heaviest, heaviest && heaviest->isDocker(), docker, now);
}

std::string memoryBody(const std::optional<duruzivoza::MemoryHolder>& heaviest, bool heaviestIsDocker,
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

} // namespace deruzev::MachineNotices
