#include "Store/Onboarding/OnboardingReaders.h"

#include "Store/Watch/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace deruzev {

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
