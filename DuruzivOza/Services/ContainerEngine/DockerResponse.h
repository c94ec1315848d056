#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace duruzivoza {

// One answer of the engine after transfer decoding.
struct DockerResponse {
    std::int64_t status = 0;
    // Lower-cased field names; values trimmed, their case kept.
    std::map<std::string, std::string> headers;
    // The body bytes.
    std::string body;

    bool isSuccessful() const { return status >= 200 && status <= 299; }

    // The value stored under the lower-cased name, if any.
    std::optional<std::string> header(std::string_view name) const;

    friend bool operator==(const DockerResponse&, const DockerResponse&) = default;
};

} // namespace duruzivoza
