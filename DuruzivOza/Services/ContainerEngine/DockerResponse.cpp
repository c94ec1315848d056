#include "Services/ContainerEngine/DockerResponse.h"

#include <algorithm>

namespace duruzivoza {

std::optional<std::string> DockerResponse::header(std::string_view name) const {
    std::string key(name);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    auto found = headers.find(key);
    if (found == headers.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace duruzivoza
