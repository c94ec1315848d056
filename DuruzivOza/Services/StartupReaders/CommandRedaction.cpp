#include "Services/StartupReaders/CommandRedaction.h"

#include "Support/Localization.h"

namespace duruzivoza::CommandRedaction {

const std::set<std::string, std::less<>>& secretFlags() {
    static const std::set<std::string, std::less<>> flags{"--token",
                                                          "--password",
                                                          "--passwd",
                                                          "--pass",
                                                          "--secret",
                                                          "--api-key",
                                                          "--apikey",
                                                          "--auth",
                                                          "--auth-token",
                                                          "--access-token",
                                                          "--refresh-token",
                                                          "--client-secret",
                                                          "--key",
                                                          "--private-key",
                                                          "--credential",
                                                          "--credentials",
                                                          "-p",
                                                          "-P"};
    return flags;
}

std::vector<std::string> redacted(const std::vector<std::string>& arguments, const std::string& placeholder) {
    std::vector<std::string> result;
    result.reserve(arguments.size());
    bool nextIsSecret = false;
    for (const auto& argument : arguments) {
        if (nextIsSecret) {
            result.push_back(placeholder);
            nextIsSecret = false;
            continue;
        }
        auto equals = argument.find('=');
        if (argument.starts_with('-') && equals != std::string::npos &&
            secretFlags().contains(std::string_view(argument).substr(0, equals))) {
            result.push_back(argument.substr(0, equals + 1) + placeholder);
            continue;
        }
        result.push_back(argument);
        nextIsSecret = secretFlags().contains(argument);
    }
    return result;
}

std::string display(const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& word : redacted(arguments, L("startup.runs.redacted"))) {
        if (!text.empty()) {
            text += ' ';
        }
        text += word;
    }
    return text;
}

} // namespace duruzivoza::CommandRedaction
