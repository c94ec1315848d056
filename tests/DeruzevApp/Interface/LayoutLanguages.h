#pragma once

#include "Support/InterfaceDirection.h"
#include "TestPaths.h"

#include <Qt>
#include <filesystem>
#include <string>
#include <vector>

namespace deruzev::test {

// The languages the layout checks (nothing clipped, nothing overlapping) run
// in: every language whose texts ship in the engine's bundle — among them
// German (long words), Arabic (right to left) and Japanese (CJK line breaking).
inline std::vector<std::string> layoutLanguages() {
    const std::filesystem::path bundle =
        std::filesystem::path(DERUZEV_SOURCE_DIR) / "DuruzivOza/Resources/DuruzivOza_DuruzivOza.bundle";
    std::vector<std::string> languages;
    for (const char* language : {"en", "tr", "de", "ar", "ja", "es", "fr", "it", "pt-PT", "ru", "zh-Hans", "ko"}) {
        if (std::filesystem::is_directory(bundle / (std::string(language) + ".lproj"))) {
            languages.emplace_back(language);
        }
    }
    return languages;
}

// The direction the application lays a language out in.
inline Qt::LayoutDirection directionOf(const std::string& language) {
    return duruzivoza::InterfaceDirection::isRightToLeft(language) ? Qt::RightToLeft : Qt::LeftToRight;
}

} // namespace deruzev::test
