#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The identity of one application bundle (a folder ending in ".app").
struct ApplicationBundle {
    std::filesystem::path url;           // as found, not resolved
    std::string name;                    // the file name without its extension
    std::optional<std::string> bundleID; // absent when unreadable, empty or unusable
    std::vector<std::string> nestedIDs;  // of the bundles at the nesting points; sorted, no repeats
    std::vector<std::string> appGroups;  // empty when signatures are not read
    std::optional<std::string> teamIdentifier;

    // The bundle identifier followed by the nested identifiers that differ
    // from it; only the nested ones without a bundle identifier.
    std::vector<std::string> identifiers() const;

    // The normalised second piece of the bundle identifier ("maker" for
    // "com.maker.app"); absent without an identifier of two pieces or more.
    std::optional<std::string> vendorToken() const;

    // The normalised name, and the rest of it after the vendor token when the
    // name begins with that token ("Maker App" of "com.maker.app" gives
    // "makerapp" and "app"); empty when the name has no letters or numbers.
    std::vector<std::string> productTokens() const;

    // True when one of the identifiers is `identifier` or a dotted prefix of
    // it ("com.maker.app" claims "com.maker.app.agent", not
    // "com.maker.appagent"). Exact and case-sensitive.
    bool claims(std::string_view identifier) const;

    // Identifiers and application groups become file names under the user's
    // Library: one that is empty, "." or "..", or holds "/" or NUL, could name
    // some other place and counts as absent everywhere.
    static bool isUsableIdentifier(std::string_view identifier);

    // The non-empty pieces of a dotted identifier.
    static std::vector<std::string_view> identifierPieces(std::string_view identifier);

    friend bool operator==(const ApplicationBundle&, const ApplicationBundle&) = default;
};

} // namespace duruzivoza
