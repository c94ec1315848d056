#pragma once

#include "Support/Localization.h"

#include <QString>
#include <string>
#include <string_view>
#include <utility>

namespace deruzev::test {

// A text of the engine's (UTF-8) as a widget holds it.
inline QString q(const std::string& text) { return QString::fromStdString(text); }

// The text of a localization key, with its arguments, as a widget holds it.
template <typename... Arguments>
QString qL(std::string_view key, Arguments&&... arguments) {
    return QString::fromStdString(duruzivoza::L(key, std::forward<Arguments>(arguments)...));
}

} // namespace deruzev::test
