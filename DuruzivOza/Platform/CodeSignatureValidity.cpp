#include "Platform/CodeSignatureValidity.h"

namespace duruzivoza::CodeSignatureValidity {

std::optional<std::int32_t> of(const std::filesystem::path&) { return std::nullopt; }

} // namespace duruzivoza::CodeSignatureValidity
