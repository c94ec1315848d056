#pragma once

#include <string_view>

namespace duruzivoza::DockerGroup {

// The group ids of the container module's rows. The first four are the
// module's planned groups; the disk image and the notes are shown beside them.
inline constexpr std::string_view images = "docker.group.images";
inline constexpr std::string_view containers = "docker.group.containers";
inline constexpr std::string_view volumes = "docker.group.volumes";
inline constexpr std::string_view buildCache = "docker.group.build-cache";
inline constexpr std::string_view diskImage = "docker.group.disk-image";
inline constexpr std::string_view notes = "docker.group.notes";

} // namespace duruzivoza::DockerGroup
