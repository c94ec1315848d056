#include "Store/Overview/PanelAlerts.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

using namespace deruzev;
using duruzivoza::BatteryReading;
using duruzivoza::DiskReading;
using duruzivoza::LiveReading;
using duruzivoza::MemoryPressure;
using duruzivoza::MemoryReading;
using Severity = PanelAlert::Severity;

namespace {

PanelAlerts::Inputs withMemory(MemoryReading memory) {
    PanelAlerts::Inputs inputs;
    inputs.readings.memory = LiveReading<MemoryReading>::measured(memory);
    return inputs;
}

PanelAlerts::Inputs withBattery(BatteryReading battery) {
    PanelAlerts::Inputs inputs;
    inputs.readings.battery = LiveReading<std::optional<BatteryReading>>::measured(battery);
    return inputs;
}

std::vector<std::string> alertIds(const std::vector<PanelAlert>& alerts) {
    std::vector<std::string> found;
    for (const auto& alert : alerts) {
        found.push_back(alert.id);
    }
    return found;
}

} // namespace

TEST(PanelAlerts, SwapLimitIsAQuarterOfMemoryWithAFloor) {
    struct Case {
        std::int64_t total, swap;
        bool alert;
    };
    for (auto [total, swap, alert] :
         {Case{17'179'869'184, 4'294'967'295, false}, Case{17'179'869'184, 4'294'967'296, true},
          Case{8'000'000'000, 3'999'999'999, false}, Case{8'000'000'000, 4'000'000'000, true},
          Case{0, 9'000'000'000, false}}) {
        auto headline = PanelAlerts::memoryHeadline({0, total, MemoryPressure::normal, swap});
        EXPECT_EQ(headline.has_value(), alert) << total << " " << swap;
        if (headline) {
            EXPECT_EQ(headline->first, Severity::warning);
            EXPECT_EQ(headline->second, duruzivoza::L("alert.swap", duruzivoza::ByteCountText::numericFile(swap)));
        }
    }
    EXPECT_EQ(PanelAlerts::memoryHeadline({0, 0, MemoryPressure::warning, 0})->first, Severity::warning);
    EXPECT_EQ(PanelAlerts::memoryHeadline({0, 0, MemoryPressure::critical, 0})->first, Severity::critical);
    EXPECT_FALSE(PanelAlerts::memoryHeadline({0, 100, MemoryPressure::unknown, 0}));
}

TEST(PanelAlerts, DiskSeverityTable) {
    struct Case {
        std::int64_t free, total;
        std::optional<Severity> severity;
    };
    for (auto [free, total, severity] : {
             Case{60'000'000'000, 1'000'000'000'000, Severity::warning},
             Case{120'000'000'000, 1'000'000'000'000, std::nullopt},
             Case{15'000'000'000, 256'000'000'000, Severity::warning},
             Case{9'000'000'000, 256'000'000'000, Severity::critical},
             Case{40'000'000'000, 1'000'000'000'000, Severity::critical}, // below 5 %
             Case{5, 0, std::nullopt},
         }) {
        EXPECT_EQ(PanelAlerts::diskSeverity({free, total}), severity) << free << "/" << total;
    }
}

TEST(PanelAlerts, CriticalMemoryNamesTheHeaviestHolder) {
    auto inputs = withMemory({0, 16'000'000'000, MemoryPressure::critical, 0});
    duruzivoza::MemoryHolder browser;
    browser.id = "pid:42";
    browser.name = "Browser";
    duruzivoza::RunningProcess process;
    process.pid = 42;
    process.footprintBytes = 3'000'000'000;
    browser.processes.push_back(process);
    inputs.heaviestHolder = browser;
    auto alerts = PanelAlerts::alerts(inputs);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], (PanelAlert{"memory", Severity::critical, "memorychip",
                                     duruzivoza::L("alert.memory.critical") + " \u2014 " +
                                         duruzivoza::L("alert.memory.top", "Browser",
                                                       duruzivoza::ByteCountText::numericFile(3'000'000'000)),
                                     PanelAlert::Action::open(WindowDestination::module("memory"))}));
}

TEST(PanelAlerts, ReadingsThatAreNotMeasuredGiveNoAlert) {
    PanelAlerts::Inputs inputs;
    inputs.readings.disk = LiveReading<DiskReading>::pending();
    inputs.readings.memory = LiveReading<MemoryReading>::unreadable();
    inputs.readings.battery = LiveReading<std::optional<BatteryReading>>::measured(std::nullopt);
    EXPECT_TRUE(PanelAlerts::alerts(inputs).empty());
}

TEST(PanelAlerts, BatteryAlerts) {
    struct Case {
        const char* what;
        BatteryReading battery;
        std::vector<std::string> ids;
        std::string text;
    };
    std::vector<Case> cases = {
        {"low on battery power",
         {0.14, false, false, std::nullopt, std::nullopt, std::nullopt},
         {"battery.low"},
         duruzivoza::L("alert.battery.low", 14LL)},
        {"low while charging", {0.14, true, false, std::nullopt, std::nullopt, std::nullopt}, {}, ""},
        {"low on the adapter", {0.14, false, true, std::nullopt, std::nullopt, std::nullopt}, {}, ""},
        {"worn",
         {0.5, false, true, 0.625, std::nullopt, std::nullopt},
         {"battery.health"},
         duruzivoza::L("alert.battery.health", 63LL)},
        {"healthy enough", {0.5, false, true, 0.8, std::nullopt, std::nullopt}, {}, ""},
        {"hot",
         {0.5, false, true, std::nullopt, std::nullopt, 40.5},
         {"battery.hot"},
         duruzivoza::L("alert.battery.hot", 41LL)},
        {"warm", {0.5, false, true, std::nullopt, std::nullopt, 39.9}, {}, ""},
    };
    for (const auto& c : cases) {
        auto alerts = PanelAlerts::alerts(withBattery(c.battery));
        EXPECT_EQ(alertIds(alerts), c.ids) << c.what;
        if (!alerts.empty()) {
            EXPECT_EQ(alerts[0].text, c.text) << c.what;
            EXPECT_EQ(alerts[0].severity, Severity::warning) << c.what;
        }
    }
}

TEST(PanelAlerts, BusyProcessorNeedsTenHighLoads) {
    struct Case {
        std::vector<double> history;
        bool alert;
    };
    std::vector<double> tenWithOneLow(10, 0.9);
    tenWithOneLow[4] = 0.849;
    std::vector<double> lowThenBusy(5, 0.1);
    lowThenBusy.insert(lowThenBusy.end(), 10, 0.9);
    for (const auto& [history, alert] : {Case{std::vector<double>(9, 1.0), false}, Case{tenWithOneLow, false},
                                         Case{std::vector<double>(10, 0.9), true}, Case{lowThenBusy, true}}) {
        PanelAlerts::Inputs inputs;
        inputs.processorHistory = history;
        auto alerts = PanelAlerts::alerts(inputs);
        EXPECT_EQ(!alerts.empty(), alert) << history.size();
        if (alert) {
            EXPECT_EQ(alerts.at(0).text, duruzivoza::L("alert.processor.busy", 90LL));
        }
    }
}

TEST(PanelAlerts, OrderIsBySeverityThenByTheTable) {
    auto inputs = withMemory({0, 16'000'000'000, MemoryPressure::warning, 0});
    inputs.readings.disk = LiveReading<DiskReading>::measured({9'000'000'000, 256'000'000'000});
    inputs.waitingUpdate = "2.1";
    EXPECT_EQ(alertIds(PanelAlerts::alerts(inputs)), (std::vector<std::string>{"disk", "memory", "update"}));

    inputs = withMemory({0, 16'000'000'000, MemoryPressure::warning, 0});
    inputs.helperNeedsApproval = true;
    inputs.readings.battery =
        LiveReading<std::optional<BatteryReading>>::measured(BatteryReading{0.1, false, false, {}, {}, {}});
    inputs.forgottenProcesses = 2;
    inputs.forgottenGroupID = "group-1";
    inputs.unreadableFiles = 3;
    auto alerts = PanelAlerts::alerts(inputs);
    EXPECT_EQ(alertIds(alerts),
              (std::vector<std::string>{"memory", "memory.helper", "battery.low", "servers", "access"}));
    EXPECT_EQ(alerts[1].action, PanelAlert::Action::freeMemory());
    EXPECT_EQ(alerts[2].action, std::nullopt);
    EXPECT_EQ(alerts[3].action, PanelAlert::Action::open(WindowDestination::module("dev-servers", "group-1")));
    EXPECT_EQ(alerts[4].action, PanelAlert::Action::open(WindowDestination::screen(SidebarSelection::access())));
}

TEST(PanelAlerts, PercentagesRoundHalvesAwayAndClamp) {
    struct Case {
        double fraction;
        long long percent;
    };
    for (auto [fraction, percent] : {Case{0.625, 63}, Case{-0.2, 0}, Case{1.7, 100}, Case{0.004, 0}, Case{0.005, 1}}) {
        EXPECT_EQ(PanelAlerts::percentage(fraction), percent) << fraction;
    }
}
