/*
 * Reads the graphics load and the battery state from small text files below a sysfs root, keeping
 * nothing between calls. For graphics, the card folders are listed and the largest percentage
 * wins. For the battery, each supply folder becomes a map of attributes; one map is turned into
 * figures, while the other supplies decide whether external power is present. An attribute that
 * cannot be read or parsed counts as absent, whereas a folder that exists but cannot be listed
 * raises SensorError.
 */
#include "Services/LiveReadings/MachineSensors.h"

#include "Platform/KernelFile.h"
#include "Services/LiveReadings/SensorError.h"
#include "Support/AsciiText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>
#include <vector>

namespace duruzivoza::MachineSensors {

namespace {

// Returns a view into the caller's text, which must outlive it. The casts are needed because
// isspace is undefined for negative char values.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (std::isspace(static_cast<unsigned char>(text.back())) || text.back() == '\0')) {
        text.remove_suffix(1);
    }
    return text;
}

// The whole text must be one number: " 42\n" gives 42, while "42%", an empty text or a value too
// large for 64 bits gives nothing.
std::optional<std::int64_t> integer(std::string_view text) {
    text = trimmed(text);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> integerAttribute(const SupplyAttributes& attributes, const std::string& name) {
    auto found = attributes.find(name);
    return found == attributes.end() ? std::nullopt : integer(found->second);
}

// A missing attribute reads as empty text, so callers can compare it directly.
std::string textAttribute(const SupplyAttributes& attributes, const std::string& name) {
    auto found = attributes.find(name);
    return found == attributes.end() ? std::string() : std::string(trimmed(found->second));
}

// Folder entries by name; nothing (with the error) when the folder cannot be listed.
std::vector<std::string> listNames(const std::filesystem::path& folder, std::error_code& error) {
    std::vector<std::string> names;
    std::filesystem::directory_iterator it(folder, error);
    if (error) {
        return names;
    }
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) {
            return {};
        }
        names.push_back(it->path().filename().string());
    }
    // Directory order is unspecified. Sorting makes the choice of the first battery repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// Accepts "card0" but not a connector such as "card0-DP-1". The prefix test must come first,
// because substr throws when the name is shorter than four characters.
bool isCardName(const std::string& name) {
    return name.starts_with("card") && isAsciiDigits(std::string_view(name).substr(4));
}

// Spelled like the lower-cased keys of parseSupplyEvent, so supplyAttributes can tell which ones
// the event text already gave. A new attribute used below belongs here too.
const char* const attributeFiles[] = {"type",
                                      "scope",
                                      "status",
                                      "online",
                                      "energy_now",
                                      "energy_full",
                                      "energy_full_design",
                                      "charge_now",
                                      "charge_full",
                                      "charge_full_design",
                                      "capacity",
                                      "cycle_count",
                                      "temp"};

} // namespace

double graphicsLoad(const std::filesystem::path& sysRoot) {
    std::error_code error;
    auto names = listNames(sysRoot / "class" / "drm", error);
    // A missing folder is let through with no names and ends in the "no utilisation figure" error
    // below, which the sampler logs at a milder level.
    if (error && error != std::errc::no_such_file_or_directory) {
        throw SensorError("no accelerator service");
    }
    std::optional<std::int64_t> largest;
    for (const auto& name : names) {
        if (!isCardName(name)) {
            continue;
        }
        auto reading = KernelFile::readOnce(sysRoot / "class" / "drm" / name / "device" / "gpu_busy_percent", 64);
        if (reading.error != 0) {
            continue;
        }
        // An idle card's 0 is a valid figure, so only a lack of readings leaves this empty. Cards
        // at 12 and 87 give 87, hence a load of 0.87.
        if (auto value = integer(reading.text); value && (!largest || *value > *largest)) {
            largest = value;
        }
    }
    if (!largest) {
        throw SensorError(std::string(noUtilisationFigure));
    }
    return std::clamp(static_cast<double>(*largest) / 100.0, 0.0, 1.0);
}

SupplyAttributes parseSupplyEvent(std::string_view uevent) {
    SupplyAttributes attributes;
    constexpr std::string_view prefix = "POWER_SUPPLY_";
    std::size_t start = 0;
    while (start < uevent.size()) {
        auto end = uevent.find('\n', start);
        if (end == std::string_view::npos) {
            end = uevent.size();
        }
        std::string_view line = uevent.substr(start, end - start);
        // For a last line without a newline this steps past the end and stops the loop.
        start = end + 1;
        auto equals = line.find('=');
        if (line.substr(0, prefix.size()) != prefix || equals == std::string_view::npos) {
            continue;
        }
        // The prefix holds no equals sign, so the length cannot go below zero here.
        // "POWER_SUPPLY_ENERGY_NOW=500" is stored as "energy_now" with "500"; a repeated name
        // keeps its last value.
        std::string name = asciiLowered(line.substr(prefix.size(), equals - prefix.size()));
        attributes[name] = std::string(line.substr(equals + 1));
    }
    return attributes;
}

SupplyAttributes supplyAttributes(const std::filesystem::path& supplyFolder) {
    SupplyAttributes attributes;
    // An unreadable event text is no error: the map stays empty and the single files below fill
    // it.
    if (auto uevent = KernelFile::readOnce(supplyFolder / "uevent"); uevent.error == 0) {
        attributes = parseSupplyEvent(uevent.text);
    }
    for (const char* name : attributeFiles) {
        // The event text wins, and a file is read only for what it lacks.
        if (attributes.count(name) != 0) {
            continue;
        }
        if (auto reading = KernelFile::readOnce(supplyFolder / name, 256); reading.error == 0) {
            attributes[name] = std::string(trimmed(reading.text));
        }
    }
    return attributes;
}

BatteryReading batteryReading(const SupplyAttributes& attributes, bool onPower) {
    // Nothing when a figure is missing, which lets the caller try the next units; a whole below 1
    // gives 0 instead of a division by zero. 30 of 40 gives 0.75.
    auto ratio = [](std::optional<std::int64_t> part, std::optional<std::int64_t> whole) -> std::optional<double> {
        if (!part || !whole) {
            return std::nullopt;
        }
        if (*whole < 1) {
            return 0.0;
        }
        return std::clamp(static_cast<double>(*part) / static_cast<double>(*whole), 0.0, 1.0);
    };
    BatteryReading reading;
    // Energy units (µWh) where the driver has them, else charge units (µAh),
    // else the driver's own percentage.
    auto charge = ratio(integerAttribute(attributes, "energy_now"), integerAttribute(attributes, "energy_full"));
    if (!charge) {
        charge = ratio(integerAttribute(attributes, "charge_now"), integerAttribute(attributes, "charge_full"));
    }
    if (!charge) {
        // The percentage is taken as a part of 100, so 57 gives 0.57.
        charge = ratio(integerAttribute(attributes, "capacity"), std::int64_t{100});
    }
    reading.chargeFraction = charge.value_or(0);
    // Only this exact status counts; "Full" and "Not charging" do not.
    reading.isCharging = textAttribute(attributes, "status") == "Charging";
    reading.isOnPower = onPower;
    auto health = [&](const char* full, const char* design) -> std::optional<double> {
        auto present = integerAttribute(attributes, full);
        auto designed = integerAttribute(attributes, design);
        // Only positive figures give a health: a driver's zero or negative
        // reading is no measurement.
        if (!present || !designed || *present < 1 || *designed < 1) {
            return std::nullopt;
        }
        // A battery may hold more than its design figure, so 52 of 50 gives 1, while 40 of 50
        // gives 0.8.
        return std::min(static_cast<double>(*present) / static_cast<double>(*designed), 1.0);
    };
    reading.healthFraction = health("energy_full", "energy_full_design");
    // Charge units are tried only when energy_full is missing or below 1. A usable energy_full
    // without a design figure leaves the health empty.
    if (auto energy = integerAttribute(attributes, "energy_full");
        !reading.healthFraction && (!energy || *energy < 1)) {
        reading.healthFraction = health("charge_full", "charge_full_design");
    }
    // A negative count, or one too large for an int, leaves the field at its default.
    if (auto cycles = integerAttribute(attributes, "cycle_count"); cycles && *cycles >= 0 && *cycles <= INT32_MAX) {
        reading.cycleCount = static_cast<int>(*cycles);
    }
    // The attribute is in tenths of a degree: 312 becomes 31.2.
    if (auto temperature = integerAttribute(attributes, "temp")) {
        reading.temperatureCelsius = static_cast<double>(*temperature) / 10.0;
    }
    return reading;
}

std::optional<BatteryReading> battery(const std::filesystem::path& sysRoot) {
    auto folder = sysRoot / "class" / "power_supply";
    std::error_code error;
    auto names = listNames(folder, error);
    if (error) {
        if (error == std::errc::no_such_file_or_directory) {
            return std::nullopt;
        }
        throw SensorError("power sources unavailable");
    }
    std::optional<SupplyAttributes> batteryAttributes;
    bool onPower = false;
    // The loop goes on after a battery is found, because the supply that delivers power may sort
    // behind it.
    for (const auto& name : names) {
        auto attributes = supplyAttributes(folder / name);
        auto type = textAttribute(attributes, "type");
        if (type == "Battery") {
            // A supply without a scope attribute gives empty text and so passes as the machine's
            // own battery.
            if (!batteryAttributes && textAttribute(attributes, "scope") != "Device") {
                batteryAttributes = std::move(attributes);
            }
        } else if ((type == "Mains" || type.compare(0, 3, "USB") == 0) && textAttribute(attributes, "online") == "1") {
            // One online supply is enough. The three-letter comparison also takes in longer types
            // such as "USB_PD".
            onPower = true;
        }
    }
    if (!batteryAttributes) {
        return std::nullopt;
    }
    return batteryReading(*batteryAttributes, onPower);
}

} // namespace duruzivoza::MachineSensors
