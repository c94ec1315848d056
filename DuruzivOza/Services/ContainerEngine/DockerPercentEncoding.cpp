#include "Services/ContainerEngine/DockerPercentEncoding.h"

#include "Support/AsciiText.h"
#include "Support/PercentEncoding.h"

namespace duruzivoza::DockerPercentEncoding {
bool isKept(char c) { return isUnreservedByte(static_cast<unsigned char>(c)) || c == ':'; }

std::string encoded(std::string_view identifier) { return percentEncoded(identifier, ":"); }

std::string decoded(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '%' && index + 2 < text.size() && hexDigitValue(text[index + 1]) >= 0 &&
            hexDigitValue(text[index + 2]) >= 0) {
            result += static_cast<char>(hexDigitValue(text[index + 1]) * 16 + hexDigitValue(text[index + 2]));
            index += 2;
        } else {
            result += text[index];
        }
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
        if (c == '%' && index + 2 < path.size() && isAsciiHexDigit(path[index + 1]) &&
            isAsciiHexDigit(path[index + 2])) {
            index += 2;
            continue;
        }
        return false;
    }
    return true;
}

} // namespace duruzivoza::DockerPercentEncoding
