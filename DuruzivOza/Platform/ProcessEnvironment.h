#pragma once

#include <map>
#include <string>

namespace duruzivoza::ProcessEnvironment {

// This process's environment, variable name to value. An entry without "="
// is skipped; when a name appears twice the first one wins, as getenv does.
std::map<std::string, std::string> current();

} // namespace duruzivoza::ProcessEnvironment
