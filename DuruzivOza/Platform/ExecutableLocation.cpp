#include "Platform/ExecutableLocation.h"

#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza::ExecutableLocation {

std::filesystem::path placeOf(std::string linkText) {
    // Replaced on disk while running (a package upgrade): the kernel marks
    // the link, and the program's place now holds the new one.
    constexpr std::string_view deletedMark = " (deleted)";
    if (linkText.size() > deletedMark.size() && linkText.ends_with(deletedMark)) {
        linkText.resize(linkText.size() - deletedMark.size());
    }
    return std::filesystem::path(std::move(linkText));
}

std::optional<std::filesystem::path> executable() {
    std::vector<char> buffer(4096);
    for (int attempt = 0; attempt < 4; ++attempt) {
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return std::nullopt;
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            auto path = placeOf(std::string(buffer.data(), static_cast<std::size_t>(length)));
            if (!path.is_absolute()) {
                return std::nullopt;
            }
            return path;
        }
        buffer.resize(buffer.size() * 4);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> folder() {
    auto file = executable();
    if (!file) {
        return std::nullopt;
    }
    return file->parent_path();
}

} // namespace duruzivoza::ExecutableLocation
