#pragma once

#include <stdexcept>
#include <string>

namespace duruzivoza {

// An engine answer that is not the JSON shape it should be. The engine client
// turns it into DockerAPIError::notJSON for the request path; the text says
// where and what went wrong (not localized, like the JSON reader's own words).
class DockerDecodingError : public std::runtime_error {
public:
    explicit DockerDecodingError(const std::string& detail) : std::runtime_error(detail) {}
    std::string detail() const { return what(); }
};

} // namespace duruzivoza
