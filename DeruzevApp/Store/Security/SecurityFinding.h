#pragma once

#include "Model/CleanupDetail.h"
#include "Model/CleanupItem.h"
#include "Model/Finding.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace deruzev {

// An action a security row offers.
struct SecurityDoor {
    enum class Kind {
        showInFinder,    // reveal the item in the file manager
        startupModule,   // show this application's startup-items module
        privacySettings, // open the system's privacy settings
    };

    Kind kind = Kind::showInFinder;
    // The item revealed by showInFinder; empty for the other kinds.
    std::filesystem::path url{};

    static SecurityDoor showInFinder(std::filesystem::path url) { return {Kind::showInFinder, std::move(url)}; }
    static SecurityDoor startupModule() { return {Kind::startupModule, {}}; }
    static SecurityDoor privacySettings() { return {Kind::privacySettings, {}}; }

    // "finder", "startup" or "settings".
    std::string_view id() const;

    friend bool operator==(const SecurityDoor&, const SecurityDoor&) = default;
};

// How a security finding is presented: which of its item's pieces become the
// location line, the fact table, the meaning and the limitation of a row, and
// which doors the row offers. Computed afresh for every draw.
struct SecurityFinding {
    duruzivoza::FindingSubject subject = duruzivoza::FindingSubject::note;
    duruzivoza::FindingStanding standing = duruzivoza::FindingStanding::stated;
    // The item's path as shown: the home folder as "~" (the home itself
    // reads "~"), between the two bidirectional isolates.
    std::optional<std::string> location{};
    std::vector<duruzivoza::CleanupDetail> facts{};
    std::optional<std::string> meaning{};
    std::optional<std::string> limitation{};
    std::vector<SecurityDoor> doors{};

    friend bool operator==(const SecurityFinding&, const SecurityFinding&) = default;

    // The details that say where an item lies or in which folder a launch job
    // was found: left out of the facts whenever the location line is shown.
    static constexpr std::array<std::string_view, 2> locationDetailIDs{"location", "found-in"};

    // The finding of an item. `canOpenStartupModule`: the application has a
    // startup-items module to show. `home`: the user's home folder.
    static SecurityFinding of(const duruzivoza::CleanupItem& item, bool canOpenStartupModule,
                              const std::filesystem::path& home);

    // The reason two or more rows all give for not being removable, when it
    // is the very same text for each; absent for fewer than two rows, for a
    // row that is removable or gives no reason, and for differing reasons
    // (letter case counts). A list states such a reason once instead of on
    // every row.
    static std::optional<std::string> sharedLimitation(const std::vector<duruzivoza::CleanupItem>& items);

private:
    static std::vector<SecurityDoor> doorsOf(duruzivoza::FindingSubject subject,
                                             const std::optional<std::filesystem::path>& path,
                                             bool canOpenStartupModule);
};

} // namespace deruzev
