#pragma once

#include <cstdint>
#include <filesystem>
#include <variant>

namespace duruzivoza {

// Docker Desktop's virtual-machine disk image as found on disk.
struct DockerDiskImage {
    // The file that was examined.
    std::filesystem::path url{};
    // Its length.
    std::int64_t logicalBytes = 0;
    // The blocks it holds on disk (a sparse image holds fewer than its length).
    std::int64_t allocatedBytes = 0;

    friend bool operator==(const DockerDiskImage&, const DockerDiskImage&) = default;
};

// Why the disk image could not be measured.
class DockerDiskImageError {
public:
    enum class Kind { unreadable, notFound };

    // A candidate exists (or may exist) but could not be examined; the error
    // number of the last such failure.
    static DockerDiskImageError unreadable(std::int32_t errnoValue) { return {Kind::unreadable, errnoValue}; }
    // No candidate exists.
    static DockerDiskImageError notFound() { return {Kind::notFound, 0}; }

    Kind kind() const { return kind_; }
    // The error number of `unreadable`; 0 for `notFound`.
    std::int32_t errnoValue() const { return errnoValue_; }

    friend bool operator==(const DockerDiskImageError&, const DockerDiskImageError&) = default;

private:
    DockerDiskImageError(Kind kind, std::int32_t errnoValue) : kind_(kind), errnoValue_(errnoValue) {}

    Kind kind_;
    std::int32_t errnoValue_;
};

// The outcome of one measurement: the image, or why there is none.
using DockerDiskImageMeasurement = std::variant<DockerDiskImage, DockerDiskImageError>;

} // namespace duruzivoza
