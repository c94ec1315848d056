#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace deruzev {

// A client of the desktop's notification server (org.freedesktop.Notifications
// on the session bus). Every call is asynchronous: the calling (main) thread
// never waits on the bus, and each completion runs on the thread that made
// this object.
//
// There is no permission to ask for: notices are allowed when a server
// answers. A notice with a replace key replaces the last notice sent with the
// same key, by the id the server returned, until the server reports that
// notice closed.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";
    static constexpr const char* interface = "org.freedesktop.Notifications";
    // How long a server may take to answer before it counts as absent.
    static constexpr int answerTimeoutMilliseconds = 2000;

    struct Notice {
        QString summary;
        // Plain text; escaped for servers that read markup in bodies.
        QString body;
        // Empty: replaces nothing.
        QString replaceKey;
        // Offers the restart action when the server shows actions.
        bool offersRestart = false;
        // What the notice responder reads back by the notice's id.
        QVariantMap userInfo;
    };

    // The action every notice carries, and the restart action.
    static constexpr const char* defaultAction = "default";
    static constexpr const char* restartAction = "notice.restart.app";

    explicit DesktopNotifications(QDBusConnection connection, QObject* parent = nullptr);
    ~DesktopNotifications() override;

    // A client over the session bus.
    static std::shared_ptr<DesktopNotifications> session();

    // True when a server answers GetServerInformation in time; false without
    // a bus or a server.
    void checkServer(std::function<void(bool)> done);
    // Sends a notice; `done` gets the server's id, or nothing when it was not
    // delivered (then logged as "notification not delivered").
    void notify(Notice notice, std::function<void(std::optional<quint32>)> done);

    // The user info of a notice still shown; empty for any other id.
    QVariantMap userInfo(quint32 id) const;
    // The id the last notice of a replace key got, while it is shown.
    std::optional<quint32> shownID(const QString& replaceKey) const;

signals:
    // The user chose an action of one of our notices.
    void actionInvoked(quint32 id, const QString& action);

private slots:
    void notificationClosed(quint32 id, quint32 reason);
    void notificationActionInvoked(quint32 id, const QString& action);

private:
    void send(Notice notice, const QStringList& capabilities, std::function<void(std::optional<quint32>)> done);
    static void notDelivered(const QString& reason);

    QDBusConnection connection_;
    std::map<QString, quint32> shown_;
    std::map<quint32, QVariantMap> userInfo_;
};

} // namespace deruzev
