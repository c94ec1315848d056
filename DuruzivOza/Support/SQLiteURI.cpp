#include "Support/SQLiteURI.h"

namespace duruzivoza::SQLiteURI {
namespace {

bool isKept(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

} // namespace

std::string percentEncodedPath(std::string_view path) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(path.size());
    for (char c : path) {
        if (isKept(c)) {
            result.push_back(c);
            continue;
        }
        auto byte = static_cast<unsigned char>(c);
        result.push_back('%');
        result.push_back(digits[byte >> 4]);
        result.push_back(digits[byte & 0x0F]);
    }
    return result;
}

std::string immutable(const std::filesystem::path& file) {
    const std::string& path = file.native();
    std::string uri = path.starts_with('/') ? "file://" : "file:";
    uri += percentEncodedPath(path);
    uri += "?immutable=1";
    return uri;
}

} // namespace duruzivoza::SQLiteURI
