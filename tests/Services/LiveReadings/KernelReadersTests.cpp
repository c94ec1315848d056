#include "Platform/KernelFile.h"
#include "Services/LiveReadings/LiveReadingProbe.h"
#include "Services/LiveReadings/LiveReadingSampler.h"
#include "Services/LiveReadings/MachineSensors.h"
#include "Services/LiveReadings/NetworkCounters.h"
#include "Services/LiveReadings/NetworkCountersError.h"
#include "Services/LiveReadings/ProcessorTicks.h"
#include "Services/LiveReadings/ProcessorTicksError.h"
#include "Services/LiveReadings/SensorError.h"
#include "Services/LiveReadings/SystemFacts.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>

using namespace duruzivoza;
using namespace std::chrono_literals;
using test::TemporaryFolder;

namespace {

constexpr const char* netDevHeader =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls "
    "carrier compressed\n";

std::string netDevRow(const std::string& name, std::uint64_t received, std::uint64_t sent) {
    return name + ": " + std::to_string(received) + " 1 0 0 0 0 0 0 " + std::to_string(sent) + " 1 0 0 0 0 0 0\n";
}

// /sys/class/net/<name> with its flags, optional bridge folder and device link.
void makeInterface(const TemporaryFolder& sys, const std::string& name, const char* flags, bool bridge, bool device) {
    auto folder = "class/net/" + name;
    sys.write(folder + "/flags", std::string(flags) + "\n");
    if (bridge) {
        sys.folder(folder + "/bridge");
    }
    if (device) {
        std::filesystem::create_directory_symlink("../../../devices/pci0000:00/" + name, sys / (folder + "/device"));
    }
}

} // namespace

TEST(KernelReaders, ProcStatFirstLineCountsGuestOnceAndIowaitAsIdle) {
    // user nice system idle iowait irq softirq steal guest guest_nice
    auto ticks = ProcessorTicks::parse("cpu  100 20 30 400 50 6 7 8 90 10\ncpu0 1 2 3 4 5 6 7 8 9 10\n");
    ASSERT_TRUE(ticks);
    EXPECT_EQ(*ticks, (ProcessorTicks{100 + 20 + 30 + 6 + 7 + 8, 400 + 50}));
    EXPECT_EQ(ProcessorTicks::parse("cpu  1 2 3 4\n"), (ProcessorTicks{6, 4})); // an old kernel's four fields
    for (const char* bad : {"", "cpu0 1 2 3 4\n", "cpu  1 2 3\n", "cpu  1 2 x 4\n", "intr 1 2 3 4\n"}) {
        EXPECT_FALSE(ProcessorTicks::parse(bad)) << bad;
    }
    TemporaryFolder proc;
    proc.write("stat", "cpu  10 0 10 80 0 0 0 0 0 0\n");
    EXPECT_EQ(ProcessorTicks::current(proc.path()), (ProcessorTicks{20, 80}));
    EXPECT_THROW(ProcessorTicks::current(proc / "missing"), ProcessorTicksError);
}

TEST(KernelReaders, OnlyInterfacesWithTheirOwnDeviceAreCounted) {
    TemporaryFolder proc;
    TemporaryFolder sys;
    proc.write("net/dev", std::string(netDevHeader) + netDevRow("lo", 1, 1) + netDevRow("br0", 2, 2) +
                              netDevRow("tun0", 3, 3) + netDevRow("veth0", 4, 4) + netDevRow("ifb0", 5, 5) +
                              netDevRow("eth0", 6'000'000'000, 7));
    makeInterface(sys, "lo", "0x9", false, false);
    makeInterface(sys, "br0", "0x1003", true, false);
    makeInterface(sys, "tun0", "0x1091", false, false);
    makeInterface(sys, "veth0", "0x1003", false, false);
    makeInterface(sys, "ifb0", "0x83", false, false);
    makeInterface(sys, "eth0", "0x1003", false, true);
    auto counters = NetworkCounters::current(proc.path(), sys.path());
    ASSERT_EQ(counters.interfaces.size(), 1u);
    EXPECT_EQ(counters.interfaces.at("eth0"), (InterfaceCounters{6'000'000'000, 7, 64}));

    // In a container no interface has a device: then only the flags and bridges rule.
    TemporaryFolder bare;
    makeInterface(bare, "lo", "0x9", false, false);
    makeInterface(bare, "eth0", "0x1003", false, false);
    makeInterface(bare, "br0", "0x1003", true, false);
    proc.write("net/dev",
               std::string(netDevHeader) + netDevRow("lo", 1, 1) + netDevRow("eth0", 6, 7) + netDevRow("br0", 2, 2));
    auto inContainer = NetworkCounters::current(proc.path(), bare.path());
    ASSERT_EQ(inContainer.interfaces.size(), 1u);
    EXPECT_TRUE(inContainer.interfaces.count("eth0"));

    proc.write("net/dev", "not a table\n");
    EXPECT_EQ(NetworkCounters::parseDeviceTable("not a table\n"), std::nullopt);
    EXPECT_THROW(NetworkCounters::current(proc.path(), sys.path()), NetworkCountersError);
}

TEST(KernelReaders, DeviceTableSkipsRowsThatDoNotParse) {
    auto rows = NetworkCounters::parseDeviceTable(
        std::string(netDevHeader) + "eth0: 1 2 3\n" + " :1 2\n" + "wlan0:10 0 0 0 0 0 0 0 20 0 0 0 0 0 0 0\n" +
        "my eth: 10 0 0 0 0 0 0 0 20 0 0 0 0 0 0 0\n" + "a\tb: 10 0 0 0 0 0 0 0 20 0 0 0 0 0 0 0\n");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->at(0).first, "wlan0");
    EXPECT_EQ(rows->at(0).second, (InterfaceCounters{10, 20, 64}));
}

TEST(KernelReaders, GraphicsLoadIsTheBusiestCard) {
    struct Case {
        std::vector<const char*> figures; // one card each; nullptr: no figure file
        std::optional<double> load;
    };
    for (const auto& c : {Case{{"30", "70"}, 0.7}, Case{{"250\n"}, 1.0}, Case{{nullptr, "40"}, 0.4},
                          Case{{nullptr}, std::nullopt}, Case{{}, std::nullopt}}) {
        TemporaryFolder sys;
        sys.folder("class/drm");
        for (std::size_t i = 0; i < c.figures.size(); ++i) {
            auto card = "class/drm/card" + std::to_string(i);
            sys.folder(card + "/device");
            if (c.figures[i] != nullptr) {
                sys.write(card + "/device/gpu_busy_percent", c.figures[i]);
            }
        }
        sys.write("class/drm/card0-DP-1/device/gpu_busy_percent", "99"); // a connector, not a card
        if (c.load) {
            EXPECT_DOUBLE_EQ(MachineSensors::graphicsLoad(sys.path()), *c.load);
        } else {
            try {
                MachineSensors::graphicsLoad(sys.path());
                ADD_FAILURE() << "expected no figure";
            } catch (const SensorError& error) {
                EXPECT_EQ(error.description(), "no utilisation figure");
            }
        }
    }
}

TEST(KernelReaders, BatteryFromPowerSupplies) {
    struct Supply {
        std::string name;
        std::vector<std::pair<std::string, std::string>> files;
    };
    struct Case {
        const char* what;
        std::vector<Supply> supplies;
        std::optional<BatteryReading> battery;
    };
    std::vector<Case> cases = {
        {"none", {{"AC", {{"type", "Mains"}, {"online", "1"}}}}, std::nullopt},
        {"energy units, on mains",
         {{"AC", {{"type", "Mains"}, {"online", "1"}}},
          {"BAT0",
           {{"type", "Battery"},
            {"status", "Charging"},
            {"energy_now", "40000000"},
            {"energy_full", "50000000"},
            {"energy_full_design", "80000000"},
            {"cycle_count", "12"},
            {"temp", "305"}}}},
         BatteryReading{0.8, true, true, 0.625, 12, 30.5}},
        {"charge units through uevent, adapter offline",
         {{"AC", {{"type", "Mains"}, {"online", "0"}}},
          {"BAT1",
           {{"uevent", "POWER_SUPPLY_NAME=BAT1\nPOWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Discharging\n"
                       "POWER_SUPPLY_CHARGE_NOW=1000\nPOWER_SUPPLY_CHARGE_FULL=4500\n"
                       "POWER_SUPPLY_CHARGE_FULL_DESIGN=5000\n"}}}},
         BatteryReading{1000.0 / 4500.0, false, false, 0.9, std::nullopt, std::nullopt}},
        {"capacity only, on USB power",
         {{"BAT0", {{"type", "Battery"}, {"capacity", "14"}}}, {"usb", {{"type", "USB"}, {"online", "1"}}}},
         BatteryReading{0.14, false, true, std::nullopt, std::nullopt, std::nullopt}},
        {"a mouse is no battery",
         {{"hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "50"}}}},
         std::nullopt},
        {"design 0 gives no health",
         {{"BAT0", {{"type", "Battery"}, {"energy_now", "10"}, {"energy_full", "0"}, {"energy_full_design", "0"}}}},
         BatteryReading{0, false, false, std::nullopt, std::nullopt, std::nullopt}},
        {"a negative full figure gives no health",
         {{"BAT0", {{"type", "Battery"}, {"energy_now", "10"}, {"energy_full", "-50"}, {"energy_full_design", "80"}}}},
         BatteryReading{0, false, false, std::nullopt, std::nullopt, std::nullopt}},
        {"a negative charge figure gives no health",
         {{"BAT0", {{"type", "Battery"}, {"charge_now", "10"}, {"charge_full", "-1"}, {"charge_full_design", "100"}}}},
         BatteryReading{0, false, false, std::nullopt, std::nullopt, std::nullopt}},
        {"a zero energy figure falls back to the charge figures",
         {{"BAT0",
           {{"type", "Battery"},
            {"energy_full", "0"},
            {"energy_full_design", "80"},
            {"charge_now", "50"},
            {"charge_full", "90"},
            {"charge_full_design", "100"}}}},
         BatteryReading{50.0 / 90.0, false, false, 0.9, std::nullopt, std::nullopt}},
        {"full above design",
         {{"BAT0", {{"type", "Battery"}, {"energy_now", "10"}, {"energy_full", "90"}, {"energy_full_design", "80"}}}},
         BatteryReading{10.0 / 90.0, false, false, 1.0, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        TemporaryFolder sys;
        sys.folder("class/power_supply");
        for (const auto& supply : c.supplies) {
            for (const auto& [file, text] : supply.files) {
                sys.write("class/power_supply/" + supply.name + "/" + file, text + "\n");
            }
        }
        EXPECT_EQ(MachineSensors::battery(sys.path()), c.battery) << c.what;
    }
    TemporaryFolder empty;
    EXPECT_EQ(MachineSensors::battery(empty.path()), std::nullopt); // no folder at all: a desktop or VM
    TemporaryFolder notAFolder;
    notAFolder.write("class/power_supply", "");
    try {
        MachineSensors::battery(notAFolder.path());
        ADD_FAILURE() << "expected a failure";
    } catch (const SensorError& error) {
        EXPECT_EQ(error.description(), "power sources unavailable");
    }
}

TEST(KernelReaders, NoCardIsUnreadableAndLoggedOnceInTenSamples) {
    TemporaryFolder proc;
    TemporaryFolder sys;
    TemporaryFolder home;
    proc.write("stat", "cpu  10 0 10 80 0 0 0 0 0 0\n");
    proc.write("meminfo", "MemTotal: 1000 kB\nMemFree: 100 kB\nActive: 300 kB\nInactive: 200 kB\n"
                          "SwapTotal: 0 kB\nSwapFree: 0 kB\n");
    proc.write("net/dev", std::string(netDevHeader) + netDevRow("eth0", 0, 0));
    makeInterface(sys, "eth0", "0x1003", false, true);
    LiveReadingSampler::forgetLoggedFailures();
    LiveReadingSampler sampler(LiveReadingProbe::system(proc.path(), sys.path(), home.path(), VolumeSource::live()));
    test::LogCapture log;
    LiveReadings last;
    for (int i = 0; i < 10; ++i) {
        proc.write("stat",
                   "cpu  " + std::to_string(10 + i * 10) + " 0 10 " + std::to_string(80 + i * 30) + " 0 0 0 0 0 0\n");
        proc.write("net/dev", std::string(netDevHeader) + netDevRow("eth0", 1000u * i, 0));
        last = sampler.sample(LiveReadingSampler::Instant{} + 1s * i);
        EXPECT_TRUE(last.graphics.isUnreadable());
    }
    std::size_t graphicsLines = 0;
    for (const auto& line : log.entries("measurement")) {
        graphicsLines += line.message.rfind("graphics load failed", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(graphicsLines, 1u);
    EXPECT_EQ(last.processor, LiveReading<double>::measured(0.25));
    EXPECT_EQ(last.network, LiveReading<NetworkThroughput>::measured({1000, 0}));
    EXPECT_EQ(last.battery, LiveReading<std::optional<BatteryReading>>::measured(std::nullopt));
    ASSERT_TRUE(last.memory.isMeasured());
    EXPECT_EQ(last.memory.value()->totalBytes, 1'024'000);
    EXPECT_TRUE(last.disk.isMeasured());
}

TEST(KernelReaders, KernelFileReadsAgainFromTheStartAndReopensAfterAFailure) {
    TemporaryFolder folder;
    auto file = folder.write("value", "first");
    KernelFile kept(file);
    EXPECT_EQ(kept.read().text, "first");
    {
        // Rewritten in place: the open descriptor sees the new text.
        std::FILE* out = std::fopen(file.c_str(), "r+");
        std::fputs("again", out);
        std::fclose(out);
    }
    EXPECT_EQ(kept.read().text, "again");
    EXPECT_EQ(KernelFile(folder / "missing").read().error, ENOENT);
    EXPECT_EQ(KernelFile(folder.path()).read().error, EISDIR);
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    EXPECT_NE(KernelFile::readOnce(folder / "fifo").error, 0); // never waits for a writer
}

TEST(KernelReaders, SystemFactsFromTheirFiles) {
    TemporaryFolder root;
    root.write("proc/cpuinfo", "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t:  AMD Ryzen 7 5800X  \n"
                               "processor\t: 1\nmodel name\t: other\n");
    root.write("proc/meminfo", "MemTotal: 2048 kB\n");
    root.write("proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
    root.write("proc/uptime", "12345.67 99999.00\n");
    root.write("etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    root.write("proc/device-tree/model", std::string("Raspberry Pi 4\0", 15));
    auto facts = SystemFacts::current(root.path());
    EXPECT_EQ(facts.chip, "AMD Ryzen 7 5800X");
    EXPECT_EQ(facts.memoryBytes, 2048 * 1024);
    EXPECT_EQ(facts.systemVersion, "6.1");
    EXPECT_DOUBLE_EQ(facts.uptime, 12345.67);
    EXPECT_EQ(facts.systemName, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(SystemFacts::model(root.path()), "Raspberry Pi 4");
    root.write("sys/class/dmi/id/product_name", "ThinkPad X1\n");
    EXPECT_EQ(SystemFacts::model(root.path()), "ThinkPad X1");
    root.write("sys/class/dmi/id/product_name", "   \n");
    EXPECT_EQ(SystemFacts::model(root.path()), "Raspberry Pi 4"); // blank: the device tree's

    TemporaryFolder bare;
    auto none = SystemFacts::current(bare.path());
    EXPECT_EQ(none.chip, std::nullopt);
    EXPECT_EQ(none.systemName, "Linux");
    EXPECT_EQ(SystemFacts::model(bare.path()), std::nullopt);
}

TEST(KernelReaders, SystemFactPieces) {
    struct Release {
        const char* release;
        const char* version;
    };
    for (auto [release, version] : {Release{"6.1.0-18-amd64", "6.1"}, Release{"6.5.7-arch1-1", "6.5.7"},
                                    Release{"5.15", "5.15"}, Release{"6", "6.0"}, Release{"", ""}}) {
        EXPECT_EQ(SystemFacts::versionOfRelease(release), version) << release;
    }
    EXPECT_EQ(SystemFacts::prettyName("PRETTY_NAME='Arch Linux'\n"), "Arch Linux");
    EXPECT_EQ(SystemFacts::prettyName("PRETTY_NAME=Gentoo\n"), "Gentoo");
    EXPECT_EQ(SystemFacts::prettyName("PRETTY_NAME=\"A \\\"quoted\\\" one\"\n"), "A \"quoted\" one");
    EXPECT_EQ(SystemFacts::prettyName("PRETTY_NAME=\"  \"\nNAME=x\n"), std::nullopt);
    EXPECT_EQ(SystemFacts::processorName("model name\t:   \n"), std::nullopt);
    struct Uptime {
        const char* text;
        std::optional<double> seconds;
    };
    for (auto [text, seconds] :
         {Uptime{"x", std::nullopt}, Uptime{"1e999 5.0", std::nullopt}, Uptime{"inf 1", std::nullopt},
          Uptime{"nan 1", std::nullopt}, Uptime{"-1 1", std::nullopt}, Uptime{"1e3 1", 1000.0}, Uptime{"0.5", 0.5}}) {
        EXPECT_EQ(SystemFacts::uptimeSeconds(text), seconds) << text;
    }
}

TEST(KernelReaders, LiveSecondSampleMeasuresProcessorAndNetwork) {
    TemporaryFolder home;
    LiveReadingSampler sampler(LiveReadingProbe::system("/proc", "/sys", home.path(), VolumeSource::live()));
    auto start = LiveReadingSampler::Clock::now();
    auto first = sampler.sample(start);
    EXPECT_TRUE(first.processor.isPending());
    EXPECT_TRUE(first.network.isPending());
    EXPECT_TRUE(first.memory.isMeasured());
    // Ticks advance slowly (100 a second): burn a little processor time until
    // one has passed, bounded by a deadline rather than a sleep.
    LiveReadings second;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    volatile std::uint64_t spin = 0;
    do {
        for (int i = 0; i < 1'000'000; ++i) {
            spin = spin + 1;
        }
        second = sampler.sample(LiveReadingSampler::Clock::now());
    } while (!second.processor.isMeasured() && std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(second.processor.isMeasured());
    EXPECT_TRUE(second.network.isMeasured());
    // This machine lists no battery and has no card reporting a load.
    if (!std::filesystem::exists("/sys/class/power_supply") || std::filesystem::is_empty("/sys/class/power_supply")) {
        EXPECT_EQ(second.battery, LiveReading<std::optional<BatteryReading>>::measured(std::nullopt));
    }
    bool anyGraphicsFigure = false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/drm", error)) {
        anyGraphicsFigure = anyGraphicsFigure || std::filesystem::exists(entry.path() / "device/gpu_busy_percent");
    }
    if (!anyGraphicsFigure) {
        EXPECT_TRUE(second.graphics.isUnreadable());
    }
}

TEST(KernelReaders, AnInterfaceThatComesBackIsLookedAtAfresh) {
    TemporaryFolder proc;
    TemporaryFolder sys;
    TemporaryFolder home;
    makeInterface(sys, "eth0", "0x1003", false, true);
    makeInterface(sys, "usb0", "0x1003", true, false); // first a bridge
    auto probe = LiveReadingProbe::system(proc.path(), sys.path(), home.path(), VolumeSource::live());
    proc.write("net/dev", std::string(netDevHeader) + netDevRow("eth0", 1, 1) + netDevRow("usb0", 2, 2));
    EXPECT_EQ(probe.networkCounters().interfaces.size(), 1u);
    // Still known while listed: the changed folder is not read again ...
    std::filesystem::remove_all(sys / "class/net/usb0");
    makeInterface(sys, "usb0", "0x1003", false, true);
    EXPECT_EQ(probe.networkCounters().interfaces.size(), 1u);
    // ... but once gone from the table, its return is classified anew.
    proc.write("net/dev", std::string(netDevHeader) + netDevRow("eth0", 1, 1));
    EXPECT_EQ(probe.networkCounters().interfaces.size(), 1u);
    proc.write("net/dev", std::string(netDevHeader) + netDevRow("eth0", 1, 1) + netDevRow("usb0", 2, 2));
    EXPECT_EQ(probe.networkCounters().interfaces.size(), 2u);
}
