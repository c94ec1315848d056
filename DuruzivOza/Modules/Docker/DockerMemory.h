#pragma once

#include "Modules/Docker/DockerClientParts.h"
#include "Modules/Docker/DockerMemoryAdvice.h"
#include "Services/ContainerEngine/DockerAPI.h"
#include "Services/ContainerEngine/DockerEndpointResolver.h"
#include "Services/HostMemory/HostMemory.h"

#include <cstdint>
#include <future>
#include <optional>
#include <vector>

namespace duruzivoza {

// One reading of the container engine's memory: what its machine was given,
// what the running containers really use, and how many run.
struct DockerMemory {
    std::int64_t allocatedBytes = 0;      // the engine's "MemTotal"
    std::int64_t containersUsedBytes = 0; // sum over the containers whose statistics could be read
    std::int64_t runningContainers = 0;   // every running container, read or not
    // The engine runs on this host itself, not in a virtual machine: its total
    // memory is the host's. Its limit cannot be lowered then.
    bool runsNatively = false;

    // allocatedBytes in units of 2^30, rounded up.
    std::int64_t configuredGigabytes() const;

    // Zero, one or two pieces of advice, a restart always first. `heldBytes`
    // is what the engine's machine holds on the host, when known.
    std::vector<DockerMemoryAdvice> advice(std::optional<std::int64_t> heldBytes) const;

    using MakeAPI = DockerClientParts::MakeAPI;

    // Resolves, pings, then reads the information answer, the running
    // containers and each one's statistics, one exchange after the other on
    // the calling thread. A container whose statistics fail is skipped with a
    // log line. Throws the first error of the resolver, the ping, the
    // information answer or the container list.
    static DockerMemory read(const DockerEndpointResolver& resolver, const MakeAPI& makeAPI,
                             const HostMemory::Reader& hostMemory);

    // `read` on its own background thread over the engine found by a
    // resolver made there; the future gives the reading or rethrows its
    // error (std::invalid_argument when the parts lack the resolver or the
    // client maker). Everything the thread uses is owned by it, and the
    // future waits for it when dropped.
    static std::future<DockerMemory> readInBackground(DockerClientParts parts);

    // Whether an engine that reports `engineBytes` of memory runs natively on
    // a host of `hostBytes` (the two agree within 1 %).
    static bool isNativeEngine(std::int64_t engineBytes, std::optional<std::int64_t> hostBytes);

    friend bool operator==(const DockerMemory&, const DockerMemory&) = default;
};

} // namespace duruzivoza
