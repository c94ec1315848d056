#include "Modules/Cache/OtherPlatform/MediaLibraryCaches.h"

#include <array>

namespace duruzivoza::MediaLibraryCaches {
namespace {

constexpr std::array<std::string_view, 5> gatedNames{"com.apple.Music", "com.apple.TV", "com.apple.iTunes",
                                                     "com.apple.iTunesCloud", "com.apple.itunescloudd"};
constexpr std::array<std::string_view, 2> gatedPrefixes{"com.apple.AMP", "com.apple.amp."};

} // namespace

bool isGated(std::string_view childName) {
    for (auto name : gatedNames) {
        if (childName == name ||
            (childName.size() > name.size() && childName.starts_with(name) && childName[name.size()] == '.')) {
            return true;
        }
    }
    for (auto prefix : gatedPrefixes) {
        if (childName.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

bool isGatedPath(std::string_view path) {
    // Cheap refusal first: the test runs for every entry of every walk.
    if (path.find("Caches") == std::string_view::npos) {
        return false;
    }
    // Walk the non-empty components, remembering the two before the current one.
    std::string_view beforePrevious;
    std::string_view previous;
    std::size_t position = 0;
    while (position < path.size()) {
        auto end = path.find('/', position);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        auto component = path.substr(position, end - position);
        position = end + 1;
        if (component.empty()) {
            continue;
        }
        if (beforePrevious == "Library" && previous == "Caches" && isGated(component)) {
            return true;
        }
        beforePrevious = previous;
        previous = component;
    }
    return false;
}

bool contains(PathSpellingsView spellings) {
    return isGatedPath(spellings.standardized) || isGatedPath(spellings.resolved);
}

bool contains(const std::filesystem::path& url) {
    auto standardized = PathText::standardized(url);
    if (isGatedPath(standardized)) {
        return true;
    }
    return isGatedPath(PathText::resolved(url));
}

} // namespace duruzivoza::MediaLibraryCaches
