#pragma once

#include "Support/FormatArgument.h"

#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The one way engine and application code turn a localization key into text.
// Without arguments the text is returned untouched; with arguments the
// translated format is checked against them first, falling back to the base
// language ("tr") and finally to the key itself. Never fails.
std::string format(std::string_view key, const std::vector<FormatArgument>& arguments);

template <typename... Arguments>
std::string L(std::string_view key, Arguments&&... arguments) {
    return format(key, std::vector<FormatArgument>{FormatArgument(std::forward<Arguments>(arguments))...});
}

} // namespace duruzivoza
