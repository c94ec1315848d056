#pragma once

#include "Services/LiveReadings/BatteryReading.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace duruzivoza::MachineSensors {

// The graphics load: the largest "gpu_busy_percent" of the cards under
// `sysRoot`/class/drm (card<N>/device/), over 100 and clamped to 0...1.
// Throws SensorError "no utilisation figure" when no card reports one (only
// some drivers do), "no accelerator service" when the cards cannot be listed.
double graphicsLoad(const std::filesystem::path& sysRoot = "/sys");
inline constexpr std::string_view noUtilisationFigure = "no utilisation figure";

// The machine's battery: the first supply (by name) under
// `sysRoot`/class/power_supply of type "Battery" whose scope is not "Device"
// (a mouse or a headset). Nothing when there is none or no such folder (a
// desktop, a virtual machine). Throws SensorError "power sources unavailable"
// when the folder cannot be listed.
std::optional<BatteryReading> battery(const std::filesystem::path& sysRoot = "/sys");

// The attributes of one power supply: its "uevent" text (POWER_SUPPLY_X=v as
// "x" = "v"), completed by the attribute files of the same names.
using SupplyAttributes = std::map<std::string, std::string>;
SupplyAttributes parseSupplyEvent(std::string_view uevent);
SupplyAttributes supplyAttributes(const std::filesystem::path& supplyFolder);

// The battery figures of one supply's attributes; `onPower` as found among
// the other supplies.
BatteryReading batteryReading(const SupplyAttributes& attributes, bool onPower);

} // namespace duruzivoza::MachineSensors
