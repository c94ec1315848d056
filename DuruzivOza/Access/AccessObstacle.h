#pragma once

#include "Model/RawValue.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// Why an item a scan could not read is closed.
struct AccessObstacle {
    // Stored and compared as text: rawValue and fromRawValue<AccessObstacle::Kind> below.
    enum class Kind { privacyControl, systemProtected, ownership, unknown };

    std::filesystem::path url;                 // the item, as the scan reported it
    std::optional<std::filesystem::path> root; // the measured place it lies under
    Kind kind = Kind::unknown;
    std::optional<std::int32_t> errnoValue; // the error that supports the explanation

    std::string id() const { return url.string(); }

    // The localized cause of errnoValue; absent without one.
    std::optional<std::string> systemReason() const;

    // Whether the obstacles were met with more than one error (absence counts
    // as one of its own), so that each needs its own cause line.
    static bool causesDiffer(const std::vector<AccessObstacle>& obstacles);

    bool operator==(const AccessObstacle&) const = default;
};

constexpr std::string_view rawValue(AccessObstacle::Kind kind) {
    switch (kind) {
    case AccessObstacle::Kind::privacyControl:
        return "privacyControl";
    case AccessObstacle::Kind::systemProtected:
        return "systemProtected";
    case AccessObstacle::Kind::ownership:
        return "ownership";
    case AccessObstacle::Kind::unknown:
        return "unknown";
    }
    return "unknown";
}

constexpr std::array<AccessObstacle::Kind, 4> allCases(std::type_identity<AccessObstacle::Kind>) {
    return {AccessObstacle::Kind::privacyControl, AccessObstacle::Kind::systemProtected,
            AccessObstacle::Kind::ownership, AccessObstacle::Kind::unknown};
}

} // namespace duruzivoza
