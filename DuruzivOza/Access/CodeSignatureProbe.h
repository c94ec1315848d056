#pragma once

#include "Access/CodeSignatureStatus.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace duruzivoza::CodeSignatureProbe {

// The status a signature check answers for a bundle without any signature.
inline constexpr std::int32_t unsignedStatus = -67062;

// Reads the check status of a bundle's static code signature; absent when no
// code object could be made.
using ValidityReader = std::function<std::optional<std::int32_t>(const std::filesystem::path&)>;

// Whether the bundle carries a valid code signature: signed for status 0,
// unsigned for unsignedStatus, undetermined for anything else.
CodeSignatureStatus status(const std::filesystem::path& bundle, const ValidityReader& validity = {});

} // namespace duruzivoza::CodeSignatureProbe
