#include "Modules/Cache/OtherPlatform/SimulatorInventory.h"

#include "Modules/Cache/OtherPlatform/SimulatorInventoryError.h"
#include "Services/Commands/CommandError.h"
#include "Services/Commands/CommandRunning.h"
#include "Support/AsciiText.h"
#include "Support/EngineError.h"
#include "Support/TextTrimming.h"
#include "Support/ValidUtf8.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <exception>

namespace duruzivoza {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

std::string trimmed(std::string_view text) { return std::string(TextTrimming::trimmed(text)); }

[[noreturn]] void malformed(const std::string& message) { throw SimulatorInventoryError::malformedOutput(message); }

// The member, or null when the key is missing or holds null.
const Json* member(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

std::string requiredText(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        malformed(std::string("missing \"") + key + "\"");
    }
    if (!value->is_string()) {
        malformed(std::string("\"") + key + "\" is not a string");
    }
    return value->get<std::string>();
}

std::optional<std::string> optionalText(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        malformed(std::string("\"") + key + "\" is not a string");
    }
    return value->get<std::string>();
}

bool optionalFlag(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return false;
    }
    if (!value->is_boolean()) {
        malformed(std::string("\"") + key + "\" is not a Boolean");
    }
    return value->get<bool>();
}

std::optional<std::int64_t> optionalCount(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        return value->get<std::int64_t>();
    }
    if (value->is_number_unsigned() &&
        value->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return static_cast<std::int64_t>(value->get<std::uint64_t>());
    }
    malformed(std::string("\"") + key + "\" is not an integer");
}

// Only an absolute path names a place; anything else names none.
std::optional<fs::path> optionalPath(const Json& object, const char* key) {
    auto text = optionalText(object, key);
    if (!text || !text->starts_with('/')) {
        return std::nullopt;
    }
    return fs::path(*text);
}

std::optional<SimulatorInventory::Date> optionalDate(const Json& object, const char* key) {
    auto text = optionalText(object, key);
    return text ? SimulatorInventory::internetDate(*text) : std::nullopt;
}

Json parsed(const std::string& output) {
    try {
        return Json::parse(output);
    } catch (const Json::exception& error) {
        malformed(error.what());
    }
}

int number(std::string_view text) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

const fs::path& SimulatorInventory::xcrun() {
    static const fs::path path("/usr/bin/xcrun");
    return path;
}

const fs::path& SimulatorInventory::xcodeSelect() {
    static const fs::path path("/usr/bin/xcode-select");
    return path;
}

SimulatorInventory::SimulatorInventory(std::shared_ptr<const CommandRunning> runner, std::stop_token stop,
                                       ToolCheck toolsInstalled)
    : runner_(givenRunner(std::move(runner), "the simulator inventory")), stop_(std::move(stop)),
      toolsInstalled_(std::move(toolsInstalled)) {}

SimulatorInventory SimulatorInventory::ifInstalled(std::shared_ptr<const CommandRunning> runner,
                                                   const fs::path& systemRoot) {
    return SimulatorInventory(std::move(runner), {}, [root = systemRoot] {
        struct stat status {};
        return ::stat((root / xcodeSelect().relative_path()).c_str(), &status) == 0 &&
               ::stat((root / xcrun().relative_path()).c_str(), &status) == 0;
    });
}

bool SimulatorInventory::isAvailable() const {
    if (toolsInstalled_ && !toolsInstalled_()) {
        return false;
    }
    CommandOutput output;
    try {
        output = runner_->run(xcodeSelect(), {"-p"}, stop_);
    } catch (...) {
        return false;
    }
    if (!output.succeeded()) {
        return false;
    }
    std::string folder = trimmed(validUtf8(output.standardOutput));
    if (folder.empty()) {
        return false;
    }
    struct stat status {};
    return ::stat((folder + "/usr/bin/simctl").c_str(), &status) == 0;
}

std::vector<std::string> SimulatorInventory::deviceListArguments(const SimulatorDeviceSet& set) {
    std::vector<std::string> arguments;
    if (set.path) {
        arguments = {"--set", set.path->native()};
    }
    arguments.insert(arguments.end(), {"list", "devices", "-j"});
    return arguments;
}

std::vector<std::string> SimulatorInventory::runtimeListArguments() { return {"runtime", "list", "-j"}; }

bool SimulatorInventory::isPositional(std::string_view argument) {
    return !argument.empty() && !argument.starts_with('-');
}

std::optional<RemovalCommand> SimulatorInventory::deleteCommand(const SimulatorDeviceSet& set,
                                                                const SimulatorDevice& device) {
    if (!isPositional(device.udid)) {
        return std::nullopt;
    }
    std::vector<std::string> arguments{"simctl"};
    if (set.path) {
        arguments.insert(arguments.end(), {"--set", set.path->native()});
    }
    arguments.insert(arguments.end(), {"delete", device.udid});
    return RemovalCommand{xcrun(), std::move(arguments)};
}

std::optional<RemovalCommand> SimulatorInventory::deleteCommand(const SimulatorRuntime& runtime) {
    if (!isPositional(runtime.identifier)) {
        return std::nullopt;
    }
    std::vector<std::string> arguments{"simctl", "runtime", "delete"};
    if (!runtime.isBackedByMobileAsset()) {
        arguments.emplace_back("--keep-asset");
    }
    arguments.push_back(runtime.identifier);
    return RemovalCommand{xcrun(), std::move(arguments)};
}

std::string SimulatorInventory::json(const std::vector<std::string>& arguments) const {
    std::vector<std::string> all{"simctl"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    CommandOutput output;
    try {
        output = runner_->run(xcrun(), all, stop_);
    } catch (const EngineError& error) {
        throw SimulatorInventoryError::commandFailed(error.description());
    } catch (const std::exception& error) {
        throw SimulatorInventoryError::commandFailed(error.what());
    }
    if (!output.succeeded()) {
        throw SimulatorInventoryError::commandFailed(trimmed(output.standardError));
    }
    return std::move(output.standardOutput);
}

std::vector<SimulatorDevice> SimulatorInventory::devices(const SimulatorDeviceSet& set) const {
    return decodeDevices(json(deviceListArguments(set)));
}

std::vector<SimulatorRuntime> SimulatorInventory::runtimes() const {
    return decodeRuntimes(json(runtimeListArguments()));
}

std::vector<SimulatorDevice> SimulatorInventory::decodeDevices(const std::string& output) {
    const Json document = parsed(output);
    if (!document.is_object()) {
        malformed("the device list is not an object");
    }
    const Json* groups = member(document, "devices");
    if (groups == nullptr || !groups->is_object()) {
        malformed("\"devices\" is missing or not an object");
    }
    // The object's keys come in code-point order already.
    std::vector<SimulatorDevice> devices;
    for (const auto& [runtime, list] : groups->items()) {
        if (!list.is_array()) {
            malformed("a runtime group is not an array");
        }
        for (const auto& object : list) {
            if (!object.is_object()) {
                malformed("a device is not an object");
            }
            SimulatorDevice device;
            device.udid = requiredText(object, "udid");
            device.name = requiredText(object, "name");
            device.state = requiredText(object, "state");
            device.runtimeIdentifier = runtime;
            device.isAvailable = optionalFlag(object, "isAvailable");
            device.dataPath = optionalPath(object, "dataPath");
            device.reportedDataBytes = optionalCount(object, "dataPathSize");
            device.lastBootedAt = optionalDate(object, "lastBootedAt");
            devices.push_back(std::move(device));
        }
    }
    return devices;
}

std::vector<SimulatorRuntime> SimulatorInventory::decodeRuntimes(const std::string& output) {
    const Json document = parsed(output);
    if (!document.is_object()) {
        malformed("the runtime list is not an object");
    }
    std::vector<SimulatorRuntime> runtimes;
    for (const auto& [key, object] : document.items()) {
        if (!object.is_object()) {
            malformed("a runtime is not an object");
        }
        SimulatorRuntime runtime;
        runtime.identifier = requiredText(object, "identifier");
        if (runtime.identifier.empty()) {
            runtime.identifier = key;
        }
        runtime.runtimeIdentifier = optionalText(object, "runtimeIdentifier").value_or("");
        runtime.platformIdentifier = optionalText(object, "platformIdentifier").value_or("");
        runtime.version = optionalText(object, "version").value_or("");
        runtime.build = optionalText(object, "build").value_or("");
        runtime.state = optionalText(object, "state").value_or("");
        runtime.isDeletable = optionalFlag(object, "deletable");
        runtime.sizeBytes = optionalCount(object, "sizeBytes");
        runtime.assetPath = optionalPath(object, "path");
        runtime.lastUsedAt = optionalDate(object, "lastUsedAt");
        runtimes.push_back(std::move(runtime));
    }
    return runtimes;
}

std::optional<SimulatorInventory::Date> SimulatorInventory::internetDate(std::string_view text) {
    // yyyy-mm-ddThh:mm:ss then Z or +hh:mm / -hh:mm
    if (text.size() != 20 && text.size() != 25) {
        return std::nullopt;
    }
    auto part = [&](std::size_t at, std::size_t length) { return text.substr(at, length); };
    if (!isAsciiDigits(part(0, 4)) || text[4] != '-' || !isAsciiDigits(part(5, 2)) || text[7] != '-' ||
        !isAsciiDigits(part(8, 2)) || (text[10] != 'T' && text[10] != 't') || !isAsciiDigits(part(11, 2)) ||
        text[13] != ':' || !isAsciiDigits(part(14, 2)) || text[16] != ':' || !isAsciiDigits(part(17, 2))) {
        return std::nullopt;
    }
    int offsetMinutes = 0;
    if (text.size() == 20) {
        if (text[19] != 'Z' && text[19] != 'z') {
            return std::nullopt;
        }
    } else {
        if ((text[19] != '+' && text[19] != '-') || !isAsciiDigits(part(20, 2)) || text[22] != ':' ||
            !isAsciiDigits(part(23, 2))) {
            return std::nullopt;
        }
        int hours = number(part(20, 2));
        int minutes = number(part(23, 2));
        if (hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        offsetMinutes = (hours * 60 + minutes) * (text[19] == '-' ? -1 : 1);
    }
    using namespace std::chrono;
    const year_month_day day{year(number(part(0, 4))), month(static_cast<unsigned>(number(part(5, 2)))),
                             std::chrono::day(static_cast<unsigned>(number(part(8, 2))))};
    const int hour = number(part(11, 2));
    const int minute = number(part(14, 2));
    const int second = number(part(17, 2));
    if (!day.ok() || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    auto time = sys_days(day) + hours(hour) + minutes(minute) + seconds(second) - minutes(offsetMinutes);
    return time_point_cast<system_clock::duration>(time);
}

} // namespace duruzivoza
