#include "Services/ContainerEngine/DockerContainerMemory.h"

#include "Services/ContainerEngine/DockerDecodingError.h"
#include "Services/ContainerEngine/DockerJSON.h"

namespace duruzivoza {

DockerContainerMemory DockerContainerMemory::decode(std::string_view body) {
    auto document = DockerJSON::parse(body);
    DockerJSON::requireObject(document, "the document");
    auto memoryStats = document.find("memory_stats");
    if (memoryStats == document.end()) {
        throw DockerDecodingError("memory_stats: the required member is missing");
    }
    DockerJSON::Members memory(*memoryStats, "memory_stats");
    std::int64_t usage = memory.integer("usage").value_or(0);
    std::int64_t inactive = 0;
    if (const auto* stats = memory.object("stats")) {
        DockerJSON::Members figures(*stats, memory.where("stats"));
        auto inactiveFile = figures.integer("inactive_file");
        inactive = inactiveFile ? *inactiveFile : figures.integer("total_inactive_file").value_or(0);
    }
    // Computed so that extreme values cannot overflow.
    if (inactive >= usage) {
        return DockerContainerMemory{0};
    }
    if (inactive < 0 && usage > INT64_MAX + inactive) {
        return DockerContainerMemory{INT64_MAX};
    }
    return DockerContainerMemory{usage - inactive};
}

} // namespace duruzivoza
