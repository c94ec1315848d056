#pragma once

#include "Measurement/FileFacts.h"
#include "Removal/RemovalMeasurement.h"

#include <filesystem>
#include <functional>

namespace duruzivoza {

// The readers a removal examines a path with before acting, shared by the
// remover's and the run's parts.
struct RemovalReaders {
    // The entry's own facts (never following a link); throws
    // FileMeasurementError when it cannot be examined.
    using Facts = std::function<FileFacts(const std::filesystem::path&)>;
    // The measurement taken before the removal; it never enters another
    // mount.
    using Measure = std::function<RemovalMeasurement(const std::filesystem::path&)>;

    // The live facts: FileMeasurement::facts.
    static Facts liveFacts();
    // RemovalMeasurement::of behind the privacy gate of `home`.
    static Measure measuring(std::filesystem::path home);
};

} // namespace duruzivoza
