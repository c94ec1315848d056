#pragma once

#include "Support/Logger.h"

namespace duruzivoza {

// The engine's four log channels, created once and shared by every thread.
namespace CleanerLog {

inline constexpr const char* subsystem = "com.zelbrantovik.deruzev";

const Logger& app();
const Logger& measurement();
const Logger& removal();
const Logger& memory();

} // namespace CleanerLog
} // namespace duruzivoza
