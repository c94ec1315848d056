#include "Services/ContainerEngine/DockerEndpointError.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::string DockerEndpointError::description() const { return L("docker.error.unsupported_host", host_); }

} // namespace duruzivoza
