#pragma once

#include "Store/Text/QtText.h"
#include "Support/Localization.h"

#include <QString>
#include <string_view>
#include <utility>

namespace deruzev::test {

// The text of a localization key, with its arguments, as a widget holds it.
template <typename... Arguments>
QString qL(std::string_view key, Arguments&&... arguments) {
    return qtText(duruzivoza::L(key, std::forward<Arguments>(arguments)...));
}

} // namespace deruzev::test
