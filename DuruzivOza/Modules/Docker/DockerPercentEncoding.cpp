/*
 * Encodes identifiers for use in a request path and checks finished paths against the same set of
 * kept characters. The check also admits the separators `/ ? & =` and complete percent escapes,
 * which `encoded` would itself escape in an identifier.
 */
#include "Modules/Docker/DockerPercentEncoding.h"

namespace duruzivoza::DockerPercentEncoding {
namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

} // namespace

bool isKept(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == ':';
}

std::string encoded(std::string_view identifier) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(identifier.size());
    for (char c : identifier) {
        if (isKept(c)) {
            result.push_back(c);
            continue;
        }
        // Plain char may be signed; without the cast a byte above 0x7F could give a negative
        // index. '/' is 0x2F and becomes "%2F".
        auto byte = static_cast<unsigned char>(c);
        result.push_back('%');
        result.push_back(digits[byte >> 4]);
        result.push_back(digits[byte & 0x0F]);
    }
    return result;
}

bool isSafeRequestPath(std::string_view path) {
    if (path.empty() || path.front() != '/') {
        return false;
    }
    for (std::size_t index = 0; index < path.size(); ++index) {
        char c = path[index];
        if (isKept(c) || c == '/' || c == '?' || c == '&' || c == '=') {
            continue;
        }
        // Both digits must lie inside the path, so one ending in "%2" is refused.
        if (c == '%' && index + 2 < path.size() && isHexDigit(path[index + 1]) && isHexDigit(path[index + 2])) {
            index += 2;
            continue;
        }
        return false;
    }
    return true;
}

} // namespace duruzivoza::DockerPercentEncoding
