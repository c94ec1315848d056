#include "Modules/Cache/CommandError.h"

#include "Support/Localization.h"
#include "Support/ValidUtf8.h"

#include <array>
#include <string_view>

namespace duruzivoza {
namespace {

// White space and line breaks, ASCII and Unicode alike, as UTF-8.
constexpr std::array<std::string_view, 25> whiteSpace{
    " ",            "\t",           "\n",           "\r",           "\v",
    "\f",           "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80",
    "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

std::size_t whiteSpacePrefix(std::string_view text) {
    for (auto space : whiteSpace) {
        if (text.starts_with(space)) {
            return space.size();
        }
    }
    return 0;
}

std::size_t whiteSpaceSuffix(std::string_view text) {
    for (auto space : whiteSpace) {
        if (text.ends_with(space)) {
            return space.size();
        }
    }
    return 0;
}

std::string trimmed(std::string_view text) {
    while (std::size_t length = whiteSpacePrefix(text)) {
        text.remove_prefix(length);
    }
    while (std::size_t length = whiteSpaceSuffix(text)) {
        text.remove_suffix(length);
    }
    return std::string(text);
}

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
