#include "Platform/ProcessEnvironment.h"

#include <unistd.h>

#include <string_view>

extern char** environ;

namespace duruzivoza::ProcessEnvironment {

std::map<std::string, std::string> current() {
    std::map<std::string, std::string> result;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        result.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return result;
}

} // namespace duruzivoza::ProcessEnvironment
