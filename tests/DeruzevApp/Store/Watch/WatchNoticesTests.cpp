#include "DeruzevApp/Support/EventLoop.h"
#include "DeruzevApp/Support/FakeNotificationServer.h"
#include "Store/Text/RelativeAge.h"
#include "Store/Watch/DesktopNotifications.h"
#include "Store/Watch/MachineNotice.h"
#include "Store/Watch/WatchNotifier.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <cstdlib>
#include <mutex>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::L;
using duruzivoza::MemoryHolder;
using duruzivoza::ByteCountText::file;

namespace {

using Clock = std::chrono::system_clock;
const Clock::time_point now = Clock::from_time_t(1'800'000'000);

MemoryHolder holder(std::string name, std::optional<std::string> bundle, bool canSignal,
                    std::optional<Clock::time_point> started) {
    MemoryHolder made;
    made.id = bundle ? *bundle : "pid:40";
    made.name = std::move(name);
    made.bundlePath = std::move(bundle);
    duruzivoza::RunningProcess process;
    process.pid = 40;
    process.footprintBytes = 3'000'000'000;
    process.canSignal = canSignal;
    process.startDate = started;
    made.processes.push_back(process);
    return made;
}

} // namespace

TEST(MachineNotices, MemoryBodyNamesTheHeaviestHolder) {
    const auto opened = now - std::chrono::hours(50);
    const duruzivoza::DockerMemory docker{8'000'000'000, 1'500'000'000, 3, false};
    const auto footprint = file(3'000'000'000);
    struct Case {
        const char* name;
        std::optional<MemoryHolder> heaviest;
        bool isDocker;
        std::optional<duruzivoza::DockerMemory> docker;
        std::string body;
    };
    const Case cases[] = {
        {"no holder", std::nullopt, false, std::nullopt, L("notice.memory.look")},
        {"container engine with figures", holder("Docker", "/Applications/Docker.app", true, opened), true, docker,
         L("notice.memory.docker", footprint, file(1'500'000'000))},
        {"container engine whose figures failed", holder("Docker", "/Applications/Docker.app", true, opened), true,
         std::nullopt, L("notice.memory.program", std::string("Docker"), footprint)},
        {"application with an opening date", holder("Browser", "/Applications/Browser.app", true, opened), false,
         std::nullopt, L("notice.memory.app", std::string("Browser"), footprint, RelativeAge::text(opened, now))},
        {"application without an opening date", holder("Browser", "/Applications/Browser.app", true, std::nullopt),
         false, std::nullopt, L("notice.memory.program", std::string("Browser"), footprint)},
        {"application this user cannot end", holder("Browser", "/Applications/Browser.app", false, opened), false,
         std::nullopt, L("notice.memory.program", std::string("Browser"), footprint)},
        {"program without a bundle", holder("worker", std::nullopt, true, opened), false, std::nullopt,
         L("notice.memory.program", std::string("worker"), footprint)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MachineNotices::memoryBody(c.heaviest, c.isDocker, c.docker, now), c.body) << c.name;
    }
}

TEST(MachineNotices, UserInfoCarriesTheRestartPathOnlyWhenOffered) {
    MachineNotice notice{MachineNotice::Kind::memory, "t", "b", std::nullopt};
    auto info = WatchNotifier::userInfo(notice);
    EXPECT_EQ(info.keys(), QStringList{"kind"});
    EXPECT_EQ(info.value("kind").toString(), "memory");
    notice.restartBundlePath = "/Applications/Browser.app";
    info = WatchNotifier::userInfo(notice);
    EXPECT_EQ(info.value("restartBundlePath").toString(), "/Applications/Browser.app");
}

TEST(DesktopNotifications, WithoutABusNothingIsPermittedOrDelivered) {
    auto connection = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/deruzev-bus"),
                                                    QStringLiteral("deruzev-no-bus"));
    ASSERT_FALSE(connection.isConnected());
    WatchNotifier notifier(std::make_shared<DesktopNotifications>(connection));
    duruzivoza::test::LogCapture log;
    std::optional<bool> permitted;
    std::optional<std::optional<bool>> checked;
    bool posted = false;
    notifier.requestPermission([&](bool granted) { permitted = granted; });
    notifier.isPermitted([&](std::optional<bool> answer) { checked = answer; });
    notifier.post(MachineNotice{MachineNotice::Kind::disk, "t", "b", std::nullopt}, [&] { posted = true; });
    ASSERT_TRUE(runUntil([&] { return permitted && checked && posted; }));
    EXPECT_FALSE(*permitted);
    EXPECT_EQ(*checked, std::optional<bool>(false));
    bool logged = false;
    for (const auto& entry : log.entries("app")) {
        logged = logged || entry.message.find("notification not delivered") != std::string::npos;
    }
    EXPECT_TRUE(logged);
    QDBusConnection::disconnectFromBus(QStringLiteral("deruzev-no-bus"));
}

// The tests below need a session bus of their own (CTest runs them under
// dbus-run-session); a fake notification server answers on it.
namespace {

class DesktopNotificationsOnBus : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DERUZEV_PRIVATE_SESSION_BUS") == nullptr) {
            GTEST_SKIP() << "needs a private session bus (dbus-run-session)";
        }
        client_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "deruzev-client");
        ASSERT_TRUE(client_.isConnected());
    }
    void TearDown() override {
        if (server_) {
            auto connection = QDBusConnection(QStringLiteral("deruzev-server"));
            connection.unregisterObject(DesktopNotifications::path);
            connection.unregisterService(DesktopNotifications::service);
            QDBusConnection::disconnectFromBus(QStringLiteral("deruzev-server"));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("deruzev-client"));
    }
    void serve(QStringList capabilities) {
        server_ = std::make_unique<FakeNotificationServer>(std::move(capabilities));
        auto connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "deruzev-server");
        ASSERT_TRUE(connection.registerVirtualObject(DesktopNotifications::path, server_.get()));
        ASSERT_TRUE(connection.registerService(DesktopNotifications::service));
    }
    void post(WatchNotifier& notifier, const MachineNotice& notice) {
        bool done = false;
        notifier.post(notice, [&] { done = true; });
        ASSERT_TRUE(runUntil([&] { return done; }));
    }

    QDBusConnection client_{QString()};
    std::unique_ptr<FakeNotificationServer> server_;
};

} // namespace

TEST_F(DesktopNotificationsOnBus, ShortageNoticesReplaceTheirKindGrowthNoticesNothing) {
    serve({"actions", "body"});
    WatchNotifier notifier(std::make_shared<DesktopNotifications>(client_));
    std::optional<bool> permitted;
    notifier.isPermitted([&](std::optional<bool> answer) { permitted = answer.value_or(false); });
    ASSERT_TRUE(runUntil([&] { return permitted.has_value(); }));
    EXPECT_TRUE(*permitted);

    post(notifier, {MachineNotice::Kind::disk, "Low", "first", std::nullopt});
    post(notifier, {MachineNotice::Kind::memory, "Memory", "other kind", std::nullopt});
    post(notifier, {MachineNotice::Kind::disk, "Low", "second", std::nullopt});
    for (int i = 0; i < 2; ++i) {
        bool said = false;
        notifier.say(5'000'000'000, [&] { said = true; });
        ASSERT_TRUE(runUntil([&] { return said; }));
    }
    const auto calls = server_->calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].replaces, 0u);
    EXPECT_EQ(calls[1].replaces, 0u) << "another kind replaces nothing";
    EXPECT_EQ(calls[2].replaces, 101u) << "the second disk notice carries the first's id";
    EXPECT_EQ(calls[3].replaces, 0u);
    EXPECT_EQ(calls[4].replaces, 0u) << "growth notices stand side by side";
    EXPECT_EQ(calls[3].summary.toStdString(), L("watch.notification.title"));
}

TEST_F(DesktopNotificationsOnBus, RestartActionOnlyWithAPathAndAServerShowingActions) {
    const QStringList open{"default", QString::fromStdString(L("notice.open"))};
    const QStringList restart{"default", QString::fromStdString(L("notice.open")), "notice.restart.app",
                              QString::fromStdString(L("memory.holder.restart"))};
    struct Case {
        bool serverActions;
        bool path;
        QStringList actions;
    };
    for (const auto& c : {Case{true, true, restart}, Case{true, false, open}, Case{false, true, open}}) {
        serve(c.serverActions ? QStringList{"actions"} : QStringList{});
        WatchNotifier notifier(std::make_shared<DesktopNotifications>(client_));
        post(notifier, {MachineNotice::Kind::memory, "Memory", "body",
                        c.path ? std::optional<std::string>("/Applications/Browser.app") : std::nullopt});
        ASSERT_EQ(server_->calls().size(), 1u);
        EXPECT_EQ(server_->calls()[0].actions, c.actions) << c.serverActions << c.path;
        TearDown();
        server_.reset();
        SetUp();
    }
}

TEST_F(DesktopNotificationsOnBus, BodiesAreEscapedForServersReadingMarkup) {
    serve({"body-markup"});
    WatchNotifier notifier(std::make_shared<DesktopNotifications>(client_));
    post(notifier, {MachineNotice::Kind::memory, "Memory", "<b>evil</b> & co", std::nullopt});
    ASSERT_EQ(server_->calls().size(), 1u);
    EXPECT_EQ(server_->calls()[0].body, "&lt;b&gt;evil&lt;/b&gt; &amp; co");
}

TEST_F(DesktopNotificationsOnBus, NoServerIsNotPermittedAndNothingIsDelivered) {
    WatchNotifier notifier(std::make_shared<DesktopNotifications>(client_));
    duruzivoza::test::LogCapture log;
    std::optional<bool> granted;
    bool posted = false;
    notifier.requestPermission([&](bool answer) { granted = answer; });
    notifier.post({MachineNotice::Kind::disk, "t", "b", std::nullopt}, [&] { posted = true; });
    ASSERT_TRUE(runUntil([&] { return granted && posted; }));
    EXPECT_FALSE(*granted);
    bool logged = false;
    for (const auto& entry : log.entries("app")) {
        logged = logged || entry.message.find("notification not delivered") != std::string::npos;
    }
    EXPECT_TRUE(logged);
}
