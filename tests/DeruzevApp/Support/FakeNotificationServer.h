#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>
#include <mutex>
#include <vector>

namespace deruzev::test {

// A desktop notification server for tests: registered as an object on a
// connection of its own, it answers the server information and capabilities,
// records each Notify call and hands out ids from 101 up (a replaced notice
// keeps its id).
class FakeNotificationServer : public QDBusVirtualObject {
public:
    struct Call {
        quint32 replaces = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    explicit FakeNotificationServer(QStringList capabilities) : capabilities_(std::move(capabilities)) {}

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const auto member = message.member();
        QDBusMessage reply;
        if (member == "GetServerInformation") {
            reply = message.createReply(QVariantList{"fake", "test", "1", "1.2"});
        } else if (member == "GetCapabilities") {
            reply = message.createReply(QVariant(capabilities_));
        } else if (member == "Notify") {
            const auto arguments = message.arguments();
            std::lock_guard lock(mutex_);
            Call call{arguments.at(1).toUInt(), arguments.at(3).toString(), arguments.at(4).toString(),
                      arguments.at(5).toStringList(), qdbus_cast<QVariantMap>(arguments.at(6))};
            calls_.push_back(call);
            reply = message.createReply(QVariant::fromValue<quint32>(call.replaces ? call.replaces : ++lastID_));
        } else {
            return false;
        }
        return connection.send(reply);
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    QStringList capabilities_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    quint32 lastID_ = 100;
};

} // namespace deruzev::test
