#include "Modules/Memory/PrivilegedHelperError.h"

#include "Support/Localization.h"
#include "Support/SystemMessage.h"

#include <cerrno>

namespace duruzivoza {

PrivilegedHelperError PrivilegedHelperError::connection(int errnoValue) {
    return PrivilegedHelperError(Connection{systemMessage(errnoValue), errnoValue});
}

std::string PrivilegedHelperError::description() const {
    if (auto* failed = std::get_if<Connection>(&value_)) {
        switch (failed->errnoValue) {
        case ENOENT:
        case ECONNREFUSED:
            // No socket, or no one listening on it.
            return L("memory.helper.not_running");
        case ETIMEDOUT:
        case ECONNRESET:
        case EPIPE:
            // Connected, but the helper gave no answer in time or closed without one.
            return L("memory.helper.no_answer", failed->text);
        default:
            return L("memory.helper.connection", failed->text);
        }
    }
    if (std::holds_alternative<UnsignedApp>(value_)) {
        return L("memory.helper.unsigned");
    }
    return L("memory.helper.no_reply");
}

const char* PrivilegedHelperError::what() const noexcept {
    if (std::holds_alternative<Connection>(value_)) {
        return "privileged helper connection failed";
    }
    if (std::holds_alternative<UnsignedApp>(value_)) {
        return "application installation not trusted";
    }
    return "privileged helper gave no reply";
}

} // namespace duruzivoza
