#include "Removal/RemovalReaders.h"

#include "Measurement/FileMeasurement.h"

namespace duruzivoza {

RemovalReaders::Facts RemovalReaders::liveFacts() {
    return [](const std::filesystem::path& path) { return FileMeasurement::facts(path); };
}

RemovalReaders::Measure RemovalReaders::liveMeasure() {
    return [](const std::filesystem::path& path) { return RemovalMeasurement::of(path); };
}

} // namespace duruzivoza
