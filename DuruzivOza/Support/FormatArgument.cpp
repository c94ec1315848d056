#include "Support/FormatArgument.h"

namespace duruzivoza {

FormatArgument::FormatArgument(const FormatArgument&) = default;
FormatArgument::FormatArgument(FormatArgument&&) noexcept = default;
FormatArgument& FormatArgument::operator=(const FormatArgument&) = default;
FormatArgument& FormatArgument::operator=(FormatArgument&&) noexcept = default;
FormatArgument::~FormatArgument() = default;

} // namespace duruzivoza
