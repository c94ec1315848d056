#include "Store/Watch/DesktopNotifications.h"

#include "Store/Text/QtText.h"
#include "Support/CleanerLog.h"
#include "Support/Localization.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <algorithm>

namespace deruzev {

namespace {

QDBusMessage call(const char* method) {
    return QDBusMessage::createMethodCall(DesktopNotifications::service, DesktopNotifications::path,
                                          DesktopNotifications::interface, method);
}

// Runs `answered` on the receiver's thread once the call has an answer.
void whenAnswered(QObject* receiver, const QDBusPendingCall& pending,
                  std::function<void(QDBusPendingCallWatcher&)> answered) {
    auto* watcher = new QDBusPendingCallWatcher(pending, receiver);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, receiver,
                     [answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         answered(*finished);
                     });
}

} // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection)) {}

void DesktopNotifications::install() {
    if (installed_ || !connection_.isConnected()) {
        return;
    }
    // Connected through the service name: the bus library delivers these only
    // from the name's current owner, and follows a change of owner.
    installed_ = connection_.connect(service, path, interface, "NotificationClosed", this,
                                     SLOT(notificationClosed(quint32, quint32))) &&
                 connection_.connect(service, path, interface, "ActionInvoked", this,
                                     SLOT(notificationActionInvoked(quint32, QString)));
}

DesktopNotifications::~DesktopNotifications() {
    if (installed_ && connection_.isConnected()) {
        connection_.disconnect(service, path, interface, "NotificationClosed", this,
                               SLOT(notificationClosed(quint32, quint32)));
        connection_.disconnect(service, path, interface, "ActionInvoked", this,
                               SLOT(notificationActionInvoked(quint32, QString)));
    }
}

std::shared_ptr<DesktopNotifications> DesktopNotifications::session() {
    // Main thread only, like every use of the client.
    static std::weak_ptr<DesktopNotifications> shared;
    auto client = shared.lock();
    if (!client) {
        client = std::make_shared<DesktopNotifications>(QDBusConnection::sessionBus());
        shared = client;
    }
    return client;
}

void DesktopNotifications::checkServer(std::function<void(bool)> done) {
    if (!connection_.isConnected()) {
        done(false);
        return;
    }
    whenAnswered(this, connection_.asyncCall(call("GetServerInformation"), answerTimeoutMilliseconds),
                 [done = std::move(done)](QDBusPendingCallWatcher& answer) { done(!answer.isError()); });
}

void DesktopNotifications::notify(Notice notice, std::function<void(std::optional<quint32>)> done) {
    if (!connection_.isConnected()) {
        notDelivered(QStringLiteral("no session bus"));
        done(std::nullopt);
        return;
    }
    // The server's capabilities decide the actions and the body's form; ask
    // each time, since the server may have been replaced.
    whenAnswered(this, connection_.asyncCall(call("GetCapabilities"), answerTimeoutMilliseconds),
                 [this, notice = std::move(notice), done = std::move(done)](QDBusPendingCallWatcher& answer) mutable {
                     QDBusPendingReply<QStringList> reply = answer;
                     if (reply.isError()) {
                         notDelivered(reply.error().message());
                         done(std::nullopt);
                         return;
                     }
                     send(std::move(notice), reply.value(), std::move(done));
                 });
}

void DesktopNotifications::send(Notice notice, const QStringList& capabilities,
                                std::function<void(std::optional<quint32>)> done) {
    QStringList actions{defaultAction, qtText(duruzivoza::L("notice.open"))};
    if (notice.offersRestart && capabilities.contains(QStringLiteral("actions"))) {
        actions << restartAction << qtText(duruzivoza::L("memory.holder.restart"));
    }
    // Notices carry process names: a server reading markup must see them as text.
    const QString body =
        capabilities.contains(QStringLiteral("body-markup")) ? notice.body.toHtmlEscaped() : notice.body;
    quint32 replaces = 0;
    if (!notice.replaceKey.isEmpty()) {
        if (auto found = shown_.find(notice.replaceKey); found != shown_.end()) {
            replaces = found->second;
        }
    }
    auto message = call("Notify");
    message << QStringLiteral("Deruzev") << QVariant::fromValue<quint32>(replaces) << QString() << notice.summary
            << body << actions << QVariantMap{{QStringLiteral("desktop-entry"), QString::fromLatin1(desktopEntry)}}
            << QVariant::fromValue<qint32>(-1);
    whenAnswered(this, connection_.asyncCall(message, answerTimeoutMilliseconds),
                 [this, notice = std::move(notice), done = std::move(done)](QDBusPendingCallWatcher& answer) {
                     QDBusPendingReply<quint32> reply = answer;
                     if (reply.isError()) {
                         notDelivered(reply.error().message());
                         done(std::nullopt);
                         return;
                     }
                     const quint32 id = reply.value();
                     if (!notice.replaceKey.isEmpty()) {
                         shown_[notice.replaceKey] = id;
                     }
                     // A replaced notice keeps its id: it becomes the newest.
                     std::erase_if(userInfo_, [id](const auto& entry) { return entry.first == id; });
                     userInfo_.emplace_back(id, notice.userInfo);
                     while (userInfo_.size() > rememberedNotices) {
                         userInfo_.pop_front();
                     }
                     done(id);
                 });
}

void DesktopNotifications::notDelivered(const QString& reason) {
    duruzivoza::CleanerLog::app().error("notification not delivered: %{public}s", {reason.toStdString()});
}

QVariantMap DesktopNotifications::userInfo(quint32 id) const {
    for (const auto& [known, info] : userInfo_) {
        if (known == id) {
            return info;
        }
    }
    return {};
}

bool DesktopNotifications::isOurs(quint32 id) const {
    return std::any_of(userInfo_.begin(), userInfo_.end(), [id](const auto& entry) { return entry.first == id; });
}

std::optional<quint32> DesktopNotifications::shownID(const QString& replaceKey) const {
    auto found = shown_.find(replaceKey);
    return found == shown_.end() ? std::nullopt : std::optional<quint32>(found->second);
}

void DesktopNotifications::notificationClosed(quint32 id, quint32 reason) {
    // A closed notice is replaced by nothing; its user info is kept.
    std::erase_if(shown_, [id](const auto& entry) { return entry.second == id; });
    if (isOurs(id)) {
        emit closed(id, reason);
    }
}

void DesktopNotifications::notificationActionInvoked(quint32 id, const QString& action) {
    if (isOurs(id)) {
        emit actionInvoked(id, action);
    }
}

} // namespace deruzev

#include "moc_DesktopNotifications.cpp"
