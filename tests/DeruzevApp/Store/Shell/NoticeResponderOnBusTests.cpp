// These tests need a session bus of their own (CTest runs them under
// dbus-run-session); a fake notification server owns the service name on a
// connection of its own.
#include "DeruzevApp/Interface/AppFixture.h"
#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/FakeNotificationServer.h"
#include "Store/Shell/NoticeResponder.h"
#include "Store/Shell/WindowState.h"
#include "Store/Watch/WatchNotifier.h"
#include "Support/Localization.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <cstdlib>
#include <mutex>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::RunningProcess;
using duruzivoza::test::LogCapture;
using duruzivoza::test::TemporaryFolder;

namespace {

const std::string busBrowser = "/opt/Browser.app";

class NoticeResponderOnBus : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DERUZEV_PRIVATE_SESSION_BUS") == nullptr) {
            GTEST_SKIP() << "needs a private session bus (dbus-run-session)";
        }
        client_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "responder-client");
        ASSERT_TRUE(client_.isConnected());
        serve("responder-server");

        auto parts = quietParts({});
        parts.runningProcesses = [] {
            return std::vector<RunningProcess>{
                RunningProcess(20, "Browser", "/opt/Browser.app/Contents/MacOS/Browser", 500, 10, true, false, 1)};
        };
        parts.quitApplication = [this](const std::filesystem::path& bundle, bool, std::stop_token) {
            // The store quits on a worker thread.
            std::lock_guard lock(quitMutex_);
            quitBundles_.push_back(bundle.string());
            return ApplicationQuitter::Outcome::quit();
        };
        parts.startProgram = [](const std::string&) { return true; };
        store_ = std::make_unique<CleanerStore>(std::move(parts));
        notifications_ = std::make_shared<DesktopNotifications>(client_);
        responder_ = std::make_unique<NoticeResponder>(*store_, windowState_, notifications_, [this] { ++shown_; });
        responder_->install();
    }
    void TearDown() override {
        responder_.reset();
        notifications_.reset();
        for (const auto& name : servers_) {
            QDBusConnection(name).unregisterObject(DesktopNotifications::path);
            QDBusConnection(name).unregisterService(DesktopNotifications::service);
            QDBusConnection::disconnectFromBus(name);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("responder-third"));
        QDBusConnection::disconnectFromBus(QStringLiteral("responder-client"));
    }

    // A server on a connection of its own, owning the service name.
    FakeNotificationServer& serve(const QString& name) {
        servers_.push_back(name);
        fakes_.push_back(std::make_unique<FakeNotificationServer>(QStringList{"actions", "body"}));
        auto connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        EXPECT_TRUE(connection.registerVirtualObject(DesktopNotifications::path, fakes_.back().get()));
        EXPECT_TRUE(connection.registerService(DesktopNotifications::service));
        return *fakes_.back();
    }

    quint32 post(const MachineNotice& notice) {
        WatchNotifier notifier(notifications_);
        bool done = false;
        notifier.post(notice, [&] { done = true; });
        EXPECT_TRUE(runUntil([&] { return done; }));
        const auto id = notifications_->shownID(QStringLiteral("notice.") + QString::fromLatin1(rawValue(notice.kind)));
        EXPECT_TRUE(id.has_value());
        return id.value_or(0);
    }

    static void emitFrom(const QString& connection, const char* member, const QVariantList& arguments) {
        auto signal = QDBusMessage::createSignal(DesktopNotifications::path, DesktopNotifications::interface, member);
        signal.setArguments(arguments);
        QDBusConnection bus(connection);
        ASSERT_TRUE(bus.send(signal));
        // A round trip to the bus: whatever this connection sent before has
        // been routed on by the time it answers.
        ASSERT_TRUE(bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")).value());
    }
    static QVariantList action(quint32 id, const char* key) {
        return {QVariant::fromValue(id), QString::fromLatin1(key)};
    }

    // The owner clicks a memory notice; everything sent before it has then
    // been seen by the client.
    void sentinel(quint32 memoryID, int shownBefore) {
        emitFrom(servers_.back(), "ActionInvoked", action(memoryID, "default"));
        ASSERT_TRUE(runUntil([&] { return shown_ > shownBefore; }));
        settle();
    }

    QDBusConnection client_{QString()};
    std::vector<QString> servers_;
    std::vector<std::unique_ptr<FakeNotificationServer>> fakes_;
    TemporaryFolder folder_;
    UserDefaults defaults_{folder_.path()};
    WindowState windowState_{defaults_};
    std::unique_ptr<CleanerStore> store_;
    std::shared_ptr<DesktopNotifications> notifications_;
    std::unique_ptr<NoticeResponder> responder_;
    std::vector<std::string> quitBundles() {
        std::lock_guard lock(quitMutex_);
        return quitBundles_;
    }
    std::mutex quitMutex_;
    std::vector<std::string> quitBundles_;
    int shown_ = 0;
};

} // namespace

TEST_F(NoticeResponderOnBus, ClicksAndRestartsFromTheServerAreAnswered) {
    const auto disk = post({MachineNotice::Kind::disk, "Low", "disk", std::nullopt});
    const auto memory = post({MachineNotice::Kind::memory, "Memory", "memory", busBrowser});
    const auto calls = fakes_.back()->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].actions, (QStringList{"default", QString::fromStdString(duruzivoza::L("notice.open"))}));
    EXPECT_EQ(calls[1].actions,
              (QStringList{"default", QString::fromStdString(duruzivoza::L("notice.open")), "notice.restart.app",
                           QString::fromStdString(duruzivoza::L("memory.holder.restart"))}));
    for (const auto& call : calls) {
        EXPECT_EQ(call.hints.value("desktop-entry").toString(), "com.zelbrantovik.deruzev");
    }

    emitFrom(servers_.back(), "ActionInvoked", action(disk, "default"));
    ASSERT_TRUE(runUntil([&] { return shown_ == 1; }));
    EXPECT_EQ(windowState_.sidebarSelection(), SidebarSelection::ofTab(AppTab::cleanup));
    EXPECT_EQ(windowState_.focus(), ScreenFocus{});

    emitFrom(servers_.back(), "ActionInvoked", action(memory, "notice.restart.app"));
    ASSERT_TRUE(runUntil([&] { return !quitBundles().empty(); }));
    EXPECT_EQ(quitBundles(), std::vector<std::string>{busBrowser});
}

TEST_F(NoticeResponderOnBus, ClosingForgetsNothingAndChangesNothing) {
    const auto disk = post({MachineNotice::Kind::disk, "Low", "disk", std::nullopt});
    const auto memory = post({MachineNotice::Kind::memory, "Memory", "memory", std::nullopt});
    windowState_.setSidebarSelection(SidebarSelection::history());
    emitFrom(servers_.back(), "NotificationClosed", {QVariant::fromValue(disk), QVariant::fromValue(quint32(2))});
    sentinel(memory, 0);
    EXPECT_EQ(shown_, 1);
    // A closed notice may still be clicked from the server's history.
    emitFrom(servers_.back(), "ActionInvoked", action(disk, "default"));
    ASSERT_TRUE(runUntil([&] { return shown_ == 2; }));
    EXPECT_EQ(windowState_.sidebarSelection(), SidebarSelection::ofTab(AppTab::cleanup));
}

TEST_F(NoticeResponderOnBus, OtherSendersUnknownIdsAndUnknownActionsDoNothing) {
    const auto disk = post({MachineNotice::Kind::disk, "Low", "disk", std::nullopt});
    const auto memory = post({MachineNotice::Kind::memory, "Memory", "memory", busBrowser});
    auto third = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "responder-third");
    ASSERT_TRUE(third.isConnected());
    emitFrom("responder-third", "ActionInvoked", action(disk, "default"));
    emitFrom("responder-third", "ActionInvoked", action(memory, "notice.restart.app"));
    emitFrom(servers_.back(), "ActionInvoked", action(disk + 1000, "default"));
    emitFrom(servers_.back(), "ActionInvoked", action(disk, "notice.snooze"));
    sentinel(memory, 0);
    EXPECT_EQ(shown_, 1);
    EXPECT_EQ(windowState_.sidebarSelection(), SidebarSelection::ofTab(AppTab::memory));
    EXPECT_TRUE(quitBundles().empty());
}

TEST_F(NoticeResponderOnBus, ANewOwnerOfTheNameIsHeardAndTheOldOneNoLonger) {
    const auto disk = post({MachineNotice::Kind::disk, "Low", "disk", std::nullopt});
    const auto memory = post({MachineNotice::Kind::memory, "Memory", "memory", busBrowser});
    const QString old = servers_.back();
    ASSERT_TRUE(QDBusConnection(old).unregisterService(DesktopNotifications::service));
    serve("responder-server-2");
    // The client learns of the new owner from the bus; until then the new
    // owner's clicks are not heard, so click again until one is.
    ASSERT_TRUE(runUntil(
        [&] {
            if (shown_ == 0) {
                emitFrom(servers_.back(), "ActionInvoked", action(disk, "default"));
            }
            return shown_ > 0;
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(windowState_.sidebarSelection(), SidebarSelection::ofTab(AppTab::cleanup));
    const int before = shown_;
    emitFrom(old, "ActionInvoked", action(memory, "notice.restart.app"));
    sentinel(memory, before);
    EXPECT_EQ(shown_, before + 1);
    EXPECT_TRUE(quitBundles().empty());
}

// Without a notification server the application starts, and each notice is
// logged once as not delivered without anything waiting for the bus.
TEST(NoticeResponderWithoutServerOnBus, TheApplicationStartsAndEachPostLogsOnce) {
    if (std::getenv("DERUZEV_PRIVATE_SESSION_BUS") == nullptr) {
        GTEST_SKIP() << "needs a private session bus (dbus-run-session)";
    }
    AppFixture fixture;
    auto app = fixture.make();
    ASSERT_TRUE(app->noticeResponder().isInstalled());
    WatchNotifier notifier;
    EXPECT_EQ(&notifier.notifications(), &app->noticeResponder().notifications())
        << "one client of the notification service";
    LogCapture log;
    int done = 0;
    for (int i = 0; i < 2; ++i) {
        notifier.post({MachineNotice::Kind::disk, "Low", "disk", std::nullopt}, [&] { ++done; });
        EXPECT_EQ(done, 0) << "posting returns before the bus answers";
    }
    ASSERT_TRUE(runUntil([&] { return done == 2; }));
    int lines = 0;
    for (const auto& entry : log.entries("app")) {
        lines += entry.message.starts_with("notification not delivered") ? 1 : 0;
    }
    EXPECT_EQ(lines, 2);
}

TEST_F(NoticeResponderOnBus, OnlyTheNewest64NoticesAreAnswered) {
    std::vector<quint32> ids;
    for (int i = 0; i < 65; ++i) {
        DesktopNotifications::Notice notice;
        notice.summary = QStringLiteral("Low");
        notice.userInfo = QVariantMap{{"kind", "disk"}};
        std::optional<quint32> id;
        notifications_->notify(notice, [&](std::optional<quint32> given) { id = given.value_or(0); });
        ASSERT_TRUE(runUntil([&] { return id.has_value(); }));
        ids.push_back(*id);
    }
    EXPECT_FALSE(notifications_->isOurs(ids.front()));
    EXPECT_EQ(notifications_->userInfo(ids.front()), QVariantMap());
    EXPECT_TRUE(notifications_->isOurs(ids[1]));
    EXPECT_TRUE(notifications_->isOurs(ids.back()));

    const auto memory = post({MachineNotice::Kind::memory, "Memory", "memory", std::nullopt});
    emitFrom(servers_.back(), "ActionInvoked", action(ids.front(), "default"));
    sentinel(memory, 0);
    EXPECT_EQ(shown_, 1) << "the oldest notice is forgotten";
}
