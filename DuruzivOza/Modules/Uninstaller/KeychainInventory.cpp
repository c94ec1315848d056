#include "Modules/Uninstaller/KeychainInventory.h"

#include "Services/LinuxApplications/NameToken.h"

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

KeychainInventory::Naming::Naming(const std::vector<std::string>& identifiers, const std::vector<std::string>& tokens) {
    for (const auto& identifier : identifiers) {
        identifiers_.push_back(folded(identifier));
    }
    for (const auto& token : tokens) {
        if (NameToken::characters(token).size() > 3) {
            tokens_.push_back(token);
        }
    }
}

bool KeychainInventory::Naming::names(std::string_view text) const {
    const auto lowered = folded(text);
    for (const auto& identifier : identifiers_) {
        if (lowered.find(identifier) != std::string::npos) {
            return true;
        }
    }
    if (tokens_.empty()) {
        return false;
    }
    const auto normalised = NameToken::normalise(lowered);
    for (const auto& token : tokens_) {
        if (normalised.find(token) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::vector<KeychainEntry> KeychainInventory::entries(const ApplicationBundle& application) const {
    const Naming naming(application.identifiers(), application.productTokens());
    if (naming.isEmpty() || !read_) {
        return {};
    }
    std::vector<KeychainEntry> result;
    for (auto& entry : read_()) {
        if (naming.names(entry.service + " " + entry.account + " " + entry.label)) {
            result.push_back(std::move(entry));
        }
    }
    return result;
}

} // namespace duruzivoza
