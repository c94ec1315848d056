#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace duruzivoza::CodeSignatureValidity {

// The status with which the static code signature of a bundle was checked
// (0 valid, -67062 unsigned, anything else another failure); absent when no
// code object could be made for it. Linux has no bundle signatures: always absent.
std::optional<std::int32_t> of(const std::filesystem::path& bundle);

} // namespace duruzivoza::CodeSignatureValidity
