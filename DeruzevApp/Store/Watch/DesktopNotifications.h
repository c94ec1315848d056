#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <deque>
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
//
// The user info of the newest notices is kept by their ids, also after they
// close (some servers let a closed notice be clicked from their history). Only
// what the server says about those ids is passed on, and only from the
// current owner of the service name: another client of the bus, an id of
// another application or of an earlier run is never heard.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";
    static constexpr const char* interface = "org.freedesktop.Notifications";
    // How long a server may take to answer before it counts as absent.
    static constexpr int answerTimeoutMilliseconds = 2000;
    // How many notices' user info is kept.
    static constexpr std::size_t rememberedNotices = 64;
    // The desktop entry servers group our notices under.
    static constexpr const char* desktopEntry = "com.zelbrantovik.deruzev";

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

    // The one client over the session bus, shared by everyone holding it.
    static std::shared_ptr<DesktopNotifications> session();

    // Starts listening to the server's ActionInvoked and NotificationClosed
    // signals (once).
    void install();
    bool isInstalled() const { return installed_; }

    // True when a server answers GetServerInformation in time; false without
    // a bus or a server.
    void checkServer(std::function<void(bool)> done);
    // Sends a notice; `done` gets the server's id, or nothing when it was not
    // delivered (then logged as "notification not delivered").
    void notify(Notice notice, std::function<void(std::optional<quint32>)> done);

    // The user info of one of the newest notices we posted; empty for any
    // other id.
    QVariantMap userInfo(quint32 id) const;
    bool isOurs(quint32 id) const;
    // The id the last notice of a replace key got, while it is shown.
    std::optional<quint32> shownID(const QString& replaceKey) const;

signals:
    // The user chose an action of one of our notices.
    void actionInvoked(quint32 id, const QString& action);
    // One of our notices was closed; the reason as the server gave it (2: by the user).
    void closed(quint32 id, quint32 reason);

private slots:
    void notificationClosed(quint32 id, quint32 reason);
    void notificationActionInvoked(quint32 id, const QString& action);

private:
    void send(Notice notice, const QStringList& capabilities, std::function<void(std::optional<quint32>)> done);
    static void notDelivered(const QString& reason);

    QDBusConnection connection_;
    std::map<QString, quint32> shown_;
    // Oldest first.
    std::deque<std::pair<quint32, QVariantMap>> userInfo_;
    bool installed_ = false;
};

} // namespace deruzev
