#include "Modules/Cache/CacheFakes.h"
#include "Modules/Cache/OtherPlatform/SimulatorInventory.h"
#include "Modules/Cache/OtherPlatform/SimulatorInventoryError.h"
#include "Services/Commands/CommandRunner.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace duruzivoza;
using duruzivoza::test::ScriptedRunner;
using duruzivoza::test::TemporaryFolder;
namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

namespace {

template <typename Action>
SimulatorInventoryError simulatorErrorOf(Action action) {
    try {
        action();
    } catch (const SimulatorInventoryError& error) {
        return error;
    }
    ADD_FAILURE() << "no SimulatorInventoryError";
    return SimulatorInventoryError::toolUnavailable();
}

const fs::path xcodeSelect = "/usr/bin/xcode-select";
const fs::path xcrun = "/usr/bin/xcrun";

} // namespace

TEST(SimulatorInventory, Availability) {
    TemporaryFolder folder;
    auto developer = folder.folder("Xcode.app/Contents/Developer");
    folder.write("Xcode.app/Contents/Developer/usr/bin/simctl", "#!");
    auto toolsOnly = folder.folder("CommandLineTools");
    struct Case {
        const char* name;
        ScriptedRunner::Answer answer;
        bool available;
    };
    const Case cases[] = {
        {"developer folder with a line break", ScriptedRunner::printing(developer.native() + "\n"), true},
        {"command line tools only", ScriptedRunner::printing(toolsOnly.native() + "\n"), false},
        {"prints nothing", ScriptedRunner::printing(" \n"), false},
        {"exit 2", ScriptedRunner::printing(developer.native(), 2), false},
        {"cannot start", CommandError::launchFailed(xcodeSelect.native(), "No such file or directory"), false},
    };
    for (const auto& c : cases) {
        auto runner = std::make_shared<ScriptedRunner>();
        runner->answer(xcodeSelect, "-p", c.answer);
        EXPECT_EQ(SimulatorInventory(runner).isAvailable(), c.available) << c.name;
        ASSERT_EQ(runner->runs().size(), 1u);
        EXPECT_EQ(runner->runs()[0].arguments, Arguments{"-p"});
    }
    // Here the live tool is missing.
    EXPECT_FALSE(SimulatorInventory(CommandRunner::live()).isAvailable());
}

TEST(SimulatorInventory, ListCommandLines) {
    auto runner = std::make_shared<ScriptedRunner>();
    runner->answer(xcrun, "devices", ScriptedRunner::printing(R"({"devices":{}})"));
    runner->answer(xcrun, "runtime", ScriptedRunner::printing("{}"));
    SimulatorInventory inventory(runner);
    const fs::path userData = "/Users/u/Library/Developer/Xcode/UserData";
    EXPECT_TRUE(inventory.devices(SimulatorDeviceSet::default_()).empty());
    EXPECT_TRUE(inventory.devices(SimulatorDeviceSet::interfaceBuilder(userData)).empty());
    EXPECT_TRUE(inventory.runtimes().empty());
    auto runs = runner->runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].arguments, (Arguments{"simctl", "list", "devices", "-j"}));
    // A path with blanks is one argument.
    EXPECT_EQ(runs[1].arguments, (Arguments{"simctl", "--set", userData.native() + "/IB Support/Simulator Devices",
                                            "list", "devices", "-j"}));
    EXPECT_EQ(runs[2].arguments, (Arguments{"simctl", "runtime", "list", "-j"}));
}

TEST(SimulatorInventory, DecodesDevicesSortedByRuntimeGroup) {
    auto devices = SimulatorInventory::decodeDevices(R"({"devices":{
        "com.apple.CoreSimulator.SimRuntime.watchOS-10-0":[{"udid":"W1","name":"Watch","state":"Shutdown"}],
        "com.apple.CoreSimulator.SimRuntime.iOS-17-0":[
            {"udid":"B","name":"Phone B","state":"Booted","isAvailable":true,"dataPath":"/d/B","dataPathSize":4096,
             "lastBootedAt":"2024-03-01T10:00:00Z"},
            {"udid":"A","name":"Phone A","state":"booted","isAvailable":null,"lastBootedAt":"2024-03-01T10:00:00.5Z",
             "extra":[1,2]}]}})");
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].udid, "B");
    EXPECT_EQ(devices[1].udid, "A");
    EXPECT_EQ(devices[2].udid, "W1");
    EXPECT_EQ(devices[0].runtimeIdentifier, "com.apple.CoreSimulator.SimRuntime.iOS-17-0");
    EXPECT_TRUE(devices[0].isAvailable);
    EXPECT_FALSE(devices[1].isAvailable);
    EXPECT_EQ(devices[0].dataPath, fs::path("/d/B"));
    EXPECT_EQ(devices[0].reportedDataBytes, 4096);
    EXPECT_TRUE(devices[0].hasEverBooted());
    // Fractional seconds give no date.
    EXPECT_FALSE(devices[1].hasEverBooted());
    EXPECT_TRUE(devices[0].isBooted());
    EXPECT_TRUE(devices[1].isBooted());
    EXPECT_FALSE(devices[2].isBooted());
}

TEST(SimulatorInventory, MalformedDeviceListsGiveNothing) {
    const char* outputs[] = {
        R"({"devices":{"r":[{"name":"No udid","state":"Shutdown"}]}})",
        R"({"devices":{"r":[{"udid":"A","name":"N","state":"S","isAvailable":"yes"}]}})",
        R"({"devices":{"r":[{"udid":"A","name":"N","state":"S","dataPathSize":1.5}]}})",
        R"({"devices":{"r":{}}})",
        R"({"devices":[]})",
        R"({})",
        "not json",
    };
    for (const char* output : outputs) {
        auto error = simulatorErrorOf([&] { SimulatorInventory::decodeDevices(output); });
        EXPECT_EQ(error.kind(), SimulatorInventoryError::Kind::malformedOutput) << output;
    }
}

TEST(SimulatorInventory, DecodesRuntimes) {
    auto runtimes = SimulatorInventory::decodeRuntimes(R"({
        "B-key":{"identifier":"","platformIdentifier":"com.apple.platform.xrsimulator","version":"1.0",
                 "deletable":true,"sizeBytes":100,"path":"/System/Library/AssetsV2/x/runtime.dmg",
                 "lastUsedAt":"2024-03-01T10:00:00+02:00"},
        "A-key":{"identifier":"RUNTIME-A","platformIdentifier":"com.example.other","version":"2"}})");
    ASSERT_EQ(runtimes.size(), 2u);
    EXPECT_EQ(runtimes[0].identifier, "RUNTIME-A");
    EXPECT_FALSE(runtimes[0].isDeletable);
    EXPECT_EQ(runtimes[0].displayName(), "com.example.other 2");
    EXPECT_EQ(runtimes[1].identifier, "B-key");
    EXPECT_EQ(runtimes[1].displayName(), "visionOS 1.0");
    EXPECT_TRUE(runtimes[1].isBackedByMobileAsset());
    EXPECT_EQ(runtimes[1].lastUsedAt,
              std::chrono::system_clock::time_point(std::chrono::sys_days(std::chrono::year(2024) / 3 / 1) +
                                                    std::chrono::hours(8)));
    EXPECT_EQ(SimulatorRuntime{}.displayName(), " ");
    EXPECT_EQ(simulatorErrorOf([] { SimulatorInventory::decodeRuntimes(R"({"k":{"version":"1"}})"); }).kind(),
              SimulatorInventoryError::Kind::malformedOutput);
}

TEST(SimulatorInventory, DeleteCommands) {
    SimulatorDevice device;
    device.udid = "UDID-1";
    const fs::path userData = "/U/UserData";
    EXPECT_EQ(SimulatorInventory::deleteCommand(SimulatorDeviceSet::default_(), device)->arguments,
              (Arguments{"simctl", "delete", "UDID-1"}));
    EXPECT_EQ(SimulatorInventory::deleteCommand(SimulatorDeviceSet::previews(userData), device)->arguments,
              (Arguments{"simctl", "--set", "/U/UserData/Previews/Simulator Devices", "delete", "UDID-1"}));
    EXPECT_EQ(SimulatorInventory::deleteCommand(SimulatorDeviceSet::default_(), device)->executable, xcrun);

    SimulatorRuntime runtime;
    runtime.identifier = "R1";
    EXPECT_EQ(SimulatorInventory::deleteCommand(runtime)->arguments,
              (Arguments{"simctl", "runtime", "delete", "--keep-asset", "R1"}));
    runtime.assetPath = "/Library/Developer/CoreSimulator/Images/r.dmg";
    EXPECT_EQ(SimulatorInventory::deleteCommand(runtime)->arguments,
              (Arguments{"simctl", "runtime", "delete", "--keep-asset", "R1"}));
    runtime.assetPath = "/System/Library/AssetsV2/com_apple/r";
    EXPECT_EQ(SimulatorInventory::deleteCommand(runtime)->arguments, (Arguments{"simctl", "runtime", "delete", "R1"}));

    // An identifier that reads as an option never reaches an argument list.
    for (const char* unsafe : {"-rf", "", "--all"}) {
        device.udid = unsafe;
        runtime.identifier = unsafe;
        EXPECT_EQ(SimulatorInventory::deleteCommand(SimulatorDeviceSet::default_(), device), std::nullopt) << unsafe;
        EXPECT_EQ(SimulatorInventory::deleteCommand(runtime), std::nullopt) << unsafe;
    }
}

TEST(SimulatorInventory, ToolFailures) {
    auto runner = std::make_shared<ScriptedRunner>();
    runner->answer(xcrun, "devices", ScriptedRunner::printing("", 3, "  no such set \n"));
    runner->answer(xcrun, "runtime", CommandError::launchFailed(xcrun.native(), "No such file or directory"));
    SimulatorInventory inventory(runner);
    auto listing = simulatorErrorOf([&] { inventory.devices(SimulatorDeviceSet::default_()); });
    EXPECT_EQ(listing, SimulatorInventoryError::commandFailed("no such set"));
    auto launch = simulatorErrorOf([&] { inventory.runtimes(); });
    EXPECT_EQ(launch.kind(), SimulatorInventoryError::Kind::commandFailed);
    EXPECT_NE(launch.message().find("No such file or directory"), std::string::npos);

    // A warning on standard error with status 0 is no failure.
    auto quiet = std::make_shared<ScriptedRunner>();
    quiet->answer(xcrun, "runtime", ScriptedRunner::printing("{}", 0, "warning: something"));
    EXPECT_TRUE(SimulatorInventory(quiet).runtimes().empty());
}

TEST(SimulatorInventory, InternetDates) {
    using namespace std::chrono;
    const auto noon = system_clock::time_point(sys_days(year(2024) / 3 / 1) + hours(12));
    EXPECT_EQ(SimulatorInventory::internetDate("2024-03-01T12:00:00Z"), noon);
    EXPECT_EQ(SimulatorInventory::internetDate("2024-03-01T13:30:00+01:30"), noon);
    EXPECT_EQ(SimulatorInventory::internetDate("2024-03-01T10:00:00-02:00"), noon);
    for (const char* bad : {"2024-03-01T12:00:00.000Z", "2024-03-01 12:00:00Z", "2024-02-30T12:00:00Z",
                            "2024-03-01T12:00:00", "2024-03-01T12:00:00+0100", "yesterday", ""}) {
        EXPECT_EQ(SimulatorInventory::internetDate(bad), std::nullopt) << bad;
    }
}
