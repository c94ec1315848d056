#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace duruzivoza {

// A place the disk map left out, and why.
struct DiskMapOmission {
    struct Reason {
        enum class Case {
            // Listing or reading the place failed (with the error number when one was given).
            denied,
            // The place lies in a protected personal folder or a media application's
            // cache that the walk was not allowed to enter.
            privacyChoice,
        };
        Case reasonCase = Case::denied;
        std::optional<std::int32_t> errnoValue{};

        static Reason denied(std::optional<std::int32_t> errnoValue) { return Reason{Case::denied, errnoValue}; }
        static Reason privacyChoice() { return Reason{Case::privacyChoice, std::nullopt}; }

        friend bool operator==(const Reason&, const Reason&) = default;
    };

    std::filesystem::path url{};
    Reason reason{};

    std::string id() const { return url.string(); }

    friend bool operator==(const DiskMapOmission&, const DiskMapOmission&) = default;
};

} // namespace duruzivoza
