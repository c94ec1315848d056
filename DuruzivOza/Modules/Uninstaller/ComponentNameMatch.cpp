#include "Modules/Uninstaller/ComponentNameMatch.h"

#include "Services/LinuxApplications/NameToken.h"

#include <algorithm>
#include <string>
#include <vector>

namespace duruzivoza::ComponentNameMatch {

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '-' || c == '_' || c == '+' || c == '.'; }

} // namespace

bool belongsTo(std::string_view name, const LinuxApplication& application) {
    if (name.empty()) {
        return false;
    }
    if (application.claims(name)) {
        return true;
    }
    std::vector<std::string> tokens;
    for (auto& token : application.tokens()) {
        if (token.size() >= 3) {
            tokens.push_back(std::move(token));
        }
    }
    if (tokens.empty()) {
        return false;
    }
    // Each run of leading words ends before a separator or at the end.
    for (std::size_t end = 1; end <= name.size(); ++end) {
        if (end < name.size() && !isSeparator(name[end])) {
            continue;
        }
        if (isSeparator(name[end - 1])) {
            continue;
        }
        const auto leading = NameToken::normalise(name.substr(0, end));
        if (std::find(tokens.begin(), tokens.end(), leading) != tokens.end()) {
            return true;
        }
    }
    return false;
}

} // namespace duruzivoza::ComponentNameMatch
