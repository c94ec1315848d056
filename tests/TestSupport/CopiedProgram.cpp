#include "TestSupport/CopiedProgram.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

extern char** environ;

namespace duruzivoza::test {

namespace fs = std::filesystem;

CopiedProgram::CopiedProgram(const fs::path& executable) {
    fs::create_directories(executable.parent_path());
    fs::copy_file("/bin/sleep", executable, fs::copy_options::overwrite_existing);
    fs::permissions(executable, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    std::string program = executable.string();
    std::string seconds = "120";
    char* arguments[] = {program.data(), seconds.data(), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, arguments, environ) != 0) {
        pid_ = -1;
        return;
    }
    // The executable link shows the copy once the program runs.
    const auto link = "/proc/" + std::to_string(pid_) + "/exe";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        if (fs::read_symlink(link, error) == executable) {
            running_ = true;
            return;
        }
        std::this_thread::yield();
    }
}

CopiedProgram::~CopiedProgram() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

} // namespace duruzivoza::test
