#pragma once

#include <string>
#include <string_view>

namespace deruzev::helper::HelperLog {

// One line on standard error, category "helper": "<time> <level> [helper] <message>",
// the shape of the application's own log lines. Messages never carry
// another process's command line or environment.
void error(std::string_view message);
void notice(std::string_view message);

// The C library's message for an error number, safe from any thread.
std::string errorText(int errnoValue);

} // namespace deruzev::helper::HelperLog
