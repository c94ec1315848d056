#include "Platform/PidNamespace.h"

#include "Platform/RegularFile.h"

#include <string>
#include <string_view>

namespace duruzivoza::PidNamespace {

std::optional<bool> isNamespaceInit(const std::filesystem::path& procRoot, std::int32_t pid) {
    auto status =
        RegularFile::read(procRoot / std::to_string(pid) / "status",
                          {.maxBytes = 64 * 1024, .oversize = RegularFile::Oversize::truncate, .followsLink = false});
    if (!status) {
        return std::nullopt;
    }
    constexpr std::string_view label = "NSpid:";
    std::string_view text = *status;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.starts_with(label)) {
            continue;
        }
        line.remove_prefix(label.size());
        auto last = line.find_last_not_of(" \t");
        if (last == std::string_view::npos) {
            return std::nullopt;
        }
        line = line.substr(0, last + 1);
        auto space = line.find_last_of(" \t");
        return line.substr(space == std::string_view::npos ? 0 : space + 1) == "1";
    }
    return std::nullopt;
}

} // namespace duruzivoza::PidNamespace
