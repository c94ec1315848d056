#pragma once

#include "Support/EngineError.h"

#include <cstdint>
#include <string>

namespace duruzivoza {

// The failure of reading one entry's file facts: `lstat` refused the path.
class FileMeasurementError : public EngineError {
public:
    // `path` is the path that was asked for, byte for byte; `errnoValue` the
    // error number `lstat` left.
    static FileMeasurementError statFailed(std::string path, std::int32_t errnoValue);

    const std::string& path() const { return path_; }
    std::int32_t errnoValue() const { return errnoValue_; }

    // "error.file.stat_failed" with the path (shown with replacement
    // characters where it is not UTF-8) and the error number.
    std::string description() const override;
    const char* what() const noexcept override;

    friend bool operator==(const FileMeasurementError& a, const FileMeasurementError& b) {
        return a.path_ == b.path_ && a.errnoValue_ == b.errnoValue_;
    }

private:
    FileMeasurementError(std::string path, std::int32_t errnoValue) : path_(std::move(path)), errnoValue_(errnoValue) {}

    std::string path_;
    std::int32_t errnoValue_;
};

} // namespace duruzivoza
