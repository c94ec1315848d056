#include "Measurement/PathSpellings.h"

#include <system_error>

namespace duruzivoza {

namespace PathText {

std::string standardized(const std::filesystem::path& path) {
    if (path.empty()) {
        return {};
    }
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::string resolved(const std::filesystem::path& path) {
    if (path.empty()) {
        return {};
    }
    std::error_code error;
    auto resolvedPath = std::filesystem::weakly_canonical(path, error);
    if (error || resolvedPath.empty()) {
        return standardized(path);
    }
    return standardized(resolvedPath);
}

bool liesIn(std::string_view path, std::string_view folder) {
    if (folder.empty() || path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) {
        return false;
    }
    if (path.size() == folder.size()) {
        return true;
    }
    // The root folder "/" holds every absolute path.
    return folder.back() == '/' || path[folder.size()] == '/';
}

} // namespace PathText

PathSpellings PathSpellings::of(const std::filesystem::path& path) {
    return PathSpellings{PathText::standardized(path), PathText::resolved(path)};
}

} // namespace duruzivoza
