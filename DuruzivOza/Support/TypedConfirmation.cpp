/*
 * Compares an answer with an expected word by ICU collation. matches decodes both texts to UTF-16,
 * trims only the typed one and builds a collator for the given locale on each call, so nothing is
 * kept between calls.
 */
#include "Support/TypedConfirmation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

namespace duruzivoza::TypedConfirmation {
namespace {

icu::UnicodeString trimmedAnswer(const icu::UnicodeString& text) {
    std::int32_t start = 0;
    std::int32_t end = text.length();
    while (start < end && u_isUWhiteSpace(text.char32At(start))) {
        start = text.moveIndex32(start, 1);
    }
    // Walks back by whole code points, so a surrogate pair is not split. An answer of white space
    // alone already has start equal to end and becomes empty.
    while (end > start) {
        std::int32_t previous = text.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(text.char32At(previous))) {
            break;
        }
        end = previous;
    }
    return icu::UnicodeString(text, start, end - start);
}

} // namespace

bool matches(std::string_view typed, std::string_view expected, std::string_view localeIdentifier) {
    auto typedText = trimmedAnswer(
        icu::UnicodeString::fromUTF8(icu::StringPiece(typed.data(), static_cast<std::int32_t>(typed.size()))));
    auto expectedText =
        icu::UnicodeString::fromUTF8(icu::StringPiece(expected.data(), static_cast<std::int32_t>(expected.size())));
    // icu::Locale reads a null-terminated string, which a string_view need not be.
    std::string identifier(localeIdentifier);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale(identifier.c_str()), status));
    if (U_FAILURE(status) || !collator) {
        // Without a collator the match is exact, so case and accents do count here.
        return typedText == expectedText;
    }
    // Primary strength: base letters only, so case and accents do not count.
    collator->setStrength(icu::Collator::PRIMARY);
    UCollationResult order = collator->compare(typedText, expectedText, status);
    return U_SUCCESS(status) && order == UCOL_EQUAL;
}

} // namespace duruzivoza::TypedConfirmation
