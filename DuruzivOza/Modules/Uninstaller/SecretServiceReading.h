#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// One item of the session's Secret Service (the keyring), described by its
// label and lookup attributes only; its secret is never asked for.
struct SecretServiceItem {
    std::string label{};
    std::map<std::string, std::string> attributes{};

    // The label, else the attribute values in key order joined with " · ".
    std::string subject() const;

    friend bool operator==(const SecretServiceItem&, const SecretServiceItem&) = default;
};

// Reads the items of the session's Secret Service ("org.freedesktop.secrets"
// on the session bus). The engine only declares it; the application provides
// it over its bus connection. Callable from any thread.
class SecretServiceReading {
public:
    virtual ~SecretServiceReading() = default;

    // Every item of every collection, or nothing when no Secret Service
    // answers on the bus (the keyring was not checked). A collection or an
    // item that cannot be read is left out.
    virtual std::optional<std::vector<SecretServiceItem>> items() const = 0;
};

} // namespace duruzivoza
