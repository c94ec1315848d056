#include "Support/ByteCountText.h"

namespace duruzivoza::ByteCountText {

// Placeholder until the locale-aware formatter exists.
std::string file(std::int64_t bytes) { return std::to_string(bytes) + " bytes"; }

} // namespace duruzivoza::ByteCountText
