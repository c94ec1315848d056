#pragma once

#include "Support/EngineError.h"

#include <filesystem>

namespace duruzivoza {

// The volume holding a path was read but gave no capacity figure.
class VolumeCapacityError : public EngineError {
public:
    enum class Kind { capacityUnavailable };

    static VolumeCapacityError capacityUnavailable(std::filesystem::path url) {
        return VolumeCapacityError(Kind::capacityUnavailable, std::move(url));
    }

    Kind kind() const { return kind_; }
    const std::filesystem::path& url() const { return url_; }

    std::string description() const override;
    const char* what() const noexcept override { return "VolumeCapacityError.capacityUnavailable"; }

    bool operator==(const VolumeCapacityError& other) const { return kind_ == other.kind_ && url_ == other.url_; }

private:
    VolumeCapacityError(Kind kind, std::filesystem::path url) : kind_(kind), url_(std::move(url)) {}

    Kind kind_;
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
