#pragma once

#include "Model/RemovalCommand.h"
#include "Modules/Cache/OtherPlatform/SimulatorDevice.h"
#include "Modules/Cache/OtherPlatform/SimulatorDeviceSet.h"
#include "Modules/Cache/OtherPlatform/SimulatorRuntime.h"
#include "Services/Commands/CommandRunning.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {

// The simulator tool ("simctl" through /usr/bin/xcrun): whether it is
// installed, the devices of a device set and the installed runtimes, read
// from its JSON output, and the command lines that delete one device or one
// runtime. Changes nothing itself; every call starts the tool afresh.
class SimulatorInventory {
public:
    using Date = std::chrono::system_clock::time_point;

    static const std::filesystem::path& xcrun();
    static const std::filesystem::path& xcodeSelect();

    // Whether the developer tools are installed at all, asked before any of
    // them is run.
    using ToolCheck = std::function<bool()>;

    explicit SimulatorInventory(std::shared_ptr<const CommandRunning> runner, std::stop_token stop = {},
                                ToolCheck toolsInstalled = {});

    // The inventory of a system that may not have the developer tools: unless
    // xcode-select and xcrun are both there below `systemRoot`, nothing is
    // run and the tool is not available.
    static SimulatorInventory ifInstalled(std::shared_ptr<const CommandRunning> runner,
                                          const std::filesystem::path& systemRoot);

    // The same inventory, its programs killed when `stop` fires.
    SimulatorInventory stopping(std::stop_token stop) const {
        return SimulatorInventory(runner_, std::move(stop), toolsInstalled_);
    }

    // "xcode-select -p" names a developer folder holding usr/bin/simctl.
    // Never throws.
    bool isAvailable() const;

    // Throw SimulatorInventoryError (commandFailed, malformedOutput).
    std::vector<SimulatorDevice> devices(const SimulatorDeviceSet& set) const;
    std::vector<SimulatorRuntime> runtimes() const;

    // The argument lists of the two listings.
    static std::vector<std::string> deviceListArguments(const SimulatorDeviceSet& set);
    static std::vector<std::string> runtimeListArguments();

    // The delete commands. None when the udid or identifier is empty or
    // begins with "-": the tool would read it as an option.
    static std::optional<RemovalCommand> deleteCommand(const SimulatorDeviceSet& set, const SimulatorDevice& device);
    static std::optional<RemovalCommand> deleteCommand(const SimulatorRuntime& runtime);
    // Whether a text may be passed as the tool's last, positional argument.
    static bool isPositional(std::string_view argument);

    // Throw SimulatorInventoryError::malformedOutput.
    static std::vector<SimulatorDevice> decodeDevices(const std::string& output);
    static std::vector<SimulatorRuntime> decodeRuntimes(const std::string& output);

    // An internet date-time with whole seconds and "Z" or a "+hh:mm" offset;
    // none for anything else, fractional seconds included.
    static std::optional<Date> internetDate(std::string_view text);

private:
    std::string json(const std::vector<std::string>& arguments) const;

    std::shared_ptr<const CommandRunning> runner_;
    std::stop_token stop_;
    ToolCheck toolsInstalled_;
};

} // namespace duruzivoza
