#include "Modules/Docker/DockerClientParts.h"

#include "Platform/UnixStreamSockets.h"
#include "Services/ContainerEngine/DockerSocketTransport.h"

#include <stdexcept>

namespace duruzivoza {

DockerClientParts::MakeAPI DockerClientParts::socketClients(std::shared_ptr<const UnixStreamSockets> sockets) {
    if (!sockets) {
        throw std::invalid_argument("a socket transport needs its socket calls");
    }
    return [sockets = std::move(sockets)](const DockerEndpoint& endpoint) {
        return DockerAPI(std::make_shared<DockerSocketTransport>(endpoint.socketPath,
                                                                 DockerSocketTransport::standardTimeout, sockets));
    };
}

} // namespace duruzivoza
