#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace deruzev::helper::HelperLog {

// One line on standard error, category "helper": "<time> <level> [helper] <message>",
// the shape of the application's own log lines. Messages never carry
// another process's command line or environment.
void error(std::string_view message);
void notice(std::string_view message);

// Sends the lines elsewhere instead (tests); an empty function restores standard error.
void setSinkForTesting(std::function<void(std::string_view line)> sink);

// The C library's message for an error number, safe from any thread.
std::string errorText(int errnoValue);

} // namespace deruzev::helper::HelperLog
