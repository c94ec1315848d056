#include "Store/Onboarding/OnboardingReaders.h"

#include "Access/FinderAutomation.h"
#include "Store/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace deruzev {

OnboardingReaders OnboardingReaders::live() {
    OnboardingReaders readers;
    readers.finder = [] { return duruzivoza::FinderAutomation::live().status(); };
    readers.askFinder = [] { return duruzivoza::FinderAutomation::live().request(); };
    readers.notifications = &OnboardingReaders::notificationServer;
    readers.personalFolders = [] { return duruzivoza::PersonalFolderAccess(); };
    // This system has no Full Disk Access: it is never read nor asked for.
    readers.lacking = {OnboardingPermission::fullDiskAccess, OnboardingPermission::finder};
    return readers;
}

NotificationAuthorization OnboardingReaders::notificationServer() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return NotificationAuthorization::unavailable;
    }
    const auto call = QDBusMessage::createMethodCall(
        QString::fromLatin1(DesktopNotifications::service), QString::fromLatin1(DesktopNotifications::path),
        QString::fromLatin1(DesktopNotifications::interface), "GetServerInformation");
    const QDBusMessage reply = bus.call(call, QDBus::Block, DesktopNotifications::answerTimeoutMilliseconds);
    return reply.type() == QDBusMessage::ReplyMessage ? NotificationAuthorization::authorized
                                                      : NotificationAuthorization::unavailable;
}

} // namespace deruzev
