#pragma once

#include "Shell/FileReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <cstdlib>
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

inline bool hasSessionBus() {
    return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr && std::getenv("DERUZEV_PRIVATE_SESSION_BUS") != nullptr;
}

} // namespace deruzev::test
