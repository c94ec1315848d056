#include "Modules/Uninstaller/KeychainInventory.h"

#include "Modules/Uninstaller/NameToken.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace duruzivoza {

namespace {

// Lower-cased (root case mapping) and composed, so that substring tests treat
// canonically equivalent forms alike.
std::string folded(std::string_view text) {
    const auto whole = NameToken::composed(text);
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(whole.data(), static_cast<int32_t>(whole.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return NameToken::composed(out);
}

} // namespace

std::string KeychainEntry::subject() const {
    std::string text = service.empty() ? label : service;
    if (!account.empty()) {
        text += " \u00B7 " + account;
    }
    return text;
}

std::string_view rawValue(KeychainEntry::Kind kind) {
    return kind == KeychainEntry::Kind::generic ? "generic" : "internet";
}

std::optional<KeychainEntry::Kind> keychainEntryKind(std::string_view raw) {
    if (raw == "generic") {
        return KeychainEntry::Kind::generic;
    }
    if (raw == "internet") {
        return KeychainEntry::Kind::internet;
    }
    return std::nullopt;
}

std::vector<KeychainEntry> KeychainInventory::live() { return {}; }

std::vector<KeychainEntry> KeychainInventory::entries(const ApplicationBundle& application) const {
    std::vector<std::string> identifiers;
    for (const auto& identifier : application.identifiers()) {
        identifiers.push_back(folded(identifier));
    }
    std::vector<std::string> tokens;
    for (const auto& token : application.productTokens()) {
        if (NameToken::characters(token).size() > 3) {
            tokens.push_back(token);
        }
    }
    if ((identifiers.empty() && tokens.empty()) || !read_) {
        return {};
    }
    std::vector<KeychainEntry> result;
    for (auto& entry : read_()) {
        const auto text = folded(entry.service + " " + entry.account + " " + entry.label);
        bool names = false;
        for (const auto& identifier : identifiers) {
            names = names || text.find(identifier) != std::string::npos;
        }
        if (!names) {
            const auto normalised = NameToken::normalise(text);
            for (const auto& token : tokens) {
                names = names || normalised.find(token) != std::string::npos;
            }
        }
        if (names) {
            result.push_back(std::move(entry));
        }
    }
    return result;
}

} // namespace duruzivoza
