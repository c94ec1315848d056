#include "Modules/Cache/CommandError.h"

#include "Support/Localization.h"
#include "Support/TextTrimming.h"
#include "Support/ValidUtf8.h"

#include <array>
#include <string_view>

namespace duruzivoza {
namespace {

std::string trimmed(std::string_view text) { return std::string(TextTrimming::trimmed(text)); }

} // namespace

const std::string& CommandError::executable() const {
    return std::visit([](const auto& value) -> const std::string& { return value.executable; }, value_);
}

std::string CommandError::description() const {
    if (const auto* launch = std::get_if<LaunchFailed>(&value_)) {
        return L("error.command.launch_failed", validUtf8(launch->executable), launch->underlying);
    }
    const auto& failure = std::get<Failed>(value_);
    std::string detail = trimmed(validUtf8(failure.standardError));
    if (detail.empty()) {
        return L("error.command.failed", validUtf8(failure.executable), failure.exitCode);
    }
    return L("error.command.failed_detail", validUtf8(failure.executable), failure.exitCode, detail);
}

const char* CommandError::what() const noexcept {
    return isLaunchFailure() ? "CommandError.launchFailed" : "CommandError.failed";
}

} // namespace duruzivoza
