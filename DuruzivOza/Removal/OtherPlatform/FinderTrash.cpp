#include "Removal/OtherPlatform/FinderTrash.h"

#include "Support/AsciiText.h"
#include "Support/TextTrimming.h"
#include "Support/ValidUtf8.h"

#include <array>
#include <limits>
#include <stdexcept>

namespace duruzivoza {
namespace {

std::string trimmed(std::string_view text) { return std::string(TextTrimming::trimmed(text)); }

} // namespace

FinderTrash::FinderTrash(std::shared_ptr<const CommandRunning> commands) : commands_(std::move(commands)) {
    if (!commands_) {
        throw std::invalid_argument("FinderTrash needs a command runner");
    }
}

std::vector<std::string> FinderTrash::arguments(const std::filesystem::path& url) {
    std::vector<std::string> arguments;
    arguments.reserve(scriptLines.size() * 2 + 1);
    for (auto line : scriptLines) {
        arguments.emplace_back("-e");
        arguments.emplace_back(line);
    }
    arguments.push_back(url.native());
    return arguments;
}

std::optional<std::filesystem::path> FinderTrash::move(const std::filesystem::path& url) const {
    CommandOutput output = commands_->run(osascript, arguments(url));
    if (output.exitCode != 0) {
        throw error(output.standardError);
    }
    std::string location = trimmed(validUtf8(output.standardOutput));
    if (location.empty()) {
        return std::nullopt;
    }
    return std::filesystem::path(location);
}

TrashRoute FinderTrash::route() const {
    return TrashRoute::through([finder = *this](const std::filesystem::path& path) { return finder.move(path); });
}

FinderTrashError FinderTrash::error(std::string_view standardError) {
    std::string message = trimmed(standardError);
    auto number = code(message);
    if (number == -128) {
        return FinderTrashError::cancelled();
    }
    if (number == -1743) {
        return FinderTrashError::notAllowed();
    }
    return FinderTrashError::failed(std::move(message));
}

std::optional<std::int64_t> FinderTrash::code(std::string_view message) {
    if (!message.ends_with(')')) {
        return std::nullopt;
    }
    std::string_view body = message.substr(0, message.size() - 1);
    auto open = body.rfind('(');
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view digits = body.substr(open + 1);
    if (digits.empty()) {
        return std::nullopt;
    }
    bool negative = false;
    if (digits.front() == '-' || digits.front() == '+') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    // Accumulated as a negative number so the smallest value fits too.
    std::int64_t value = 0;
    for (char digit : digits) {
        if (!isAsciiDigit(digit)) {
            return std::nullopt;
        }
        int d = digit - '0';
        if (value < (std::numeric_limits<std::int64_t>::min() + d) / 10) {
            return std::nullopt;
        }
        value = value * 10 - d;
    }
    if (!negative) {
        if (value == std::numeric_limits<std::int64_t>::min()) {
            return std::nullopt;
        }
        value = -value;
    }
    return value;
}

} // namespace duruzivoza
