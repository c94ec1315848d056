#include "Modules/Memory/PrivilegedHelperError.h"

#include "Support/Localization.h"
#include "Support/SystemMessage.h"

namespace duruzivoza {

PrivilegedHelperError PrivilegedHelperError::connection(int errnoValue) {
    return PrivilegedHelperError(Connection{systemMessage(errnoValue), errnoValue});
}

std::string PrivilegedHelperError::description() const {
    if (auto* failed = std::get_if<Connection>(&value_)) {
        return L("memory.helper.connection", failed->text);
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
