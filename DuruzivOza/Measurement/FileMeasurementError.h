#pragma once

#include "Support/EngineError.h"

#include <cstdint>
#include <string>

namespace duruzivoza {

// The failure of reading one entry's file facts: `lstat` refused the path.
class FileMeasurementError : public EngineError {
public:
    enum class Kind { statFailed };

    // `path` is the path that was asked for, byte for byte; `errnoValue` the
    // error number `lstat` left.
    static FileMeasurementError statFailed(std::string path, std::int32_t errnoValue);

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    std::int32_t errnoValue() const { return errnoValue_; }

    // "error.file.stat_failed" with the path (shown with replacement
    // characters where it is not UTF-8) and the error number.
    std::string description() const override;
    const char* what() const noexcept override;

    friend bool operator==(const FileMeasurementError& a, const FileMeasurementError& b) {
        return a.kind_ == b.kind_ && a.path_ == b.path_ && a.errnoValue_ == b.errnoValue_;
    }

private:
    FileMeasurementError(Kind kind, std::string path, std::int32_t errnoValue)
        : kind_(kind), path_(std::move(path)), errnoValue_(errnoValue) {}

    Kind kind_;
    std::string path_;
    std::int32_t errnoValue_;
};

} // namespace duruzivoza
