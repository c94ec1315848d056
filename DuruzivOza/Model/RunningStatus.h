#pragma once

#include <string>
#include <utility>

namespace duruzivoza {

// Whether a program is running: yes (with the name of the first process
// found), no, or unknown when the process table could not be read completely.
class RunningStatus {
public:
    enum class Kind { running, notRunning, unknown };

    static RunningStatus running(std::string name) { return RunningStatus(Kind::running, std::move(name)); }
    static RunningStatus notRunning() { return RunningStatus(Kind::notRunning, {}); }
    static RunningStatus unknown() { return RunningStatus(Kind::unknown, {}); }

    Kind kind() const { return kind_; }
    // The process name of a running status; empty otherwise.
    const std::string& name() const { return name_; }

    friend bool operator==(const RunningStatus&, const RunningStatus&) = default;

private:
    RunningStatus(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

    Kind kind_;
    std::string name_;
};

} // namespace duruzivoza
