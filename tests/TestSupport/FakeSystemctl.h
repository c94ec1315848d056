#pragma once

#include "Services/Commands/CommandOutput.h"
#include "Services/Commands/CommandRunning.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace duruzivoza::test {

// A command runner that does to a generated tree's unit folders what
// systemctl does to the real ones: "enable" links the unit into the
// manager's own folder, "disable" takes the links there away (a package's or
// the machine's links elsewhere stay), "mask" links the name there to
// /dev/null and "unmask" takes that link away. The manager's own folder is
// the user's ("--user") or the machine's. Records every run; with
// `changesNothing` it ends well and changes nothing. Any other program ends
// with status 1. Safe to use from several threads.
class FakeSystemctl final : public CommandRunning {
public:
    struct Run {
        std::filesystem::path executable;
        std::vector<std::string> arguments;
        friend bool operator==(const Run&, const Run&) = default;
    };

    FakeSystemctl(std::filesystem::path userFolder, std::filesystem::path systemFolder)
        : userFolder_(std::move(userFolder)), systemFolder_(std::move(systemFolder)) {}

    bool changesNothing = false;

    CommandOutput run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                      std::stop_token = {}) const override {
        std::lock_guard lock(mutex_);
        runs_.push_back({executable, arguments});
        CommandOutput output;
        const bool systemctl =
            executable == "/usr/bin/systemctl" ||
            (executable == "/usr/bin/pkexec" && !arguments.empty() && arguments.front() == "/usr/bin/systemctl");
        if (!systemctl || arguments.size() < 3) {
            output.exitCode = 1;
            return output;
        }
        if (changesNothing) {
            return output;
        }
        const bool user = std::find(arguments.begin(), arguments.end(), "--user") != arguments.end();
        const auto& folder = user ? userFolder_ : systemFolder_;
        const auto& unit = arguments.back();
        const auto& verb = arguments[arguments.size() - 3];
        std::error_code error;
        if (verb == "mask") {
            std::filesystem::create_directories(folder, error);
            std::filesystem::create_symlink("/dev/null", folder / unit, error);
        } else if (verb == "unmask") {
            if (std::filesystem::is_symlink(std::filesystem::symlink_status(folder / unit, error)) &&
                std::filesystem::read_symlink(folder / unit, error) == "/dev/null") {
                std::filesystem::remove(folder / unit, error);
            }
        } else if (verb == "disable") {
            // The install links: those of "*.wants" and "*.requires"
            // folders, and the unit's other names.
            std::vector<std::filesystem::path> links;
            for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
                const auto name = entry.path().filename().string();
                if (name.ends_with(".wants") || name.ends_with(".requires")) {
                    links.push_back(entry.path() / unit);
                } else if (name != unit && entry.is_symlink(error) &&
                           std::filesystem::read_symlink(entry.path(), error).filename() == unit) {
                    links.push_back(entry.path());
                }
            }
            for (const auto& link : links) {
                std::filesystem::remove(link, error);
            }
        } else if (verb == "enable") {
            std::filesystem::create_directories(folder / "default.target.wants", error);
            std::filesystem::create_symlink(folder / unit, folder / "default.target.wants" / unit, error);
        } else {
            output.exitCode = 1;
        }
        return output;
    }

    std::vector<Run> runs() const {
        std::lock_guard lock(mutex_);
        return runs_;
    }

private:
    std::filesystem::path userFolder_;
    std::filesystem::path systemFolder_;
    mutable std::mutex mutex_;
    mutable std::vector<Run> runs_;
};

} // namespace duruzivoza::test
