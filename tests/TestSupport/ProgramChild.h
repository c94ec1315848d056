#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace duruzivoza::test {

// A child of the test running a program file with arguments, in a process
// group of its own, so that what it starts goes with it: the group is killed
// and the child reaped when it goes. A descriptor given to it is its
// descriptor 3 (a socket it holds, say).
class ProgramChild {
public:
    ProgramChild(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 int heldDescriptor = -1);
    ~ProgramChild();
    ProgramChild(const ProgramChild&) = delete;
    ProgramChild& operator=(const ProgramChild&) = delete;

    // -1 when it could not be started.
    pid_t pid() const { return pid_; }
    // Reaped: it ended, by a signal or by itself.
    bool hasEnded();

private:
    pid_t pid_ = -1;
};

// A copy of /bin/sleep at `place` (folders made), executable: a child's
// executable then lies where the test wants it.
std::filesystem::path copyOfSleep(const std::filesystem::path& place);

// A shell script at `place` (folders made) that starts `program` with
// `seconds` as its child and waits for it, as a desktop's launcher script
// starts the real program.
std::filesystem::path launcherScript(const std::filesystem::path& place, const std::filesystem::path& program,
                                     const std::string& seconds = "300");

} // namespace duruzivoza::test
