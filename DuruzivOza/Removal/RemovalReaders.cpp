#include "Removal/RemovalReaders.h"

#include "Measurement/FileMeasurement.h"

namespace duruzivoza {

RemovalReaders::Facts RemovalReaders::liveFacts() {
    return [](const std::filesystem::path& path) { return FileMeasurement::facts(path); };
}

RemovalReaders::Measure RemovalReaders::measuring(std::filesystem::path home) {
    return [home = std::move(home)](const std::filesystem::path& path) { return RemovalMeasurement::of(path, home); };
}

} // namespace duruzivoza
