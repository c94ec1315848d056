#include "Support/PathIdentity.h"

#include <unicode/uniset.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace duruzivoza::PathIdentity {
namespace {

std::string standardized(const std::filesystem::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code error;
    auto result = std::filesystem::weakly_canonical(path, error);
    if (error || result.empty()) {
        return path;
    }
    return result;
}

std::filesystem::path withoutTrailingSeparators(const std::filesystem::path& path) {
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

const icu::UnicodeSet& alphanumerics() {
    static const icu::UnicodeSet set = [] {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeSet letters(UNICODE_STRING_SIMPLE("[[:L:][:M:][:N:]]"), status);
        letters.freeze();
        return letters;
    }();
    return set;
}

} // namespace

std::string canonical(const std::filesystem::path& path) {
    if (path.empty()) {
        return {};
    }
    return standardized(resolved(path));
}

std::string location(const std::filesystem::path& path) {
    if (path.empty()) {
        return {};
    }
    auto trimmed = withoutTrailingSeparators(path);
    if (!trimmed.has_filename() || trimmed == trimmed.root_path()) {
        return standardized(trimmed);
    }
    auto parent = trimmed.parent_path();
    if (parent.empty()) {
        return standardized(trimmed);
    }
    return standardized(resolved(parent) / trimmed.filename());
}

std::string slug(std::string_view text) {
    const auto& letters = alphanumerics();
    std::string result;
    result.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        std::int32_t start = offset;
        UChar32 scalar = 0;
        U8_NEXT(bytes, offset, length, scalar);
        if (scalar == '-' || scalar == '_' || (scalar >= 0 && letters.contains(scalar))) {
            result.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
        } else {
            result.push_back('-');
        }
    }
    auto first = result.find_first_not_of('-');
    if (first == std::string::npos) {
        return {};
    }
    auto last = result.find_last_not_of('-');
    return result.substr(first, last - first + 1);
}

} // namespace duruzivoza::PathIdentity
