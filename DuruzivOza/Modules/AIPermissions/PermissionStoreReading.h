#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace duruzivoza {

// One application's entry for one resource of the desktop portal's
// permission store: its application id and the permission texts stored for
// it ("yes", "no", "ask"; for the location an accuracy and a time).
struct PermissionStoreEntry {
    std::string applicationID{};
    std::vector<std::string> permissions{};

    friend bool operator==(const PermissionStoreEntry&, const PermissionStoreEntry&) = default;
};

// Reads the desktop portal's permission store
// ("org.freedesktop.impl.portal.PermissionStore" on the session bus). The
// engine only declares it; the application provides it over its bus
// connection. Read only; callable from any thread.
class PermissionStoreReading {
public:
    virtual ~PermissionStoreReading() = default;

    // The entries of one resource of a table (table "devices", resource
    // "camera"); empty when the store holds no such table or resource;
    // nothing when no permission store answers on the bus.
    virtual std::optional<std::vector<PermissionStoreEntry>> lookup(const std::string& table,
                                                                    const std::string& resource) const = 0;
};

// No permission store answered: the grants were not checked (no failure).
class PermissionStoreAbsent : public std::exception {
public:
    const char* what() const noexcept override { return "no permission store answers on the session bus"; }
};

} // namespace duruzivoza
