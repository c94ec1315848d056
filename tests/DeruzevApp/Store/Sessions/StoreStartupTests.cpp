#include "AppComposition.h"
#include "DeruzevApp/Support/FakeStartupSwitch.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Modules/Security/SecurityCatalogue.h"
#include "Services/StartupReaders/LinuxStartupSwitch.h"
#include "Services/StartupReaders/OtherPlatform/LaunchdStartupSwitch.h"
#include "Store/Security/SecuritySummary.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StartupSwitches.h"
#include "Store/Sessions/StoreFigures.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <stdexcept>

using namespace deruzev;
using namespace deruzev::test;
using duruzivoza::CleanupItem;
using duruzivoza::RemovalMethod;
using duruzivoza::ResourceDimension;
using duruzivoza::RiskTier;
using duruzivoza::ScanCount;
using duruzivoza::StartupScope;
using duruzivoza::StartupSwitchError;
using duruzivoza::StartupSwitchState;

namespace {

CleanupItem job(std::string id, std::string label, bool isOn, StartupScope domain = StartupScope::user,
                bool isSystemsOwn = false) {
    return item(std::move(id), isOn ? RiskTier::on : RiskTier::off, 0,
                RemovalMethod::startupSwitch(std::move(label), domain, isOn, isSystemsOwn));
}

CleanerStore::Module startupReadyRow(std::string id, ResourceDimension dimension, std::vector<CleanupItem> items,
                                     std::vector<ScanCount> counts = {}) {
    CleanerStore::Module row;
    row.id = std::move(id);
    row.title = row.id;
    row.dimension = dimension;
    row.state = ModuleState::ready();
    row.items = std::move(items);
    row.counts = std::move(counts);
    return row;
}

struct SwitchStore {
    std::shared_ptr<FakeStartupSwitch> service = std::make_shared<FakeStartupSwitch>();
    std::unique_ptr<CleanerStore> store;

    explicit SwitchStore(std::vector<CleanupItem> items, bool gated = false) {
        if (gated) {
            service->gate = std::make_shared<Gate>();
        }
        auto parts = quietParts([] { return CleanerStore::CleanerList{}; });
        parts.startupSwitch = service;
        store = std::make_unique<CleanerStore>(std::move(parts));
        store->scan().setModulesForTesting({startupReadyRow("startup", ResourceDimension::startup, std::move(items))});
    }
    ~SwitchStore() {
        // A held switch would keep the store's destruction waiting.
        if (service->gate) {
            service->gate->open();
        }
        store.reset();
    }

    // Switches and runs the event loop until the outcome is recorded.
    bool switchTo(bool isOn, const CleanupItem& row) {
        bool done = false;
        store->startup().setStartupOn(isOn, row, [&] { done = true; });
        return runUntil([&] { return done; });
    }
};

} // namespace

// Which jobs are the system's own is the engine's word, carried by the row:
// the store reads no label for it.
TEST(StoreStartup, OnlyTheSystemsOwnJobsAreKeptFromBeingSwitchedOff) {
    const struct {
        std::string label;
        bool isSystemsOwn;
        bool canSwitchOff;
    } cases[] = {
        {"org.system.x", true, false},
        {"org.example.agent", false, true},
        {"", false, true},
        {"", true, false},
    };
    SwitchStore fixture({});
    for (const auto& entry : cases) {
        const auto control = fixture.store->startup().startupControl(
            job("row", entry.label, true, StartupScope::user, entry.isSystemsOwn));
        ASSERT_TRUE(control) << entry.label;
        EXPECT_EQ(control->canSwitchOff, entry.canSwitchOff) << entry.label;
    }
}

TEST(StoreStartup, ARowWithoutASwitchHasNoControlNoErrorAndNoSwitch) {
    const auto plain = item("cache", RiskTier::on, 10);
    SwitchStore fixture({plain, job("agent", "com.example.agent", true)});
    auto& store = *fixture.store;
    EXPECT_FALSE(store.startup().startupControl(plain));
    EXPECT_FALSE(store.startup().startupError(plain));
    EXPECT_TRUE(fixture.switchTo(false, plain));
    EXPECT_TRUE(fixture.service->calls().empty());
    EXPECT_TRUE(store.startup().busyStartupIDs().empty());
    // It still counts among the listed rows.
    EXPECT_EQ(store.startup().startupSummary(store.scan().modules()[0]), (StartupSummary{2, 1, 0}));
}

TEST(StoreStartup, ASystemsOwnJobCanBeSwitchedOnButNotOff) {
    const auto apple = job("apple", "org.system.x", false, StartupScope::user, true);
    SwitchStore fixture({apple});
    auto& store = *fixture.store;

    store.startup().setStartupOn(true, apple);
    EXPECT_TRUE(store.startup().busyStartupIDs().contains("gui/org.system.x"));
    ASSERT_TRUE(runUntil([&] { return store.startup().busyStartupIDs().empty(); }));
    EXPECT_EQ(fixture.service->calls(),
              (std::vector<FakeStartupSwitch::Call>{{true, "org.system.x", StartupScope::user}}));
    EXPECT_EQ(store.startup().startupControl(apple), (StartupControl{"org.system.x", StartupScope::user, true, false}));

    // Refused at once: nothing becomes busy, nothing is called.
    EXPECT_TRUE(fixture.switchTo(false, apple));
    EXPECT_TRUE(store.startup().busyStartupIDs().empty());
    EXPECT_EQ(fixture.service->calls().size(), 1u);
    EXPECT_TRUE(store.startup().startupControl(apple)->isOn);
}

TEST(StoreStartup, TheReachedStateIsShownAndUnrecordedCountsAsOn) {
    const auto agent = job("agent", "com.example.agent", false);
    const auto daemon = job("daemon", "com.example.daemon", true);
    SwitchStore fixture({agent, daemon});
    auto& store = *fixture.store;
    fixture.service->answer("gui/com.example.agent", StartupSwitchState::unrecorded);

    int announced = 0;
    QObject::connect(&store.startup(), &StartupSwitches::startupStatesChanged, [&] { ++announced; });
    ASSERT_TRUE(fixture.switchTo(true, agent));
    ASSERT_TRUE(fixture.switchTo(false, daemon));
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(store.startup().startupStates(),
              (StartupSwitches::States{{"gui/com.example.agent", true}, {"gui/com.example.daemon", false}}));
    EXPECT_TRUE(store.startup().startupControl(agent)->isOn);
    EXPECT_FALSE(store.startup().startupControl(daemon)->isOn);
    EXPECT_EQ(store.startup().startupSummary(store.scan().modules()[0]), (StartupSummary{2, 2, 1}));
}

TEST(StoreStartup, ASecondSwitchOfABusyJobIsDroppedWhileOtherJobsProceed) {
    // The same label in both domains is two jobs.
    const auto gui = job("gui", "com.example.agent", true);
    const auto system = job("system", "com.example.agent", true, StartupScope::system);
    SwitchStore fixture({gui, system}, /*gated=*/true);
    auto& store = *fixture.store;

    store.startup().setStartupOn(false, gui);
    store.startup().setStartupOn(false, gui);
    store.startup().setStartupOn(true, gui);
    store.startup().setStartupOn(false, system);
    EXPECT_EQ(store.startup().busyStartupIDs(),
              (std::set<std::string>{"gui/com.example.agent", "system/com.example.agent"}));
    // Both jobs reach the service at the same time; the gui job only once.
    ASSERT_TRUE(runUntil([&] { return fixture.service->calls().size() == 2; }));
    fixture.service->gate->open();
    ASSERT_TRUE(runUntil([&] { return store.startup().busyStartupIDs().empty(); }));
    const auto calls = fixture.service->calls();
    EXPECT_EQ(
        std::count(calls.begin(), calls.end(), FakeStartupSwitch::Call{false, "com.example.agent", StartupScope::user}),
        1);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_FALSE(store.startup().startupControl(gui)->isOn);
    EXPECT_FALSE(store.startup().startupControl(system)->isOn);
}

TEST(StoreStartup, AFailureKeepsTheShownStateAndClearsWhenTheJobIsSwitchedAgain) {
    const auto agent = job("agent", "com.example.agent", true);
    SwitchStore fixture({agent});
    auto& store = *fixture.store;
    ASSERT_TRUE(fixture.switchTo(false, agent));
    ASSERT_FALSE(store.startup().startupControl(agent)->isOn);

    const struct {
        std::exception_ptr error;
        std::string text;
    } failures[] = {
        {std::make_exception_ptr(
             StartupSwitchError::notApplied(StartupSwitchState::enabled, StartupSwitchState::disabled)),
         duruzivoza::L("startup.switch.not_applied")},
        {std::make_exception_ptr(StartupSwitchError::commandFailed("launchctl said no")),
         duruzivoza::L("startup.switch.failed", "launchctl said no")},
        {std::make_exception_ptr(std::runtime_error("no launchctl")), "no launchctl"},
    };
    for (const auto& failure : failures) {
        fixture.service->fail("gui/com.example.agent", failure.error);
        ASSERT_TRUE(fixture.switchTo(true, agent));
        EXPECT_EQ(store.startup().startupError(agent), failure.text);
        EXPECT_FALSE(store.startup().startupControl(agent)->isOn) << failure.text;
    }

    // A new attempt clears the text at once, before its outcome lands.
    fixture.service->succeed("gui/com.example.agent");
    bool done = false;
    store.startup().setStartupOn(true, agent, [&] { done = true; });
    EXPECT_FALSE(store.startup().startupError(agent));
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_FALSE(store.startup().startupError(agent));
    EXPECT_TRUE(store.startup().startupControl(agent)->isOn);
}

TEST(StoreStartup, AFullScanForgetsTheSwitchResults) {
    const auto agent = job("agent", "com.example.agent", true);
    const auto other = job("other", "com.example.other", true);
    SwitchStore fixture({agent, other});
    auto& store = *fixture.store;
    ASSERT_TRUE(fixture.switchTo(false, agent));
    fixture.service->fail("gui/com.example.other",
                          std::make_exception_ptr(StartupSwitchError::administratorRequired()));
    ASSERT_TRUE(fixture.switchTo(false, other));
    ASSERT_FALSE(store.startup().startupStates().empty());
    ASSERT_FALSE(store.startup().startupErrors().empty());

    ASSERT_TRUE(scanToEnd(store));
    EXPECT_TRUE(store.startup().startupStates().empty());
    EXPECT_TRUE(store.startup().startupErrors().empty());
    EXPECT_TRUE(store.startup().startupControl(agent)->isOn);
    EXPECT_FALSE(store.startup().startupError(other));
}

TEST(StoreStartup, WithoutAServiceNothingIsSwitched) {
    const auto agent = job("agent", "com.example.agent", true);
    CleanerStore store(quietParts({}));
    store.scan().setModulesForTesting({startupReadyRow("startup", ResourceDimension::startup, {agent})});
    bool done = false;
    store.startup().setStartupOn(false, agent, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_TRUE(store.startup().busyStartupIDs().empty());
    EXPECT_TRUE(store.startup().startupControl(agent)->isOn);
}

TEST(StoreStartup, TheStartupStripCountsListedSwitchableAndOffRows) {
    SwitchStore fixture({item("note", RiskTier::info, 0, RemovalMethod::notRemovable("scheduled")),
                         job("on", "com.example.on", true), job("off", "com.example.off", false),
                         job("apple", "org.system.off", false, StartupScope::system, true)});
    auto& store = *fixture.store;
    const StartupSummary expected{4, 3, 2};
    EXPECT_EQ(store.startup().startupSummary(store.scan().modules()[0]), expected);
    const ModuleCountSummary strip{{{"listed", 4, duruzivoza::L("startup.summary.listed"), false},
                                    {"switchable", 3, duruzivoza::L("startup.summary.switchable"), true},
                                    {"off", 2, duruzivoza::L("startup.summary.off"), false}},
                                   duruzivoza::L("startup.glance.caption", 3)};
    EXPECT_EQ(expected.figures(), strip);
    EXPECT_EQ(store.figures().summary(store.scan().modules()[0]), (ModuleSummary{ModuleSummary::Counts{strip}}));

    auto scanning = store.scan().modules()[0];
    scanning.state = ModuleState::scanning();
    EXPECT_EQ(store.figures().summary(scanning), (ModuleSummary{ModuleSummary::Unmeasured{}}));
}

TEST(StoreStartup, TheSecurityStripReadsTheFirstOfEachCount) {
    using namespace duruzivoza;
    const struct {
        std::vector<ScanCount> counts;
        SecuritySummary expected;
    } cases[] = {
        {{}, SecuritySummary{}},
        {{{SecurityCount::examined, 40},
          {SecurityCount::unvouched, 3},
          {SecurityCount::flagged, 2},
          {SecurityCount::recent, 5}},
         [] {
             SecuritySummary s;
             s.examined = 40;
             s.unvouched = 3;
             s.flagged = 2;
             s.recent = 5;
             return s;
         }()},
        // No recent count reads 0; a count listed twice takes the first.
        {{{SecurityCount::flagged, 7}, {"security.count.other", 9}, {SecurityCount::flagged, 1}},
         [] {
             SecuritySummary s;
             s.flagged = 7;
             return s;
         }()},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(SecuritySummary(entry.counts), entry.expected);
    }

    const std::vector<ScanCount> counts{{SecurityCount::examined, 40},
                                        {SecurityCount::unvouched, 3},
                                        {SecurityCount::flagged, 2},
                                        {SecurityCount::recent, 5}};
    const ModuleCountSummary strip{{{"examined", 40, L("security.summary.examined"), false},
                                    {"unvouched", 3, L("security.summary.unvouched"), false},
                                    {"flagged", 2, L("security.summary.flagged"), true},
                                    {"recent", 5, L("security.summary.recent"), false}},
                                   L("security.glance.caption", 2)};
    CleanerStore store(quietParts({}));
    EXPECT_EQ(store.figures().summary(startupReadyRow("security", ResourceDimension::security, {}, counts)),
              (ModuleSummary{ModuleSummary::Counts{strip}}));
    // Another row of the security dimension has no strip of its own.
    EXPECT_EQ(store.figures().summary(startupReadyRow("signatures", ResourceDimension::security, {}, counts)),
              (ModuleSummary{ModuleSummary::NoFigures{}}));
}

TEST(StoreStartup, TheApplicationSwitchesTheUsersJobsAndWaitsForThemToSettle) {
    duruzivoza::test::TemporaryFolder folder;
    CompositionParts parts;
    parts.settingsFolder = folder / "config";
    parts.homeDirectory = folder / "home";
    parts.removalLog = std::make_shared<duruzivoza::RemovalLog>(folder / "log", duruzivoza::DayFormatter::shared(),
                                                                duruzivoza::systemClock());
    parts.storeParts = quietParts({});
    parts.makers = {};
    auto objects = composeApplication(std::move(parts));
    // This system's switch: autostart entries and systemd units.
    const auto* live = dynamic_cast<const duruzivoza::LinuxStartupSwitch*>(objects.store->parts().startupSwitch.get());
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->runsAsRoot(), ::geteuid() == 0);
    EXPECT_EQ(live->settleAttempts(), 20);
    EXPECT_DOUBLE_EQ(live->settleInterval().count(), 0.1);
}
