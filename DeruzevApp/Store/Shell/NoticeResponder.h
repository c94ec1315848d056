#pragma once

#include "Store/Watch/DesktopNotifications.h"
#include "Store/Watch/MachineNotice.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace deruzev {

class CleanerStore;
class WindowState;

// The application's side of the watch's desktop notices: a click on a notice
// brings up the main window where the notice points, and a notice's restart
// action quits and reopens the application holding the memory.
//
// It answers only what the notification client passes on (our own notices,
// from the server that owns the name), and it takes the restart's bundle path
// from the user info this process kept for the notice, never from the bus.
class NoticeResponder : public QObject {
    Q_OBJECT
public:
    // The action every notice carries (a click on the notice itself), the
    // restart action, and what a notice closed by the user counts as.
    static constexpr const char* clickAction = DesktopNotifications::defaultAction;
    static constexpr const char* restartAction = DesktopNotifications::restartAction;
    static constexpr const char* dismissAction = "notice.dismissed";
    // The reason a server gives for a notice the user closed.
    static constexpr quint32 dismissedByUser = 2;
    static constexpr int restartHolderLimit = 50;

    // `show` brings the main window forward; the presenter's when empty.
    NoticeResponder(CleanerStore& store, WindowState& windowState,
                    std::shared_ptr<DesktopNotifications> notifications = DesktopNotifications::session(),
                    std::function<void()> show = {});

    // Listens to the client's notices. Runs once, at start-up.
    void install();
    bool isInstalled() const { return installed_; }
    DesktopNotifications& notifications() { return *notifications_; }

    // The user info a notice carries: "kind", and "restartBundlePath" when the
    // notice offers a restart.
    static QVariantMap userInfo(const MachineNotice& notice);

    // Answers an action on a notice with this user info; `done` runs when the
    // whole answer is over (after a restart's quit and reopen).
    void receive(const QString& action, const QVariantMap& userInfo, std::function<void()> done = {});

private:
    void respond(const QString& action, std::optional<MachineNotice::Kind> kind,
                 std::optional<std::string> restartBundlePath, std::function<void()> done);
    void navigate(std::optional<MachineNotice::Kind> kind);
    void restart(const std::string& bundlePath, std::function<void()> done);

    CleanerStore* store_;
    WindowState* windowState_;
    std::shared_ptr<DesktopNotifications> notifications_;
    std::function<void()> show_;
    bool installed_ = false;
};

} // namespace deruzev
