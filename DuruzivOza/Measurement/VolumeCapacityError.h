#pragma once

#include "Support/EngineError.h"

#include <filesystem>

namespace duruzivoza {

// The volume holding a path was read but gave no capacity figure.
class VolumeCapacityError : public EngineError {
public:
    static VolumeCapacityError capacityUnavailable(std::filesystem::path url) {
        return VolumeCapacityError(std::move(url));
    }

    const std::filesystem::path& url() const { return url_; }

    std::string description() const override;
    const char* what() const noexcept override { return "VolumeCapacityError.capacityUnavailable"; }

    bool operator==(const VolumeCapacityError& other) const { return url_ == other.url_; }

private:
    explicit VolumeCapacityError(std::filesystem::path url) : url_(std::move(url)) {}

    std::filesystem::path url_;
};

// Reading the volume holding a path failed with a system error.
class VolumeReadError : public EngineError {
public:
    VolumeReadError(std::filesystem::path url, int errnoValue) : url_(std::move(url)), errnoValue_(errnoValue) {}

    const std::filesystem::path& url() const { return url_; }
    int errnoValue() const { return errnoValue_; }

    std::string description() const override;
    const char* what() const noexcept override { return "VolumeReadError"; }

    bool operator==(const VolumeReadError& other) const {
        return url_ == other.url_ && errnoValue_ == other.errnoValue_;
    }

private:
    std::filesystem::path url_;
    int errnoValue_;
};

} // namespace duruzivoza
