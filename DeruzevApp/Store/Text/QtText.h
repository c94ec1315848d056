#pragma once

// The engine's texts (UTF-8 in std::string) as Qt's, in one place: every
// file of the store and the interface converts through these instead of a
// helper of its own.

#include "Support/Localization.h"

#include <QString>
#include <string_view>

namespace deruzev {

// A text of the engine, as it is.
inline QString qtText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The text a key of the strings table names, in the chosen language.
inline QString localizedText(std::string_view key) { return qtText(duruzivoza::L(key)); }

} // namespace deruzev
