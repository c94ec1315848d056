#pragma once

#include "Modules/AIPermissions/PermissionStoreReading.h"

#include <QDBusConnection>
#include <memory>

namespace deruzev {

// The desktop portal's permission store over D-Bus, for the privacy-grant
// module: its Lookup method, read only (nothing is ever set or deleted). The
// store is started by the bus when it is installed but not yet running, as
// the portals themselves do; when nobody answers, the grants were not
// checked. Safe to call from a worker thread (blocking calls with a time-out).
class PermissionStoreReader final : public duruzivoza::PermissionStoreReading {
public:
    static constexpr const char* service = "org.freedesktop.impl.portal.PermissionStore";
    static constexpr const char* path = "/org/freedesktop/impl/portal/PermissionStore";
    static constexpr const char* interface = "org.freedesktop.impl.portal.PermissionStore";
    // The store's answer for a table or resource it does not hold.
    static constexpr const char* notFoundError = "org.freedesktop.portal.Error.NotFound";
    static constexpr int answerTimeoutMilliseconds = 2000;

    explicit PermissionStoreReader(QDBusConnection connection, int timeoutMilliseconds = answerTimeoutMilliseconds);

    // The session bus's store.
    static std::shared_ptr<const PermissionStoreReader> session();

    std::optional<std::vector<duruzivoza::PermissionStoreEntry>> lookup(const std::string& table,
                                                                        const std::string& resource) const override;

private:
    QDBusConnection connection_;
    int timeout_;
};

} // namespace deruzev
