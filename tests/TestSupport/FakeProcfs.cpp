#include "TestSupport/FakeProcfs.h"

#include <fstream>
#include <sstream>

namespace duruzivoza::test {
namespace {

void writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

} // namespace

FakeProcfs::FakeProcfs() : root_(folder_.folder("proc")), probe_(std::make_shared<FakeProcessProbe>()) {}

std::string FakeProcfs::statLine(const FakeProcess& process) {
    std::ostringstream line;
    // pid (comm) state ppid pgrp session tty_nr tpgid flags minflt cminflt
    // majflt cmajflt utime stime cutime cstime priority nice num_threads
    // itrealvalue starttime vsize rss ...
    line << process.pid << " (" << process.command << ") " << process.state << ' ' << process.parentPID << ' '
         << process.pid << ' ' << process.pid << ' ' << process.terminal << " -1 4194304 0 0 0 0 0 0 0 0 20 0 1 0 "
         << process.startTime << " 1000000 100 18446744073709551615 0 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    return line.str();
}

std::filesystem::path FakeProcfs::add(const FakeProcess& process) {
    auto folder = root_ / std::to_string(process.pid);
    std::filesystem::create_directories(folder);
    writeFile(folder / "stat", statLine(process));
    if (process.executable) {
        std::filesystem::create_symlink(*process.executable, folder / "exe");
    }
    if (process.cmdline) {
        writeFile(folder / "cmdline", *process.cmdline);
    }
    if (process.environ) {
        writeFile(folder / "environ", *process.environ);
    }
    if (process.smapsRollup) {
        writeFile(folder / "smaps_rollup", *process.smapsRollup);
    }
    if (process.user) {
        const auto uid = std::to_string(*process.user);
        writeFile(folder / "status",
                  "Name:\t" + process.command + "\nUid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid + "\n");
    }
    if (process.statm) {
        writeFile(folder / "statm", *process.statm);
    }
    return folder;
}

void FakeProcfs::setBootTime(std::int64_t secondsSince1970) {
    writeFile(root_ / "stat",
              "cpu  1 2 3 4\nintr 5 6 7\nctxt 8\nbtime " + std::to_string(secondsSince1970) + "\nprocesses 9\n");
}

} // namespace duruzivoza::test
