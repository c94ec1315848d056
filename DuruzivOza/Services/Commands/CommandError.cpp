#include "Services/Commands/CommandError.h"

#include "Support/Localization.h"
#include "Support/TextTrimming.h"
#include "Support/ValidUtf8.h"

#include <array>
#include <string_view>

namespace duruzivoza {
namespace {

std::string trimmed(std::string_view text) { return std::string(TextTrimming::trimmed(text)); }

} // namespace

std::string CommandError::description() const {
    if (kind_ == Kind::launchFailed) {
        return L("error.command.launch_failed", validUtf8(executable_), underlying_);
    }
    std::string detail = trimmed(validUtf8(standardError_));
    if (detail.empty()) {
        return L("error.command.failed", validUtf8(executable_), exitCode_);
    }
    return L("error.command.failed_detail", validUtf8(executable_), exitCode_, detail);
}

const char* CommandError::what() const noexcept {
    return isLaunchFailure() ? "CommandError.launchFailed" : "CommandError.failed";
}

} // namespace duruzivoza
