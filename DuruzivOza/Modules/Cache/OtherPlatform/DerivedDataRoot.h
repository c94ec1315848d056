#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace duruzivoza {

// One folder of rebuildable build products ("DerivedData") and where it was
// found.
struct DerivedDataRoot {
    enum class Source { xcodeDefault, xcodeCustomLocation, xcodeBuildMCP };

    // The DerivedData folder itself.
    std::filesystem::path url{};
    Source source = Source::xcodeDefault;
    // Only for XcodeBuildMCP roots.
    std::optional<std::string> workspaceName{};

    // The text a row shows: "deriveddata.title.workspace" (workspace name,
    // source label) or "deriveddata.title" (source label).
    std::string title() const;

    // "Xcode" and "XcodeBuildMCP" as they are; the custom location's label is localized.
    static std::string label(Source source);
    static std::string_view rawValue(Source source);
    static std::optional<Source> sourceNamed(std::string_view rawValue);

    friend bool operator==(const DerivedDataRoot&, const DerivedDataRoot&) = default;
};

} // namespace duruzivoza
