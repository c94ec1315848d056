#include "Services/HostMemory/HostMemory.h"

#include "Platform/RegularFile.h"
#include "Support/Meminfo.h"

namespace duruzivoza::HostMemory {

std::optional<std::int64_t> totalBytes(std::string_view meminfo) { return Meminfo::bytes(meminfo, "MemTotal"); }

std::optional<std::int64_t> readTotalBytes(const std::filesystem::path& file) {
    // The figure is on the first line; a few kilobytes hold the whole file.
    auto contents = RegularFile::read(file, {.maxBytes = 1024 * 1024, .oversize = RegularFile::Oversize::truncate});
    if (!contents) {
        return std::nullopt;
    }
    return totalBytes(*contents);
}

Reader live() {
    return [] { return readTotalBytes(); };
}

} // namespace duruzivoza::HostMemory
