#pragma once

#include <string>

namespace duruzivoza::InterfaceDirection {

// Whether the language chosen for the engine's texts is written right to left;
// false when the bundle offers no language.
bool isRightToLeft();

// Whether the language of an identifier ("ar", "he_IL", "fa-IR") is written
// right to left, by ICU's language data (likely script).
bool isRightToLeft(const std::string& languageIdentifier);

} // namespace duruzivoza::InterfaceDirection
