#pragma once

#include "Interface/Frame/FileReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <cstdlib>
#include <utility>
#include <vector>

namespace deruzev::test {

// The bus tests run on a session bus of their own (CTest starts them under
// dbus-run-session); the fake file manager sits on a second connection and
// notes what it was asked to show.
class FakeFileManager final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const bool items = message.member() == QLatin1String("ShowItems");
        const bool folders = message.member() == QLatin1String("ShowFolders");
        if (message.interface() != DesktopFileReveal::interface || (!items && !folders)) {
            return false;
        }
        const auto arguments = message.arguments();
        if (arguments.size() == 2) {
            (items ? shown : shownFolders).push_back(arguments[0].toStringList());
            startupIDs.push_back(arguments[1].toString());
        }
        connection.send(message.createReply());
        return true;
    }

    std::vector<QStringList> shown;        // ShowItems
    std::vector<QStringList> shownFolders; // ShowFolders
    std::vector<QString> startupIDs;
};

// The fake on a session-bus connection of its own, owning the file
// manager's name for as long as this lives (also when a test stops early).
class FakeFileManagerOnBus {
public:
    explicit FakeFileManagerOnBus(QString connectionName = QStringLiteral("fake-file-manager"))
        : name_(std::move(connectionName)), bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_)) {
        registered_ = bus_.isConnected() && bus_.registerVirtualObject(DesktopFileReveal::objectPath, &manager) &&
                      bus_.registerService(DesktopFileReveal::service);
    }
    ~FakeFileManagerOnBus() {
        bus_.unregisterService(DesktopFileReveal::service);
        bus_.unregisterObject(DesktopFileReveal::objectPath);
        QDBusConnection::disconnectFromBus(name_);
    }
    FakeFileManagerOnBus(const FakeFileManagerOnBus&) = delete;
    FakeFileManagerOnBus& operator=(const FakeFileManagerOnBus&) = delete;

    bool isRegistered() const { return registered_; }

    FakeFileManager manager;

private:
    QString name_;
    QDBusConnection bus_;
    bool registered_ = false;
};

inline bool hasSessionBus() {
    return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr && std::getenv("DERUZEV_PRIVATE_SESSION_BUS") != nullptr;
}

} // namespace deruzev::test
