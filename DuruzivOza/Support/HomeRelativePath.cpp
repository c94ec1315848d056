/*
 * Shortens paths purely by comparing text, with trailing separators stripped from both sides
 * first, so symbolic links and ".." are not resolved.
 */
#include "Support/HomeRelativePath.h"

namespace duruzivoza::HomeRelativePath {
namespace {

// The path text as a file URL gives it: without a trailing separator.
std::string pathText(const std::filesystem::path& path) {
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

} // namespace

std::string abbreviated(const std::filesystem::path& path, const std::filesystem::path& home) {
    std::string p = pathText(path);
    std::string h = pathText(home);
    // The separator after the prefix must be there, or "/home/anna" would be shortened for the
    // home "/home/ann". The strict size test leaves the home itself alone and keeps the read of
    // p[h.size()] inside the text.
    if (!h.empty() && p.size() > h.size() && p.compare(0, h.size(), h) == 0 && p[h.size()] == '/') {
        return "~" + p.substr(h.size());
    }
    return p;
}

std::string abbreviatedWithHome(const std::filesystem::path& path, const std::filesystem::path& home) {
    const std::string h = pathText(home);
    if (!h.empty() && pathText(path) == h) {
        return "~";
    }
    return abbreviated(path, home);
}

std::string isolated(std::string_view text) {
    std::string result = "\u2068";
    result.append(text);
    result.append("\u2069");
    return result;
}

std::string display(const std::filesystem::path& path, const std::filesystem::path& home) {
    return isolated(abbreviated(path, home));
}

} // namespace duruzivoza::HomeRelativePath
