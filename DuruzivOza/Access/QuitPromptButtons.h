#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The titles of the two buttons of the system prompt that asks to quit and
// reopen an application after a privacy grant, as the user will see them.
struct QuitPromptButtons {
    std::string reopen; // quits and reopens the application
    std::string later;  // postpones

    // The titles of the system's own prompt: none, as no privacy grant of
    // this system asks to quit and reopen an application.
    static std::optional<QuitPromptButtons> system();

    // The titles from a localization table file for the user's languages;
    // absent where the file cannot be read or does not name both.
    static std::optional<QuitPromptButtons> fromTable(const std::filesystem::path& table);

    // The titles of the localization that best matches the languages (most
    // preferred first) in a localization table: a property list of
    // localization name → { key → text }.
    static std::optional<QuitPromptButtons> resolve(std::string_view tableData,
                                                    const std::vector<std::string>& languages);

    // The user's languages, most preferred first: $LANGUAGE, then the locale
    // texts are formatted in.
    static std::vector<std::string> systemLanguages();

    bool operator==(const QuitPromptButtons&) const = default;
};

} // namespace duruzivoza
