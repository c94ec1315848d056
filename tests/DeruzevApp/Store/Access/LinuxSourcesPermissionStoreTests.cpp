// The desktop portal's permission store read over a session bus of the
// test's own (CTest runs these under dbus-run-session): a small fake store
// owns the service name on a connection of its own, and the reader asks it
// from a worker thread, as the privacy-grant module's scan does.
#include "DeruzevApp/Support/EventLoop.h"
#include "Modules/AIPermissions/AIPermissionCleaner.h"
#include "Store/Access/PermissionStoreReader.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QStringList>
#include <cstdlib>
#include <future>
#include <mutex>

using namespace deruzev;
using duruzivoza::PermissionStoreEntry;

namespace {

using Permissions = QMap<QString, QStringList>;

// A store with the camera of two applications and the location of one; every
// other table or resource is unknown to it. It records every member asked for.
class FakePermissionStore : public QDBusVirtualObject {
public:
    FakePermissionStore() { qDBusRegisterMetaType<Permissions>(); }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const auto arguments = message.arguments();
        {
            std::lock_guard lock(mutex_);
            asked_ << message.member();
        }
        const auto table = arguments.value(0).toString();
        const auto resource = arguments.value(1).toString();
        Permissions permissions;
        if (message.member() == "Lookup" && table == "devices" && resource == "camera") {
            permissions = {{"com.anthropic.claude", {"yes"}}, {"org.example.Paint", {"no"}}};
        } else if (message.member() == "Lookup" && table == "location" && resource == "location") {
            permissions = {{"com.openai.chat", {"EXACT", "1700000000"}}};
        } else {
            return connection.send(message.createErrorReply(QString::fromLatin1(PermissionStoreReader::notFoundError),
                                                            QStringLiteral("No entry")));
        }
        return connection.send(message.createReply(
            QVariantList{QVariant::fromValue(permissions), QVariant::fromValue(QDBusVariant(QVariant(0)))}));
    }
    QStringList asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    mutable std::mutex mutex_;
    QStringList asked_;
};

// A question asked on a worker thread while this one turns the event loop.
template <typename Question>
auto onAWorker(Question question) {
    auto answer = std::async(std::launch::async, std::move(question));
    EXPECT_TRUE(test::runUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return answer.get();
}

} // namespace

TEST(LinuxSourcesPermissionStoreOnBus, GrantsAreReadFromTheStoreAndNoStoreIsANote) {
    if (std::getenv("DERUZEV_PRIVATE_SESSION_BUS") == nullptr) {
        GTEST_SKIP() << "needs a private session bus (dbus-run-session)";
    }
    auto client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("store-client"));
    ASSERT_TRUE(client.isConnected());
    const auto reader = std::make_shared<const PermissionStoreReader>(client);
    const duruzivoza::AIPermissionCleaner module(reader);

    // Nobody owns the name: not read, and the module says so in one note.
    EXPECT_FALSE(onAWorker([&] { return reader->lookup("devices", "camera"); }));
    const auto unread = onAWorker([&] { return module.scan(std::stop_token{}, {}); });
    ASSERT_EQ(unread.items.size(), 1u);
    EXPECT_EQ(unread.items[0].id, "permission.no-store");
    EXPECT_EQ(unread.items[0].title, duruzivoza::L("permission.no_store.title"));
    EXPECT_TRUE(unread.failures.empty());

    FakePermissionStore store;
    auto server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("store-server"));
    ASSERT_TRUE(server.registerVirtualObject(PermissionStoreReader::path, &store, QDBusConnection::SubPath));
    ASSERT_TRUE(server.registerService(PermissionStoreReader::service));

    EXPECT_EQ(onAWorker([&] { return reader->lookup("devices", "camera"); }),
              (std::vector<PermissionStoreEntry>{{"com.anthropic.claude", {"yes"}}, {"org.example.Paint", {"no"}}}));
    // A table the store does not hold is empty, not unread.
    EXPECT_EQ(onAWorker([&] { return reader->lookup("screenshot", "screenshot"); }),
              std::vector<PermissionStoreEntry>{});

    // The AI tools' grants as rows; other applications are left out.
    const auto result = onAWorker([&] { return module.scan(std::stop_token{}, {}); });
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& item : result.items) {
        rows.emplace_back(item.id, item.groupID.value_or(""));
    }
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{
                        {"permission.com.anthropic.claude.camera", "permission.granted"},
                        {"permission.com.openai.chat.location", "permission.granted"},
                    }));
    EXPECT_EQ(result.items[0].title,
              duruzivoza::L("permission.row.title", "Claude", duruzivoza::L("permission.service.camera")));
    // Only looked up: nothing set, deleted or changed.
    for (const auto& member : store.asked()) {
        EXPECT_EQ(member, "Lookup");
    }

    server.unregisterService(PermissionStoreReader::service);
    server.unregisterObject(PermissionStoreReader::path, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(QStringLiteral("store-server"));
    EXPECT_FALSE(onAWorker([&] { return reader->lookup("devices", "camera"); }));
    QDBusConnection::disconnectFromBus(QStringLiteral("store-client"));
}
