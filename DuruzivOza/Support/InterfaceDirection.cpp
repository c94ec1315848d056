/*
 * Judges writing direction by turning the language in use, or a given identifier, into an ICU
 * locale, and answers false when there is no language to judge.
 */
#include "Support/InterfaceDirection.h"

#include "Support/Localization.h"

#include <unicode/locid.h>

namespace duruzivoza::InterfaceDirection {

bool isRightToLeft() {
    if (Localization::availableLanguages().empty()) {
        return false;
    }
    return isRightToLeft(Localization::languageInUse());
}

bool isRightToLeft(const std::string& languageIdentifier) {
    if (languageIdentifier.empty()) {
        return false;
    }
    icu::Locale locale;
    // A hyphen marks a language tag such as "fa-IR"; "he_IL" and tags that fail to parse go to
    // ICU's own identifier constructor.
    if (languageIdentifier.find('-') != std::string::npos) {
        UErrorCode status = U_ZERO_ERROR;
        locale = icu::Locale::forLanguageTag(languageIdentifier, status);
        if (U_FAILURE(status)) {
            locale = icu::Locale(languageIdentifier.c_str());
        }
    } else {
        locale = icu::Locale(languageIdentifier.c_str());
    }
    return !locale.isBogus() && locale.isRightToLeft();
}

} // namespace duruzivoza::InterfaceDirection
