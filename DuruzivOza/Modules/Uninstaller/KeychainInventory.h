#pragma once

#include "Services/LinuxApplications/ApplicationBundle.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// A keychain password item, described by its attributes only (never its
// secret).
struct KeychainEntry {
    enum class Kind { generic, internet };

    Kind kind = Kind::generic;
    std::string service{}; // the service, else the server, else empty
    std::string account{};
    std::string label{};

    // The service (else the label), then " · " and the account when there is
    // one.
    std::string subject() const;

    friend bool operator==(const KeychainEntry&, const KeychainEntry&) = default;
};

std::string_view rawValue(KeychainEntry::Kind kind);
std::optional<KeychainEntry::Kind> keychainEntryKind(std::string_view raw);

// The keychain items that name an application, read through an injected
// reader (callable from any thread).
class KeychainInventory {
public:
    using Reader = std::function<std::vector<KeychainEntry>()>;

    explicit KeychainInventory(Reader read) : read_(std::move(read)) {}

    // What names an application in a text: one of its identifiers (compared
    // lower-cased and composed) anywhere, or one of its name tokens of four
    // characters or more in the text's letters and numbers. Shared with the
    // keyring's items.
    class Naming {
    public:
        Naming(const std::vector<std::string>& identifiers, const std::vector<std::string>& tokens);
        // Nothing to look for.
        bool isEmpty() const { return identifiers_.empty() && tokens_.empty(); }
        bool names(std::string_view text) const;

    private:
        std::vector<std::string> identifiers_;
        std::vector<std::string> tokens_;
    };

    // This system has no keychain: the live reader answers no items.
    static std::vector<KeychainEntry> live();

    // The entries whose text holds one of the application's identifiers, or
    // (letters and numbers only) one of its product tokens of four characters
    // or more, in the order read. The reader is not called when there is
    // nothing to look for, and at most once otherwise.
    std::vector<KeychainEntry> entries(const ApplicationBundle& application) const;

private:
    Reader read_;
};

} // namespace duruzivoza
