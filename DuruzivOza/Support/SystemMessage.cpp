#include "Support/SystemMessage.h"

#include <string.h>

#include <array>

namespace duruzivoza {
namespace {

// strerror_r comes in two shapes: the GNU one returns the message (which may
// be a static text instead of the buffer), the POSIX one fills the buffer.
[[maybe_unused]] const char* messageFrom(const char* result, const char*) { return result; }
[[maybe_unused]] const char* messageFrom(int result, const char* buffer) { return result == 0 ? buffer : ""; }

} // namespace

std::string systemMessage(int errnoValue) {
    std::array<char, 256> buffer{};
    const char* message = messageFrom(::strerror_r(errnoValue, buffer.data(), buffer.size()), buffer.data());
    std::string text = message == nullptr ? std::string() : std::string(message);
    if (text.empty()) {
        return std::to_string(errnoValue);
    }
    return text;
}

} // namespace duruzivoza
