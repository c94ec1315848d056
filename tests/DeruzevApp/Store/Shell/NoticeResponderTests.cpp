#include "DeruzevApp/Support/StoreFixture.h"
#include "Store/Sessions/ProcessControls.h"
#include "Store/Shell/NoticeResponder.h"
#include "Store/Shell/WindowState.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::RunningProcess;
using duruzivoza::test::LogCapture;
using duruzivoza::test::TemporaryFolder;

namespace {

const std::string responderBrowser = "/opt/Browser.app";
constexpr std::int32_t ownPID = 4000;

RunningProcess process(std::int32_t pid, const std::string& executable, std::int64_t footprint) {
    return RunningProcess(pid, std::filesystem::path(executable).filename().string(), executable, footprint, 10, true,
                          false, 1);
}

// A responder over a store whose process table, quitting and reopening the
// test decides, and a window whose showing it counts.
struct Responding {
    TemporaryFolder folder;
    UserDefaults defaults{folder.path()};
    WindowState windowState{defaults};
    std::function<std::vector<RunningProcess>()> table = [] { return std::vector<RunningProcess>{}; };
    std::vector<std::string> quitBundles;
    std::vector<std::string> reopened;
    std::optional<ApplicationQuitter::Outcome> quitOutcome = ApplicationQuitter::Outcome::quit();
    std::unique_ptr<CleanerStore> store;
    int shown = 0;
    std::unique_ptr<NoticeResponder> responder;

    void build() {
        auto parts = quietParts({});
        parts.ownPID = ownPID;
        parts.runningProcesses = [this] { return table(); };
        parts.quitApplication = [this](const std::filesystem::path& bundle, bool, std::stop_token) {
            quitBundles.push_back(bundle.string());
            return *quitOutcome;
        };
        parts.startProgram = [this](const std::string& program) {
            reopened.push_back(program);
            return true;
        };
        parts.terminate = [](std::int32_t, std::uint64_t) { throw std::logic_error("nothing is ended here"); };
        store = std::make_unique<CleanerStore>(std::move(parts));
        responder = std::make_unique<NoticeResponder>(
            *store, windowState, std::make_shared<DesktopNotifications>(QDBusConnection(QString())),
            [this] { ++shown; });
    }

    void receive(const char* action, const QVariantMap& info) {
        bool done = false;
        responder->receive(QString::fromLatin1(action), info, [&] { done = true; });
        ASSERT_TRUE(runUntil([&] { return done; }));
    }
};

QVariantMap info(std::optional<QVariant> kind, std::optional<QVariant> path = std::nullopt) {
    QVariantMap made;
    if (kind) {
        made.insert("kind", *kind);
    }
    if (path) {
        made.insert("restartBundlePath", *path);
    }
    return made;
}

bool responderLogged(const LogCapture& log, std::string_view category, std::string_view message) {
    for (const auto& entry : log.entries(category)) {
        if (entry.message == message) {
            return true;
        }
    }
    return false;
}

constexpr std::string_view noLongerRunning = "restart from a notice: the application is no longer running";

} // namespace

TEST(NoticeResponder, UserInfoCarriesTheKindAndThePathOnlyWhenThereIsOne) {
    const auto disk = NoticeResponder::userInfo({MachineNotice::Kind::disk, "t", "b", std::nullopt});
    EXPECT_EQ(disk, (QVariantMap{{"kind", "disk"}}));
    const auto memory = NoticeResponder::userInfo({MachineNotice::Kind::memory, "t", "b", responderBrowser});
    EXPECT_EQ(memory,
              (QVariantMap{{"kind", "memory"}, {"restartBundlePath", QString::fromStdString(responderBrowser)}}));
}

TEST(NoticeResponder, EachResponseLeadsWhereItsKindPoints) {
    struct Case {
        const char* action;
        QVariantMap info;
        std::optional<SidebarSelection> selection; // none: unchanged
        std::optional<ScreenFocus> focus;
        bool shows;
    };
    const ScreenFocus top{};
    const ScreenFocus memoryModule{"memory", std::nullopt};
    const auto history = SidebarSelection::history();
    const std::vector<Case> cases{
        {"default", info(QVariant("disk")), SidebarSelection::ofTab(AppTab::cleanup), top, true},
        {"default", info(QVariant("memory")), SidebarSelection::ofTab(AppTab::memory), memoryModule, true},
        {"default", info(std::nullopt), SidebarSelection::ofTab(AppTab::overview), top, true},
        {"default", info(QVariant("cpu")), SidebarSelection::ofTab(AppTab::overview), top, true},
        {"default", info(QVariant(7)), SidebarSelection::ofTab(AppTab::overview), top, true},
        // A dismissal, an action we never offered and a restart without a path change nothing.
        {NoticeResponder::dismissAction, info(QVariant("disk")), history, std::nullopt, false},
        {"notice.snooze", info(QVariant("disk")), history, std::nullopt, false},
        {"notice.restart.app", info(QVariant("memory")), history, std::nullopt, false},
        {"notice.restart.app", info(QVariant("memory"), QVariant(12)), history, std::nullopt, false},
    };
    for (const auto& c : cases) {
        Responding responding;
        responding.build();
        responding.windowState.setSidebarSelection(history);
        responding.receive(c.action, c.info);
        const auto label = ::testing::Message() << c.action << " " << c.info.value("kind").toString().toStdString();
        EXPECT_EQ(responding.windowState.sidebarSelection(), c.selection.value_or(history)) << label;
        EXPECT_EQ(responding.windowState.focus(), c.focus) << label;
        EXPECT_EQ(responding.shown, c.shows ? 1 : 0) << label;
        EXPECT_TRUE(responding.quitBundles.empty()) << label;
    }
}

TEST(NoticeResponder, RestartQuitsAndReopensTheHolderOfThatPath) {
    Responding responding;
    responding.table = [] {
        return std::vector<RunningProcess>{process(ownPID, "/opt/Deruzev/Deruzev", 900'000),
                                           process(20, "/opt/Browser.app/Contents/MacOS/Browser", 500'000),
                                           process(21, "/opt/Editor.app/Contents/MacOS/Editor", 700'000)};
    };
    responding.build();
    LogCapture log;
    responding.receive("notice.restart.app",
                       info(QVariant("memory"), QVariant(QString::fromStdString(responderBrowser))));
    EXPECT_EQ(responding.quitBundles, std::vector<std::string>{responderBrowser});
    EXPECT_EQ(responding.reopened, std::vector<std::string>{"/opt/Browser.app/Contents/MacOS/Browser"});
    EXPECT_EQ(responding.shown, 0) << "a restart that went well opens no window";
    EXPECT_FALSE(responderLogged(log, "memory", noLongerRunning));
}

TEST(NoticeResponder, NewUserRestartOfADesktopSessionHolderEndsNothingAndOpensTheMemoryTabToAsk) {
    // The notice was posted for an ordinary application; by the time it is
    // answered the holder of that path is one the session stands on.
    Responding responding;
    responding.table = [] {
        return std::vector<RunningProcess>{process(20, "/opt/Browser.app/Contents/MacOS/openbox", 500'000)};
    };
    responding.build();
    responding.windowState.setSidebarSelection(SidebarSelection::history());
    LogCapture log;
    responding.receive("notice.restart.app",
                       info(QVariant("memory"), QVariant(QString::fromStdString(responderBrowser))));
    EXPECT_TRUE(responding.quitBundles.empty());
    EXPECT_TRUE(responding.reopened.empty());
    EXPECT_EQ(responding.windowState.sidebarSelection(), SidebarSelection::ofTab(AppTab::memory));
    EXPECT_EQ(responding.shown, 1);
    EXPECT_TRUE(responderLogged(log, "memory", "restart from a notice: the desktop session stands on it"));
}

TEST(NoticeResponder, ARestartThatFailsShowsTheMemoryScreenWithTheError) {
    Responding responding;
    responding.table = [] {
        return std::vector<RunningProcess>{process(20, "/opt/Browser.app/Contents/MacOS/Browser", 500'000)};
    };
    responding.quitOutcome = ApplicationQuitter::Outcome::stillRunning("Browser");
    responding.build();
    responding.windowState.setSidebarSelection(SidebarSelection::history());
    responding.receive("notice.restart.app",
                       info(QVariant("memory"), QVariant(QString::fromStdString(responderBrowser))));
    EXPECT_EQ(responding.quitBundles, std::vector<std::string>{responderBrowser});
    EXPECT_TRUE(responding.store->processes().processError().has_value());
    EXPECT_EQ(responding.windowState.sidebarSelection(), SidebarSelection::ofTab(AppTab::memory));
    EXPECT_EQ(responding.shown, 1);
}

TEST(NoticeResponder, ARestartWithNothingToEndOnlyLogs) {
    struct Case {
        const char* name;
        std::function<std::vector<RunningProcess>()> table;
        bool error;
    };
    std::vector<RunningProcess> crowd;
    // Fifty heavier holders push the browser out of the fifty looked at.
    for (int i = 0; i < 50; ++i) {
        crowd.push_back(process(100 + i, "/usr/bin/tool" + std::to_string(i), 1'000'000 + i));
    }
    crowd.push_back(process(20, "/opt/Browser.app/Contents/MacOS/Browser", 10));
    const std::vector<Case> cases{
        {"nothing runs", [] { return std::vector<RunningProcess>{}; }, false},
        {"only our own process",
         [] { return std::vector<RunningProcess>{process(ownPID, "/opt/Browser.app/Contents/MacOS/Browser", 9)}; },
         false},
        {"another application",
         [] { return std::vector<RunningProcess>{process(20, "/opt/Browser2.app/Contents/MacOS/Browser", 9)}; }, false},
        {"beyond the fifty heaviest", [crowd] { return crowd; }, false},
        {"unreadable table",
         []() -> std::vector<RunningProcess> { throw std::runtime_error("process table unreadable"); }, true},
    };
    for (const auto& c : cases) {
        Responding responding;
        responding.table = c.table;
        responding.build();
        responding.windowState.setSidebarSelection(SidebarSelection::history());
        LogCapture log;
        responding.receive("notice.restart.app",
                           info(QVariant("memory"), QVariant(QString::fromStdString(responderBrowser))));
        EXPECT_TRUE(responderLogged(log, "memory", noLongerRunning)) << c.name;
        EXPECT_TRUE(responding.quitBundles.empty()) << c.name;
        EXPECT_EQ(responding.shown, 0) << c.name;
        EXPECT_EQ(responding.windowState.sidebarSelection(), SidebarSelection::history()) << c.name;
        EXPECT_EQ(responding.store->processes().processError(),
                  c.error ? std::optional<std::string>("process table unreadable") : std::nullopt)
            << c.name;
    }
}
