#include "Support/Localization.h"

namespace duruzivoza {

// Placeholder until the string tables are read: every key is its own text.
std::string format(std::string_view key, const std::vector<FormatArgument>&) { return std::string(key); }

} // namespace duruzivoza
