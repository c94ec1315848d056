#include "Services/ContainerEngine/DockerResponse.h"

#include "Support/AsciiText.h"

namespace duruzivoza {

std::optional<std::string> DockerResponse::header(std::string_view name) const {
    auto found = headers.find(asciiLowered(name));
    if (found == headers.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace duruzivoza
