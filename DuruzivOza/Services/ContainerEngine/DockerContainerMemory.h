#pragma once

#include <cstdint>
#include <string_view>

namespace duruzivoza {

// The memory one running container really uses: its usage without the
// inactive file cache, from the engine's one-shot statistics answer.
struct DockerContainerMemory {
    std::int64_t usedBytes = 0; // never below 0

    // "memory_stats" is required (an object); "usage" counts 0 when absent;
    // the inactive figure is "stats"."inactive_file" (cgroup v2, also written
    // by v1), else "stats"."total_inactive_file" (v1), else 0.
    // Throws DockerDecodingError.
    static DockerContainerMemory decode(std::string_view body);

    friend bool operator==(const DockerContainerMemory&, const DockerContainerMemory&) = default;
};

} // namespace duruzivoza
