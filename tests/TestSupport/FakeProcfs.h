#pragma once

#include "Platform/ProcessProbe.h"
#include "Services/Processes/ProcessList.h"
#include "TestSupport/TemporaryFolder.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace duruzivoza::test {

// A process probe that signals nothing: it answers from a fixed set of pids.
class FakeProcessProbe : public ProcessProbe {
public:
    std::set<std::int32_t> signalable;
    long ticksPerSecond = 100;
    long page = 4096;
    std::uint32_t user = 1000;
    long processors = 1;

    bool canSignal(std::int32_t pid) const override { return signalable.contains(pid); }
    long clockTicksPerSecond() const override { return ticksPerSecond; }
    long pageSize() const override { return page; }
    std::uint32_t userID() const override { return user; }
    long processorCount() const override { return processors; }
};

// One process of a fake procfs tree. Files left absent are not written.
struct FakeProcess {
    explicit FakeProcess(std::int32_t pid_) : pid(pid_) {}

    std::int32_t pid;
    std::int32_t parentPID = 1;
    std::string command = "proc";
    // The target text of the "exe" link; absent: no link (as for a kernel
    // thread or a process whose executable cannot be read).
    std::optional<std::string> executable;
    std::uint64_t startTime = 1000;
    std::int64_t terminal = 0;
    char state = 'S';
    std::optional<std::string> cmdline;
    std::optional<std::string> environ;
    std::optional<std::string> smapsRollup;
    std::optional<std::string> statm;
    // The real user id written to "status"; absent: no "status" file.
    std::optional<std::uint32_t> user;

    FakeProcess& withParent(std::int32_t value) {
        parentPID = value;
        return *this;
    }
    FakeProcess& withCommand(std::string value) {
        command = std::move(value);
        return *this;
    }
    FakeProcess& withExecutable(std::string value) {
        executable = std::move(value);
        return *this;
    }
    FakeProcess& withStartTime(std::uint64_t value) {
        startTime = value;
        return *this;
    }
    FakeProcess& withTerminal(std::int64_t value) {
        terminal = value;
        return *this;
    }
    FakeProcess& withCmdline(std::string value) {
        cmdline = std::move(value);
        return *this;
    }
    FakeProcess& withEnviron(std::string value) {
        environ = std::move(value);
        return *this;
    }
    FakeProcess& withSmapsRollup(std::string value) {
        smapsRollup = std::move(value);
        return *this;
    }
    FakeProcess& withUser(std::uint32_t value) {
        user = value;
        return *this;
    }
    FakeProcess& withStatm(std::string value) {
        statm = std::move(value);
        return *this;
    }
};

// A procfs tree in a temporary folder, read through a ProcessList with a fake
// probe, so nothing real is read or signalled.
class FakeProcfs {
public:
    FakeProcfs();

    const std::filesystem::path& root() const { return root_; }
    const TemporaryFolder& folder() const { return folder_; }
    FakeProcessProbe& probe() { return *probe_; }

    // Writes the process's folder; returns its path.
    std::filesystem::path add(const FakeProcess& process);
    // Writes the system-wide "stat" file with a boot time.
    void setBootTime(std::int64_t secondsSince1970);
    // The /proc/<pid>/stat line of a process.
    static std::string statLine(const FakeProcess& process);

    ProcessList list() const { return ProcessList(root_, probe_); }

private:
    TemporaryFolder folder_;
    std::filesystem::path root_;
    std::shared_ptr<FakeProcessProbe> probe_;
};

} // namespace duruzivoza::test
