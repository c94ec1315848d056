#pragma once

#include "Store/Watch/DesktopNotifications.h"
#include "Store/Watch/WatchNotifying.h"

#include <memory>

namespace deruzev {

// The watch's notices as desktop notifications. Growth notices stand side by
// side; a shortage notice replaces the last one of its kind ("notice.memory",
// "notice.disk"). Copies share one client.
class WatchNotifier final : public WatchNotifying {
public:
    // Over the session bus.
    WatchNotifier();
    explicit WatchNotifier(std::shared_ptr<DesktopNotifications> notifications);

    void say(std::int64_t reclaimableBytes, Completion done) override;
    void post(const MachineNotice& notice, Completion done) override;
    // True when a notification server answers; failures are logged.
    void requestPermission(std::function<void(bool)> done) override;
    void isPermitted(std::function<void(std::optional<bool>)> done) override;

    // The user info a shortage notice carries: "kind", and "restartBundlePath"
    // when it offers a restart.
    static QVariantMap userInfo(const MachineNotice& notice);

    DesktopNotifications& notifications() { return *notifications_; }

private:
    std::shared_ptr<DesktopNotifications> notifications_;
};

} // namespace deruzev
