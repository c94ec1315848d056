#pragma once

#include "Services/ContainerEngine/DockerAPI.h"
#include "Services/ContainerEngine/DockerEndpoint.h"
#include "Services/ContainerEngine/DockerEndpointResolver.h"
#include "Services/HostMemory/HostMemory.h"

#include <functional>
#include <memory>

namespace duruzivoza {

class UnixStreamSockets;

// What reaches a container engine: where its socket is, the client that
// talks to it and the host's total memory. `Live::dockerClientParts()` gives
// this machine's; the container-engine module takes `makeAPI` (it finds the
// engine over the home folder and environment it is given), the memory
// reading takes all three.
struct DockerClientParts {
    // Builds the engine client for an endpoint; callable from any thread.
    using MakeAPI = std::function<DockerAPI(const DockerEndpoint&)>;

    // The resolver of the engine's socket, made afresh for each reading (so a
    // changed DOCKER_HOST or context counts at the next one).
    std::function<DockerEndpointResolver()> resolver;
    MakeAPI makeAPI;
    // Empty: the host's memory is unknown, and an engine is never taken for a
    // native one.
    HostMemory::Reader hostMemory;

    // Clients without an API version over socket transports on the
    // endpoint's path, with the standard time-out, their socket calls made
    // through `sockets`. Throws std::invalid_argument when `sockets` is null.
    static MakeAPI socketClients(std::shared_ptr<const UnixStreamSockets> sockets);
};

} // namespace duruzivoza
