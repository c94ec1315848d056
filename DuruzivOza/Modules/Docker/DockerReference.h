#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace duruzivoza {

// An image name taken apart into registry host, repository and tag. No
// default registry or tag is filled in, and a digest reference is split at
// its last colon like any other name.
struct DockerReference {
    // The engine's name of an image without a repository tag.
    static constexpr std::string_view untagged = "<none>:<none>";

    // The name exactly as given.
    std::string text{};
    // Present when the first path component names a registry (it holds "."
    // or ":", or is "localhost").
    std::optional<std::string> registryHost{};
    std::string repository{};
    // The text after the last colon, when no "/" follows it.
    std::optional<std::string> tag{};

    // Never fails.
    static DockerReference parse(std::string_view text);

    bool isUntagged() const { return text == untagged || repository == "<none>"; }
    bool namesARegistry() const { return registryHost.has_value(); }
    // The last non-empty component of the repository ("library/cache" gives
    // "cache"); the whole repository when it has none.
    std::string shortName() const;

    friend bool operator==(const DockerReference&, const DockerReference&) = default;
};

} // namespace duruzivoza
