#pragma once

#include "Support/Localization.h"

#include <optional>
#include <string>

namespace deruzev::test {

// Texts in the given language while it lives, in the system's own after.
struct LanguageScope {
    explicit LanguageScope(const std::string& language) {
        duruzivoza::Localization::setPreferredLanguage(language);
        duruzivoza::Localization::resetForTesting();
    }
    ~LanguageScope() {
        duruzivoza::Localization::setPreferredLanguage(std::nullopt);
        duruzivoza::Localization::resetForTesting();
    }
    LanguageScope(const LanguageScope&) = delete;
    LanguageScope& operator=(const LanguageScope&) = delete;
};

} // namespace deruzev::test
