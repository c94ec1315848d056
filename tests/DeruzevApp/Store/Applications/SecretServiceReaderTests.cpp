// These tests need a session bus of their own (CTest runs them under
// dbus-run-session): a fake Secret Service owns the service name on a
// connection of its own, and the reader asks it from a worker thread, as the
// uninstaller's scan does.
#include "DeruzevApp/Support/EventLoop.h"
#include "Store/Applications/SecretServiceReader.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QStringList>
#include <QVariantMap>
#include <cstdlib>
#include <future>
#include <mutex>

using namespace deruzev;
using duruzivoza::SecretServiceItem;

namespace {

using Attributes = QMap<QString, QString>;

const QString collectionPath = QStringLiteral("/org/freedesktop/secrets/collection/login");
const QString brokenCollectionPath = QStringLiteral("/org/freedesktop/secrets/collection/broken");

// A keyring with one readable collection of three items (one of which refuses
// to describe itself) and one collection that answers nothing. It records
// every member asked for.
class FakeSecretService : public QDBusVirtualObject {
public:
    FakeSecretService() { qDBusRegisterMetaType<Attributes>(); }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const auto arguments = message.arguments();
        {
            std::lock_guard lock(mutex_);
            asked_ << message.member();
        }
        QDBusMessage reply;
        const auto path = message.path();
        if (message.member() == "Get" && path == SecretServiceReader::path) {
            reply = message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(
                QList<QDBusObjectPath>{QDBusObjectPath(brokenCollectionPath), QDBusObjectPath(collectionPath)}))));
        } else if (message.member() == "Get" && path == collectionPath) {
            reply = message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(
                QList<QDBusObjectPath>{QDBusObjectPath(collectionPath + "/1"), QDBusObjectPath(collectionPath + "/2"),
                                       QDBusObjectPath(collectionPath + "/3")}))));
        } else if (message.member() == "GetAll" && path == collectionPath + "/1") {
            reply = message.createReply(QVariant(QVariantMap{
                {"Label", QStringLiteral("Zed account")},
                {"Attributes", QVariant::fromValue(Attributes{{"service", "dev.zed.Zed"}, {"username", "me"}})},
                {"Locked", false}}));
        } else if (message.member() == "GetAll" && path == collectionPath + "/3") {
            reply = message.createReply(QVariant(QVariantMap{
                {"Label", QString()},
                {"Attributes", QVariant::fromValue(Attributes{{"xdg:schema", QStringLiteral("org.example.Mail")}})}}));
        } else {
            reply = message.createErrorReply(QStringLiteral("org.freedesktop.Secret.Error.NoSuchObject"),
                                             QStringLiteral("no such object"));
        }
        return connection.send(reply);
    }
    QStringList asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    mutable std::mutex mutex_;
    QStringList asked_;
};

// The reader's answer, asked on a worker thread while this one turns the
// event loop.
std::optional<std::vector<SecretServiceItem>> readOnAWorker(const SecretServiceReader& reader) {
    auto answer = std::async(std::launch::async, [&reader] { return reader.items(); });
    EXPECT_TRUE(test::runUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return answer.get();
}

} // namespace

TEST(SecretServiceOnBus, LinuxApplicationKeyringItemsAreReadByLabelAndAttributesOnly) {
    if (std::getenv("DERUZEV_PRIVATE_SESSION_BUS") == nullptr) {
        GTEST_SKIP() << "needs a private session bus (dbus-run-session)";
    }
    auto client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("secrets-client"));
    ASSERT_TRUE(client.isConnected());
    SecretServiceReader reader(client);

    // Nobody owns the name: the keyring was not checked.
    EXPECT_FALSE(readOnAWorker(reader));

    FakeSecretService keyring;
    auto server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("secrets-server"));
    ASSERT_TRUE(server.registerVirtualObject(SecretServiceReader::path, &keyring, QDBusConnection::SubPath));
    ASSERT_TRUE(server.registerService(SecretServiceReader::service));

    const auto items = readOnAWorker(reader);
    ASSERT_TRUE(items);
    EXPECT_EQ(*items, (std::vector<SecretServiceItem>{
                          {"Zed account", {{"service", "dev.zed.Zed"}, {"username", "me"}}},
                          {"", {{"xdg:schema", "org.example.Mail"}}},
                      }));
    // Only properties were read: no session opened, nothing unlocked, no
    // secret asked for.
    for (const auto& member : keyring.asked()) {
        EXPECT_TRUE(member == "Get" || member == "GetAll") << member.toStdString();
    }

    server.unregisterService(SecretServiceReader::service);
    server.unregisterObject(SecretServiceReader::path, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(QStringLiteral("secrets-server"));
    EXPECT_FALSE(readOnAWorker(reader));
    QDBusConnection::disconnectFromBus(QStringLiteral("secrets-client"));
}
