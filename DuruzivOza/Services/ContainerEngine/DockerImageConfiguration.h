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
    // The repository tags that name the image ("RepoTags"), without the
    // untagged placeholder, in the engine's order.
    std::vector<std::string> repoTags;
    // Built by BuildKit: the image's "Comment" is the one BuildKit's
    // Dockerfile front end writes. Such an image's layers are also held by
    // the build cache, in records the engine marks shared.
    bool isBuildKit = false;
    // The image's layers, bottom first ("RootFS"."Layers": their digests).
    std::vector<std::string> layers;

    // The comment BuildKit's Dockerfile front end gives the images it builds.
    static constexpr std::string_view buildKitComment = "buildkit.dockerfile.v0";

    // Throws DockerDecodingError when "Config" or "Volumes" is present but
    // neither an object nor null.
    static DockerImageConfiguration decode(std::string_view body);

    friend bool operator==(const DockerImageConfiguration&, const DockerImageConfiguration&) = default;
};

} // namespace duruzivoza
