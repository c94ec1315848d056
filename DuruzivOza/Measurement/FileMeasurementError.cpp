#include "Measurement/FileMeasurementError.h"

#include "Support/Localization.h"
#include "Support/ValidUtf8.h"

namespace duruzivoza {

FileMeasurementError FileMeasurementError::statFailed(std::string path, std::int32_t errnoValue) {
    return FileMeasurementError(std::move(path), errnoValue);
}

std::string FileMeasurementError::description() const {
    return L("error.file.stat_failed", validUtf8(path_), errnoValue_);
}

const char* FileMeasurementError::what() const noexcept { return "FileMeasurementError.statFailed"; }

} // namespace duruzivoza
