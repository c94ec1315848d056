#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The part of an image's configuration the cleaner needs.
struct DockerImageConfiguration {
    // The destinations the image declares as volumes ("Config"."Volumes"
    // member names), sorted ascending.
    std::vector<std::string> declaredVolumeDestinations;

    // Throws DockerDecodingError when "Config" or "Volumes" is present but
    // neither an object nor null.
    static DockerImageConfiguration decode(std::string_view body);

    friend bool operator==(const DockerImageConfiguration&, const DockerImageConfiguration&) = default;
};

} // namespace duruzivoza
