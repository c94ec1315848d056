#pragma once

#include "Modules/Docker/DockerMemory.h"
#include "Modules/Memory/MemoryHolder.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace deruzev {

// A shortage notice of the background watch, ready to show.
struct MachineNotice {
    enum class Kind { memory, disk };

    Kind kind = Kind::memory;
    std::string title;
    std::string body;
    // An application the user may restart from the notice; none offers no restart.
    std::optional<std::string> restartBundlePath;

    friend bool operator==(const MachineNotice&, const MachineNotice&) = default;
};

// "memory" or "disk": the key of the kind's last notice date.
constexpr std::string_view rawValue(MachineNotice::Kind kind) {
    return kind == MachineNotice::Kind::memory ? "memory" : "disk";
}
constexpr std::array<MachineNotice::Kind, 2> allNoticeKinds{MachineNotice::Kind::memory, MachineNotice::Kind::disk};

namespace MachineNotices {

// The tag of a holder the desktop session stands on ("Desktop session", or
// "Started this program" for one this program was started from), as the
// memory tab shows it; nothing for an ordinary program.
std::optional<std::string> sessionTag(const duruzivoza::MemoryHolder& holder);
// What ending such a holder costs, as the memory tab asks before ending it;
// nothing for an ordinary program.
std::optional<std::string> sessionConsequence(const duruzivoza::MemoryHolder& holder);

// The memory notice's body: what holds the most memory, with the container
// engine's figures or how long an application has been open when known. A
// holder the desktop session stands on carries its tag in front and what
// ending it costs after.
std::string memoryBody(const std::optional<duruzivoza::MemoryHolder>& heaviest,
                       const std::optional<duruzivoza::DockerMemory>& docker,
                       std::chrono::system_clock::time_point now);

// The same with the holder's container-engine identity already read (reading
// it opens a file).
std::string memoryBody(const std::optional<duruzivoza::MemoryHolder>& heaviest, bool heaviestIsDocker,
                       const std::optional<duruzivoza::DockerMemory>& docker,
                       std::chrono::system_clock::time_point now);

} // namespace MachineNotices

} // namespace deruzev
