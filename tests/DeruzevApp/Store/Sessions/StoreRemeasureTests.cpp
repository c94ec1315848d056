#include "DeruzevApp/Support/StoreFixture.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/VolumeSession.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::RiskTier;
using duruzivoza::ScanResult;

namespace {

std::shared_ptr<FakeCleaner> counted(std::string id, std::shared_ptr<std::atomic<int>> passes,
                                     std::shared_ptr<Turnstile> turnstile = nullptr,
                                     std::shared_ptr<Lanes> lanes = nullptr) {
    auto made = std::make_shared<FakeCleaner>();
    made->moduleID = id;
    made->turnstile = std::move(turnstile);
    made->lanes = std::move(lanes);
    // Pass n finds "<id>.n": a row shows which pass it holds.
    made->result = [id, passes](const duruzivoza::ScanProgressHandler&) {
        const int n = ++*passes;
        return ScanResult({item(id + "." + std::to_string(n), RiskTier::on, 1)}, {});
    };
    return made;
}

std::vector<std::string> rowIDs(const CleanerStore& store) {
    std::vector<std::string> out;
    for (const auto& row : store.scan().modules()) {
        out.push_back(row.id);
    }
    return out;
}

std::vector<std::string> remeasuredItemIDs(const CleanerStore& store, const std::string& moduleID) {
    std::vector<std::string> out;
    for (const auto& row : store.scan().modules()) {
        if (row.id == moduleID) {
            for (const auto& found : row.items) {
                out.push_back(found.id);
            }
        }
    }
    return out;
}

} // namespace

TEST(StoreRemeasure, CallsDuringAPassMakeExactlyOneMorePass) {
    auto passes = std::make_shared<std::atomic<int>>(0);
    auto turnstile = std::make_shared<Turnstile>();
    auto docker = counted("docker", passes, turnstile);
    CleanerStore store(quietParts([&] { return cleanersOf({docker}); }));

    bool first = false;
    store.scan().remeasure("docker", [&] { first = true; });
    ASSERT_TRUE(runUntil([&] { return turnstile->arrived() == 1; }));
    EXPECT_EQ(store.scan().modules().at(0).state, ModuleState::scanning());
    int joined = 0;
    store.scan().remeasure("docker", [&] { ++joined; });
    store.scan().remeasure("docker", [&] { ++joined; });
    EXPECT_EQ(joined, 2); // they return at once

    turnstile->release();
    ASSERT_TRUE(runUntil([&] { return turnstile->arrived() == 2; }));
    EXPECT_FALSE(first);
    EXPECT_TRUE(store.scan().remeasuringModuleIDs().contains("docker"));
    turnstile->release();
    ASSERT_TRUE(runUntil([&] { return first; }));
    EXPECT_EQ(passes->load(), 2);
    EXPECT_FALSE(store.scan().remeasuringModuleIDs().contains("docker"));
    const auto& row = store.scan().modules().at(0);
    EXPECT_EQ(row.state, ModuleState::ready());
    EXPECT_EQ(remeasuredItemIDs(store, "docker"), (std::vector<std::string>{"docker.2"}));
    EXPECT_FALSE(row.scanDuration);
    EXPECT_TRUE(row.measuredAt);
}

TEST(StoreRemeasure, AQueueReadsItsModulesOneAfterAnotherAndSkipsWhatAnotherQueueTook) {
    auto passes = std::make_shared<std::atomic<int>>(0);
    auto lanes = std::make_shared<Lanes>();
    std::vector<std::shared_ptr<FakeCleaner>> fakes{counted("cache", passes, nullptr, lanes),
                                                    counted("user-junk", passes, nullptr, lanes),
                                                    counted("docker", passes, nullptr, lanes)};
    CleanerStore store(quietParts([&] { return cleanersOf(fakes); }));
    ASSERT_TRUE(scanToEnd(store));
    const auto rows = store.scan().modules();
    passes->store(0);

    std::vector<std::size_t> queuedSizes;
    QObject::connect(&store.scan(), &ScanSession::queuedModuleIDsChanged,
                     [&] { queuedSizes.push_back(store.scan().queuedModuleIDs().size()); });
    store.scan().rescan({rows[2], rows[0], rows[1]});
    EXPECT_EQ(store.scan().queuedModuleIDs(), (std::set<std::string>{"cache", "user-junk", "docker"}));
    store.scan().rescan({rows[2]});
    ASSERT_TRUE(runUntil([&] { return passes->load() == 3 && store.scan().remeasuringModuleIDs().empty(); }));
    settle();
    EXPECT_EQ(passes->load(), 3);
    EXPECT_EQ(queuedSizes, (std::vector<std::size_t>{3, 2, 1, 0}));
    const auto started = lanes->startedIDs();
    EXPECT_EQ(std::vector<std::string>(started.begin() + 3, started.end()),
              (std::vector<std::string>{"docker", "cache", "user-junk"}));
}

TEST(StoreRemeasure, AnEmptyQueueReadsTheCapacityAgainAndQueuesNothing) {
    auto capacityReads = std::make_shared<std::atomic<int>>(0);
    auto parts = quietParts([] { return CleanerStore::CleanerList{}; });
    parts.homeCapacity = [capacityReads](const std::filesystem::path&) {
        ++*capacityReads;
        return HomeVolumeCapacity{7, 70, std::filesystem::path("/")};
    };
    CleanerStore store(std::move(parts));
    int queueChanges = 0;
    QObject::connect(&store.scan(), &ScanSession::queuedModuleIDsChanged, [&] { ++queueChanges; });
    store.scan().rescan({});
    ASSERT_TRUE(runUntil([&] { return store.volume().availableBytes() == std::optional<std::int64_t>(7); }));
    EXPECT_EQ(capacityReads->load(), 1);
    EXPECT_EQ(queueChanges, 0);
    EXPECT_TRUE(store.scan().queuedModuleIDs().empty());
}

TEST(StoreRemeasure, ANewlyEnabledModuleGetsItsRowInModuleOrder) {
    auto passes = std::make_shared<std::atomic<int>>(0);
    std::vector<std::shared_ptr<FakeCleaner>> fakes{counted("cache", passes), counted("user-junk", passes)};
    CleanerStore store(quietParts([&] { return cleanersOf(fakes); }));
    ASSERT_TRUE(scanToEnd(store));
    fakes.insert(fakes.begin() + 1, counted("docker", passes));
    bool done = false;
    store.scan().remeasure("docker", [&] { done = true; });
    EXPECT_EQ(rowIDs(store), (std::vector<std::string>{"cache", "docker", "user-junk"}));
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(store.scan().modules()[1].state, ModuleState::ready());

    // A module switched off (or unknown) changes no row.
    done = false;
    store.scan().remeasure("browser-privacy", [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(rowIDs(store), (std::vector<std::string>{"cache", "docker", "user-junk"}));
}

TEST(StoreRemeasure, AScanLaneOlderThanAPassIsDiscarded) {
    auto passes = std::make_shared<std::atomic<int>>(0);
    auto turnstile = std::make_shared<Turnstile>();
    auto docker = counted("docker", passes, turnstile);
    CleanerStore store(quietParts([&] { return cleanersOf({docker}); }));
    bool scanned = false;
    store.scan().refresh([&] { scanned = true; });
    ASSERT_TRUE(runUntil([&] { return turnstile->arrived() == 1; }));
    bool remeasured = false;
    store.scan().remeasure("docker", [&] { remeasured = true; });
    ASSERT_TRUE(runUntil([&] { return turnstile->arrived() == 2; }));
    turnstile->release(); // the lane's reading: "docker.1"
    ASSERT_TRUE(runUntil([&] { return scanned; }));
    EXPECT_TRUE(remeasuredItemIDs(store, "docker").empty());
    turnstile->release();
    ASSERT_TRUE(runUntil([&] { return remeasured; }));
    EXPECT_EQ(remeasuredItemIDs(store, "docker"), (std::vector<std::string>{"docker.2"}));
}

TEST(StoreRemeasure, ARereadKeepsTheUsersChoicesAndPreselectsOnlyNewRows) {
    auto reads = std::make_shared<std::atomic<int>>(0);
    auto cache = std::make_shared<FakeCleaner>();
    cache->moduleID = "cache";
    cache->result = [reads](const duruzivoza::ScanProgressHandler&) {
        std::vector<duruzivoza::CleanupItem> found{item("kept", RiskTier::on, 1), item("dropped", RiskTier::off, 1)};
        if (++*reads > 1) {
            found.push_back(item("new", RiskTier::on, 1));
        }
        return ScanResult(found, {});
    };
    CleanerStore store(quietParts([&] { return cleanersOf({cache}); }));
    ASSERT_TRUE(scanToEnd(store));
    EXPECT_EQ(store.selection().selectedItemIDs(), (std::unordered_set<std::string>{"kept"}));
    store.selection().toggle(store.scan().modules()[0].items[0]); // off
    store.selection().toggle(store.scan().modules()[0].items[1]); // on
    bool done = false;
    store.scan().remeasure("cache", [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(store.selection().selectedItemIDs(), (std::unordered_set<std::string>{"dropped", "new"}));
}

TEST(StoreRemeasure, WaitingEndsAfterTheLastPassOrAtOnceWhenCancelled) {
    auto passes = std::make_shared<std::atomic<int>>(0);
    auto turnstile = std::make_shared<Turnstile>();
    CleanerStore store(quietParts([&] { return cleanersOf({counted("uninstaller", passes, turnstile)}); }));
    store.scan().remeasure("uninstaller");
    ASSERT_TRUE(runUntil([&] { return turnstile->arrived() == 1; }));

    bool waited = false;
    store.scan().remeasureAndWait("uninstaller", {}, [&] { waited = true; });
    std::stop_source cancel;
    bool cancelled = false;
    store.scan().remeasureAndWait("uninstaller", cancel.get_token(), [&] { cancelled = true; });
    EXPECT_FALSE(cancelled);
    cancel.request_stop();
    ASSERT_TRUE(runUntil([&] { return cancelled; }));
    EXPECT_FALSE(waited);

    turnstile->release();
    ASSERT_TRUE(runUntil([&] { return turnstile->arrived() == 2; }));
    EXPECT_FALSE(waited); // the joined call's extra pass runs
    turnstile->release();
    ASSERT_TRUE(runUntil([&] { return waited; }));
    EXPECT_EQ(passes->load(), 2);
    EXPECT_TRUE(store.scan().remeasuringModuleIDs().empty());
}

TEST(StoreRemeasure, AThrowingModuleLandsAsUnavailable) {
    auto cache = std::make_shared<FakeCleaner>();
    cache->moduleID = "cache";
    cache->result = [](const duruzivoza::ScanProgressHandler&) -> ScanResult {
        throw std::runtime_error("index unreadable");
    };
    CleanerStore store(quietParts([&] { return cleanersOf({cache}); }));
    bool done = false;
    store.scan().remeasure("cache", [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(store.scan().modules()[0].state, ModuleState::unavailable("index unreadable"));
}

TEST(StoreRemeasure, DestroyingTheStoreMidPassStopsItAndDeliversNothing) {
    auto passes = std::make_shared<std::atomic<int>>(0);
    auto turnstile = std::make_shared<Turnstile>();
    bool done = false;
    {
        CleanerStore store(quietParts([&] { return cleanersOf({counted("docker", passes, turnstile)}); }));
        store.scan().remeasure("docker", [&] { done = true; });
        ASSERT_TRUE(runUntil([&] { return turnstile->arrived() == 1; }));
    } // never released: only the stop lets the reading return
    settle();
    EXPECT_FALSE(done);
}
