#pragma once

#include "Modules/Uninstaller/SecretServiceReading.h"

#include <QDBusConnection>
#include <QString>

namespace deruzev {

// The session's Secret Service over D-Bus, for the uninstaller: the label and
// lookup attributes of every item in every collection, read through the
// standard properties. No session is opened and no secret is ever asked for;
// a service that is not running is not started. Safe to call from a worker
// thread (blocking calls with a time-out).
class SecretServiceReader final : public duruzivoza::SecretServiceReading {
public:
    static constexpr const char* service = "org.freedesktop.secrets";
    static constexpr const char* path = "/org/freedesktop/secrets";
    static constexpr const char* serviceInterface = "org.freedesktop.Secret.Service";
    static constexpr const char* collectionInterface = "org.freedesktop.Secret.Collection";
    static constexpr const char* itemInterface = "org.freedesktop.Secret.Item";
    static constexpr int answerTimeoutMilliseconds = 2000;

    explicit SecretServiceReader(QDBusConnection connection, int timeoutMilliseconds = answerTimeoutMilliseconds);

    // The session bus's service.
    static std::shared_ptr<const SecretServiceReader> session();

    std::optional<std::vector<duruzivoza::SecretServiceItem>> items() const override;

private:
    QDBusConnection connection_;
    int timeout_;
};

} // namespace deruzev
