#include "Services/LinuxApplications/NameToken.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace duruzivoza::NameToken {

namespace {

std::vector<icu::UnicodeString> clusters(const icu::UnicodeString& text) {
    std::vector<icu::UnicodeString> result;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        // Without a break iterator each code point stands alone.
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
            result.emplace_back(text, i, text.moveIndex32(i, 1) - i);
        }
        return result;
    }
    breaks->setText(text);
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next()) {
        result.emplace_back(text, start, end - start);
    }
    return result;
}

bool isLetter(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_ALPHABETIC); }
bool isNumber(UChar32 c) { return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE; }

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

std::string normalise(std::string_view text) {
    // Composed first, so that a decomposed name gives the same token.
    const auto whole = composed(text);
    auto lowered = icu::UnicodeString::fromUTF8(icu::StringPiece(whole.data(), static_cast<int32_t>(whole.size())));
    lowered.toLower(icu::Locale::getRoot());
    icu::UnicodeString kept;
    for (const auto& cluster : clusters(lowered)) {
        const UChar32 first = cluster.char32At(0);
        if (isLetter(first) || isNumber(first)) {
            kept += cluster;
        }
    }
    return utf8(kept);
}

bool isVersioned(std::string_view name, std::string_view token) {
    const auto normalised = normalise(name);
    if (!normalised.starts_with(token) || normalised == token) {
        return false;
    }
    const auto whole = characters(normalised);
    const auto prefix = characters(token);
    if (whole.size() <= prefix.size()) {
        return false;
    }
    for (std::size_t i = prefix.size(); i < whole.size(); ++i) {
        const auto cluster = icu::UnicodeString::fromUTF8(whole[i]);
        if (!isNumber(cluster.char32At(0))) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> result;
    for (const auto& cluster :
         clusters(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))))) {
        result.push_back(utf8(cluster));
    }
    return result;
}

std::string composed(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || nfc == nullptr) {
        return std::string(text);
    }
    const auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    auto result = nfc->normalize(source, status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    // A name that is not valid UTF-8 keeps its bytes: replacement characters
    // would make two different names equal.
    if (utf8(source) != text) {
        return std::string(text);
    }
    return utf8(result);
}

} // namespace duruzivoza::NameToken
