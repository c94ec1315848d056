#include "Services/ContainerEngine/DockerAPIError.h"

#include "Support/Localization.h"

namespace duruzivoza {

std::string DockerAPIError::description() const { return L("docker.error.not_json", path_, detail_); }

} // namespace duruzivoza
