#pragma once

#include <map>
#include <string>
#include <vector>

namespace duruzivoza {

// How a process was started: its argument vector (the first element normally
// the program as invoked) and those of its environment variables that the
// engine reads to recognise coding agents. The rest of another process's
// environment is never kept.
struct ProcessLaunch {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;

    friend bool operator==(const ProcessLaunch&, const ProcessLaunch&) = default;
};

} // namespace duruzivoza
