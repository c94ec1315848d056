/*
 * Orders names in two ways that share one fallback. finderLess asks an ICU collator kept per
 * thread and turns to plainLess when that thread could not build one. plainLess brings both texts
 * to NFC through composed and compares the resulting bytes, with no collator involved.
 */
#include "Support/TextOrder.h"

#include "Support/CurrentLocale.h"
#include "Support/ValidUtf8.h"

#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>
#include <string>

namespace duruzivoza::TextOrder {
namespace {

// The NFC form of valid UTF-8 text; the bytes unchanged otherwise.
std::string composed(std::string_view text) {
    // ICU would turn ill-formed bytes into U+FFFD and make different broken names compare equal,
    // so such names skip normalization and keep their own bytes.
    if (!isValidUtf8(text)) {
        return std::string(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || nfc == nullptr) {
        return std::string(text);
    }
    const auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString normalized = nfc->normalize(source, status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    std::string result;
    normalized.toUTF8String(result);
    return result;
}

} // namespace

bool finderLess(std::string_view left, std::string_view right) {
    // Collators are not safe to share between threads; each thread keeps its
    // own, made for the locale in use.
    thread_local std::unique_ptr<icu::Collator> collator = [] {
        // Runs once per thread, at its first call, so the locale is read then. A failure is kept
        // as a null pointer and not tried again.
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(
            icu::Collator::createInstance(icu::Locale(currentLocaleIdentifier().c_str()), status));
        if (U_FAILURE(status) || !made) {
            return std::unique_ptr<icu::Collator>();
        }
        // Secondary strength ignores case but still tells accents apart.
        made->setStrength(icu::Collator::SECONDARY);
        made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return U_SUCCESS(status) ? std::move(made) : std::unique_ptr<icu::Collator>();
    }();
    if (!collator) {
        return plainLess(left, right);
    }
    UErrorCode status = U_ZERO_ERROR;
    const auto order =
        collator->compareUTF8(icu::StringPiece(left.data(), static_cast<int32_t>(left.size())),
                              icu::StringPiece(right.data(), static_cast<int32_t>(right.size())), status);
    // A failed comparison answers false, as equal texts do.
    return U_SUCCESS(status) && order == UCOL_LESS;
}

// Composing first makes both spellings of é equal: e with U+0301 (65 CC 81) becomes C3 A9.
bool plainLess(std::string_view left, std::string_view right) {
    // UTF-8 byte order is code-point order.
    return composed(left) < composed(right);
}

} // namespace duruzivoza::TextOrder
