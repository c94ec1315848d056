#include "DeruzevApp/Support/StoreFixture.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/CleanupSession.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "Store/Threads/BootTimer.h"
#include "Store/Watch/BackgroundWatch.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::DiskReading;
using duruzivoza::LiveReading;
using duruzivoza::LiveReadings;
using duruzivoza::MemoryPressure;
using duruzivoza::MemoryReading;
using duruzivoza::WatchInterval;
using duruzivoza::WatchThreshold;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::system_clock;

struct FakeNotifier final : WatchNotifying {
    std::vector<std::int64_t> said;
    std::vector<MachineNotice> posted;
    void say(std::int64_t bytes, Completion done) override {
        said.push_back(bytes);
        done();
    }
    void post(const MachineNotice& notice, Completion done) override {
        posted.push_back(notice);
        done();
    }
    void requestPermission(std::function<void(bool)> done) override { done(true); }
    void isPermitted(std::function<void(std::optional<bool>)> done) override { done(true); }
};

struct FakeTimer final : OneShotTimer {
    std::vector<std::chrono::milliseconds> arms;
    std::function<void()> wake;
    void arm(std::chrono::milliseconds delay, std::function<void()> action) override {
        arms.push_back(delay);
        wake = std::move(action);
    }
    void fire() {
        auto action = std::move(wake);
        wake = nullptr;
        action();
    }
};

// What the fake cleaner saw of its thread's priority while it read.
struct Priority {
    int nice = 0;
    int io = 0;
};

int ioPriorityOfThisThread() {
    return static_cast<int>(::syscall(SYS_ioprio_get, 1, static_cast<int>(::syscall(SYS_gettid))));
}

constexpr int backgroundIO = (2 << 13) | 7;

// A watch over the real store with one fake disk module, fake notifier,
// readings, clock and timer.
struct WatchFixture {
    duruzivoza::test::TemporaryFolder folder;
    UserDefaults defaults{folder.path()};
    Preferences preferences{defaults};
    std::shared_ptr<std::atomic<std::int64_t>> bytes = std::make_shared<std::atomic<std::int64_t>>(0);
    std::shared_ptr<std::atomic<std::int64_t>> nestedBytes = std::make_shared<std::atomic<std::int64_t>>(0);
    std::shared_ptr<std::atomic<int>> scans = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<Gate> gate;
    std::shared_ptr<Lanes> lanes = std::make_shared<Lanes>();
    std::shared_ptr<std::mutex> seenMutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<Priority>> seen = std::make_shared<std::vector<Priority>>();
    // The process table the store reads; none by default.
    std::function<std::vector<duruzivoza::RunningProcess>()> table = [] {
        return std::vector<duruzivoza::RunningProcess>{};
    };
    std::unique_ptr<CleanerStore> store;
    std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
    FakeTimer* timer = nullptr;
    Clock::time_point now = Clock::from_time_t(1'800'000'000);
    LiveReadings readings;
    std::unique_ptr<BackgroundWatch> watch;

    explicit WatchFixture(bool gated = false) {
        if (gated) {
            gate = std::make_shared<Gate>();
        }
        auto parts = quietParts([this] {
            auto cleaner = std::make_shared<FakeCleaner>();
            cleaner->moduleID = "caches";
            cleaner->gate = gate;
            cleaner->lanes = lanes;
            cleaner->result = [bytes = bytes, nestedBytes = nestedBytes, scans = scans, seenMutex = seenMutex,
                               seen = seen](const duruzivoza::ScanProgressHandler&) {
                errno = 0;
                Priority priority{::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))),
                                  ioPriorityOfThisThread()};
                {
                    std::lock_guard lock(*seenMutex);
                    seen->push_back(priority);
                }
                ++*scans;
                duruzivoza::ScanResult result;
                result.items.push_back(item("cache", duruzivoza::RiskTier::on, bytes->load()));
                if (const auto inside = nestedBytes->load(); inside > 0) {
                    // A row whose place lies inside the first row's.
                    result.items.push_back(item("cache/web", duruzivoza::RiskTier::on, inside));
                }
                return result;
            };
            return CleanerStore::CleanerList{cleaner};
        });
        parts.runningProcesses = [this] { return table(); };
        store = std::make_unique<CleanerStore>(std::move(parts));
        preferences.setWatchInterval(WatchInterval::daily);
        preferences.setWatchThreshold(WatchThreshold::fiveGigabytes);
        preferences.setSendsMachineNotices(false);

        auto fakeTimer = std::make_unique<FakeTimer>();
        timer = fakeTimer.get();
        BackgroundWatch::Parts watchParts;
        watchParts.notify = notifier;
        watchParts.now = [this] { return now; };
        watchParts.readings = [this] { return readings; };
        watchParts.readDocker = [] {
            std::promise<duruzivoza::DockerMemory> promise;
            promise.set_value({});
            return promise.get_future();
        };
        watchParts.timer = std::move(fakeTimer);
        watch = std::make_unique<BackgroundWatch>(*store, preferences, std::move(watchParts));
    }

    void look() {
        bool done = false;
        watch->lookIfDue([&] { done = true; });
        ASSERT_TRUE(runUntil([&] { return done; }));
    }
    void speak() {
        bool done = false;
        watch->speakOfShortages([&] { done = true; });
        ASSERT_TRUE(runUntil([&] { return done; }));
    }
    // Wakes the watch and waits until it sleeps again.
    void pass() {
        const auto armed = timer->arms.size();
        timer->fire();
        ASSERT_TRUE(runUntil([&] { return timer->arms.size() > armed; }));
    }
    std::optional<Clock::time_point> lastWatchedAt() const {
        auto at = preferences.lastWatchedAt();
        return at ? std::optional(std::chrono::time_point_cast<Clock::duration>(*at)) : std::nullopt;
    }
};

LiveReading<MemoryReading> memoryAt(MemoryPressure pressure) {
    return LiveReading<MemoryReading>::measured({4'000'000'000, 16'000'000'000, pressure, 0});
}
LiveReading<DiskReading> diskWithFree(std::int64_t freeBytes) {
    return LiveReading<DiskReading>::measured({freeBytes, 1'000'000'000'000});
}

} // namespace

TEST(BackgroundWatch, FirstPassComesOneIntervalAfterTheStartAndEachPassSleepsAgain) {
    WatchFixture f;
    f.watch->start();
    f.watch->start();
    ASSERT_EQ(f.timer->arms, std::vector<std::chrono::milliseconds>{600s}) << "armed once, never at once";
    EXPECT_EQ(f.scans->load(), 0);
    EXPECT_EQ(f.watch->loopsStarted(), 1);

    f.pass();
    EXPECT_EQ(f.scans->load(), 1) << "no look yet: the first wake looks";
    EXPECT_EQ(f.lastWatchedAt(), f.now);
    EXPECT_EQ(f.timer->arms.back(), 600s);
}

// The container engine's reader has no live default: a watch made without
// one is refused rather than never knowing the engine's figures.
TEST(BackgroundWatch, AWatchWithoutTheContainerReaderIsRefused) {
    WatchFixture f;
    BackgroundWatch::Parts lacking;
    lacking.notify = f.notifier;
    lacking.timer = std::make_unique<FakeTimer>();
    EXPECT_THROW(BackgroundWatch(*f.store, f.preferences, std::move(lacking)), std::invalid_argument);
}

TEST(BackgroundWatch, LookIsDueAfterTheIntervalOnly) {
    struct Case {
        WatchInterval interval;
        std::optional<std::chrono::seconds> lastLookAgo;
        bool scans;
    };
    const Case cases[] = {
        {WatchInterval::off, std::nullopt, false}, {WatchInterval::daily, std::nullopt, true},
        {WatchInterval::daily, 86'399s, false},    {WatchInterval::daily, 86'400s, true},
        {WatchInterval::weekly, 604'799s, false},  {WatchInterval::weekly, 604'800s, true},
    };
    for (const auto& c : cases) {
        WatchFixture f;
        f.preferences.setWatchInterval(c.interval);
        std::optional<Clock::time_point> last;
        if (c.lastLookAgo) {
            last = f.now - *c.lastLookAgo;
            f.preferences.setLastWatchedAt(Preferences::Date(*last));
        }
        f.look();
        EXPECT_EQ(f.scans->load(), c.scans ? 1 : 0) << duruzivoza::rawValue(c.interval);
        EXPECT_EQ(f.lastWatchedAt(), c.scans ? std::optional(f.now) : last) << "a skipped look stores nothing";
    }
}

TEST(BackgroundWatch, OpenReviewOrResultDefersTheLook) {
    WatchFixture f;
    f.store->cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Review{}});
    f.look();
    f.store->cleanup().setCleanupPhaseForTesting(CleanupPhase{CleanupPhase::Finished{}});
    f.look();
    EXPECT_EQ(f.scans->load(), 0);
    EXPECT_FALSE(f.preferences.lastWatchedAt());
    EXPECT_EQ(f.preferences.reportedBytes(), 0);

    f.store->cleanup().setCleanupPhaseForTesting(CleanupPhase{});
    f.look();
    EXPECT_EQ(f.scans->load(), 1);
}

TEST(BackgroundWatch, GrowthIsSaidFromTheThresholdOnAndTheFigureFollowsItDown) {
    struct Case {
        std::int64_t reported;
        std::int64_t reclaimable;
        WatchThreshold threshold;
        bool says;
        std::int64_t reportedAfter;
    };
    const Case cases[] = {
        {0, 5'000'000'000, WatchThreshold::fiveGigabytes, true, 5'000'000'000},
        {0, 4'999'999'999, WatchThreshold::fiveGigabytes, false, 0},
        {12'000'000'000, 2'000'000'000, WatchThreshold::tenGigabytes, false, 2'000'000'000},
        {2'000'000'000, 11'999'999'999, WatchThreshold::tenGigabytes, false, 2'000'000'000},
        {2'000'000'000, 12'000'000'000, WatchThreshold::tenGigabytes, true, 12'000'000'000},
    };
    for (const auto& c : cases) {
        WatchFixture f;
        f.preferences.setReportedBytes(c.reported);
        f.preferences.setWatchThreshold(c.threshold);
        *f.bytes = c.reclaimable;
        f.look();
        EXPECT_EQ(f.notifier->said, c.says ? std::vector<std::int64_t>{c.reclaimable} : std::vector<std::int64_t>{})
            << c.reclaimable;
        EXPECT_EQ(f.preferences.reportedBytes(), c.reportedAfter) << c.reclaimable;
        EXPECT_EQ(f.lastWatchedAt(), f.now);
    }
}

TEST(BackgroundWatch, NewUserHearsTheFigureTheOverviewShowsANestedPlaceCountedOnce) {
    WatchFixture f;
    f.preferences.setWatchThreshold(WatchThreshold::fiveGigabytes);
    *f.bytes = 6'000'000'000;
    *f.nestedBytes = 4'000'000'000;
    f.look();
    EXPECT_EQ(f.notifier->said, std::vector<std::int64_t>{6'000'000'000})
        << "the folder inside the cache goes with it, not on top of it";
    EXPECT_EQ(f.preferences.reportedBytes(), 6'000'000'000);
}

TEST(BackgroundWatch, AShortageIsAnnouncedWhenItBeginsNotWhileItLasts) {
    WatchFixture f;
    f.preferences.setSendsMachineNotices(true);
    f.readings.memory = memoryAt(MemoryPressure::warning);
    for (auto hours : {0h, 1h, 13h, 25h, 72h}) {
        f.now = Clock::from_time_t(1'800'000'000) + hours;
        f.speak();
    }
    ASSERT_EQ(f.notifier->posted.size(), 1u) << "three days short: one notice";
    const auto& notice = f.notifier->posted[0];
    EXPECT_EQ(notice.kind, MachineNotice::Kind::memory);
    EXPECT_EQ(notice.title, duruzivoza::L("alert.memory.warning"));
    EXPECT_EQ(notice.body, duruzivoza::L("notice.memory.look")) << "no holder read";
    EXPECT_FALSE(notice.restartBundlePath);
}

TEST(BackgroundWatch, NewUserMemoryNoticeTagsADesktopSessionHolderAndOffersNoEndForIt) {
    using duruzivoza::RunningProcess;
    struct Case {
        const char* name;
        std::string executable;
        bool offersRestart;
        std::optional<std::string> tagKey;
        std::optional<std::string> consequenceKey;
    };
    const std::vector<Case> cases{
        {"an ordinary application", "/opt/Editor.app/Contents/MacOS/editor", true, std::nullopt, std::nullopt},
        {"the window manager", "/opt/Openbox.app/Contents/MacOS/openbox", false, "memory.holder.session",
         "memory.session.window_manager"},
        {"the panel", "/opt/Tint.app/Contents/MacOS/tint2", false, "memory.holder.session", "memory.session.panel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WatchFixture f;
        f.table = [executable = c.executable] {
            return std::vector<RunningProcess>{RunningProcess(20, std::filesystem::path(executable).filename().string(),
                                                              executable, 900'000'000, 10, true, false, 1)};
        };
        f.preferences.setSendsMachineNotices(true);
        f.readings.memory = memoryAt(MemoryPressure::warning);
        f.speak();
        ASSERT_EQ(f.notifier->posted.size(), 1u);
        const auto& notice = f.notifier->posted[0];
        const auto bundle = std::filesystem::path(c.executable).parent_path().parent_path().parent_path();
        const auto name = bundle.stem().string();
        EXPECT_EQ(notice.restartBundlePath.has_value(), c.offersRestart);
        const auto size = duruzivoza::ByteCountText::file(900'000'000);
        EXPECT_NE(notice.body.find(name), std::string::npos);
        EXPECT_NE(notice.body.find(size), std::string::npos);
        const auto tag = duruzivoza::L("memory.holder.session") + " \u00B7 ";
        if (!c.tagKey) {
            EXPECT_FALSE(notice.body.starts_with(tag));
            EXPECT_EQ(notice.body.find('\n'), std::string::npos);
            continue;
        }
        // The tag the memory tab shows, and what ending it costs, as the tab
        // asks before ending it.
        EXPECT_TRUE(notice.body.starts_with(duruzivoza::L(*c.tagKey) + " \u00B7 ")) << notice.body;
        EXPECT_TRUE(notice.body.ends_with("\n" + duruzivoza::L(*c.consequenceKey, name))) << notice.body;
    }
}

TEST(BackgroundWatch, ADiskShortageReturningIsSilentWithinTwelveHours) {
    WatchFixture f;
    f.preferences.setSendsMachineNotices(true);
    const auto start = Clock::from_time_t(1'800'000'000);
    auto at = [&](std::chrono::hours hours, std::int64_t freeBytes) {
        f.now = start + hours;
        f.readings.disk = diskWithFree(freeBytes);
        f.speak();
    };
    at(0h, 9'000'000'000);
    at(1h, 500'000'000'000);
    at(6h, 9'000'000'000);
    EXPECT_EQ(f.notifier->posted.size(), 1u) << "back after 6 h: silent";
    at(7h, 500'000'000'000);
    at(13h, 9'000'000'000);
    ASSERT_EQ(f.notifier->posted.size(), 2u) << "back after 13 h: a new notice";
    EXPECT_EQ(f.notifier->posted[1].body, duruzivoza::L("notice.disk.look")) << "nothing reclaimable";
    EXPECT_EQ(f.notifier->posted[1].title,
              duruzivoza::L("alert.disk.low", duruzivoza::ByteCountText::file(9'000'000'000)));
}

TEST(BackgroundWatch, BothShortagesInOnePassMemoryFirstPendingReadingsSayNothing) {
    WatchFixture f;
    f.preferences.setSendsMachineNotices(true);
    f.readings.memory = memoryAt(MemoryPressure::critical);
    f.readings.disk = diskWithFree(9'000'000'000);
    f.speak();
    ASSERT_EQ(f.notifier->posted.size(), 2u);
    EXPECT_EQ(f.notifier->posted[0].kind, MachineNotice::Kind::memory);
    EXPECT_EQ(f.notifier->posted[1].kind, MachineNotice::Kind::disk);
    EXPECT_EQ(f.preferences.lastNoticeDates().size(), 2u);

    WatchFixture pending;
    pending.preferences.setSendsMachineNotices(true);
    pending.readings.memory = LiveReading<MemoryReading>::unreadable();
    pending.speak();
    EXPECT_TRUE(pending.notifier->posted.empty());
}

TEST(BackgroundWatch, SwitchingMachineNoticesOffForgetsTheShortages) {
    WatchFixture f;
    f.preferences.setSendsMachineNotices(true);
    f.readings.disk = diskWithFree(9'000'000'000);
    f.speak();
    f.preferences.setSendsMachineNotices(false);
    f.now += 1h;
    f.speak();
    EXPECT_TRUE(f.watch->shortages().empty());
    f.preferences.setSendsMachineNotices(true);
    f.now += 12h;
    f.speak();
    EXPECT_EQ(f.notifier->posted.size(), 2u) << "announced again once 12 hours old";
}

TEST(BackgroundWatch, MissedSlotsMakeOnePassAndTheNextSleepWaitsForIt) {
    WatchFixture f(true);
    f.watch->start();
    f.now += 1800s; // the machine slept through three slots: the one-shot timer wakes once
    f.timer->fire();
    ASSERT_TRUE(runUntil([&] { return !f.lanes->startedIDs().empty(); }));
    EXPECT_EQ(f.timer->arms.size(), 1u) << "no sleep is armed while a pass runs";
    f.gate->open();
    ASSERT_TRUE(runUntil([&] { return f.timer->arms.size() == 2; }));
    EXPECT_EQ(f.scans->load(), 1);
    EXPECT_EQ(f.timer->arms.back(), 600s);
}

TEST(BackgroundWatch, TheWatchScansAtLowPriorityAUserScanAtNormal) {
    // The test may itself run niced: a user's scan keeps the nice value it
    // started with, the watch's goes to 10 unless it already ran lower.
    errno = 0;
    const int startedWith = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    ASSERT_EQ(errno, 0);
    WatchFixture f;
    f.look();
    ASSERT_TRUE(scanToEnd(*f.store));
    std::lock_guard lock(*f.seenMutex);
    ASSERT_EQ(f.seen->size(), 2u);
    EXPECT_EQ((*f.seen)[0].nice, std::max(startedWith, 10));
    EXPECT_EQ((*f.seen)[0].io, backgroundIO);
    EXPECT_EQ((*f.seen)[1].nice, startedWith);
    EXPECT_NE((*f.seen)[1].io, backgroundIO);
}

TEST(BackgroundWatch, AUserJoiningTheWatchScanGivesItNormalIO) {
    WatchFixture f(true);
    bool looked = false;
    f.watch->lookIfDue([&] { looked = true; });
    ASSERT_TRUE(runUntil([&] { return !f.lanes->startedIDs().empty(); }));
    bool joined = false;
    f.store->scan().refresh([&] { joined = true; });
    f.gate->open();
    ASSERT_TRUE(runUntil([&] { return looked && joined; }));
    std::lock_guard lock(*f.seenMutex);
    ASSERT_EQ(f.seen->size(), 1u) << "the user joined the running scan";
    EXPECT_NE((*f.seen)[0].io, backgroundIO);
}

TEST(BootTimer, ArmedFor50MillisecondsFiresOnce) {
    BootTimer timer;
    int fired = 0;
    timer.arm(50ms, [&] { ++fired; });
    EXPECT_TRUE(timer.isArmed());
    ASSERT_TRUE(runUntil([&] { return fired == 1; }));
    EXPECT_FALSE(timer.isArmed()) << "one-shot: nothing more is due";
    settle();
    EXPECT_EQ(fired, 1);
}

TEST(BackgroundWatch, AWatchReleasedDuringItsScanLeavesNothingBehind) {
    WatchFixture f(true);
    f.watch->lookIfDue();
    ASSERT_TRUE(runUntil([&] { return !f.lanes->startedIDs().empty(); }));
    f.watch.reset();
    f.gate->open();
    bool ended = false;
    f.store->scan().waitForScanToFinish([&] { ended = true; });
    ASSERT_TRUE(runUntil([&] { return ended; }));
    settle();
    EXPECT_FALSE(f.preferences.lastWatchedAt());
}
