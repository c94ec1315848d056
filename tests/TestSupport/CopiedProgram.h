#pragma once

#include <sys/types.h>

#include <filesystem>

namespace duruzivoza::test {

// A program started from a copy of /bin/sleep at `executable` (its folders
// made), so the process table shows that path as its executable; ended and
// reaped when the value goes.
class CopiedProgram {
public:
    explicit CopiedProgram(const std::filesystem::path& executable);
    ~CopiedProgram();
    CopiedProgram(const CopiedProgram&) = delete;
    CopiedProgram& operator=(const CopiedProgram&) = delete;

    // The executable link of the process shows the copy.
    bool isRunning() const { return running_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool running_ = false;
};

} // namespace duruzivoza::test
