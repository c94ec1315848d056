#include "Modules/Uninstaller/ComponentNameMatch.h"

#include "Services/LinuxApplications/NameToken.h"

#include <algorithm>
#include <string>
#include <vector>

namespace duruzivoza::ComponentNameMatch {

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '-' || c == '_' || c == '+' || c == '.'; }

// Whether the name or a run of its leading words, normalised, is one of
// `names`.
bool leadingWordsAreOneOf(std::string_view name, const std::vector<std::string>& names) {
    if (names.empty()) {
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
        if (std::find(names.begin(), names.end(), leading) != names.end()) {
            return true;
        }
    }
    return false;
}

// The number of words of a name.
std::size_t wordCount(std::string_view name) {
    std::size_t words = 0;
    bool inWord = false;
    for (char c : name) {
        const bool separator = isSeparator(c);
        if (!separator && !inWord) {
            ++words;
        }
        inWord = !separator;
    }
    return words;
}

void addName(std::vector<std::string>& names, std::string_view source) {
    auto name = NameToken::normalise(source);
    if (name.size() >= 3 && std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(std::move(name));
    }
}

} // namespace

bool belongsTo(std::string_view name, const LinuxApplication& application) {
    if (name.empty()) {
        return false;
    }
    if (application.claims(name)) {
        return true;
    }
    std::vector<std::string> names;
    addName(names, application.packageName);
    if (!application.program.empty()) {
        const auto program = application.program.filename().string();
        if (!LinuxApplication::isLauncher(program)) {
            addName(names, program);
        }
    }
    const auto& fullName = application.unlocalizedName.empty() ? application.name : application.unlocalizedName;
    if (wordCount(fullName) > 1) {
        addName(names, fullName);
    }
    return leadingWordsAreOneOf(name, names);
}

bool namedBy(std::string_view name, const LinuxApplication& other) {
    if (name.empty()) {
        return false;
    }
    if (other.claimsCaselessly(name)) {
        return true;
    }
    std::vector<std::string> tokens;
    for (auto& token : other.tokens()) {
        if (token.size() >= 3) {
            tokens.push_back(std::move(token));
        }
    }
    return leadingWordsAreOneOf(name, tokens);
}

} // namespace duruzivoza::ComponentNameMatch
