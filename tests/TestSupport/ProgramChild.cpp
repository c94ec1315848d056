#include "TestSupport/ProgramChild.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

extern char** environ;

namespace duruzivoza::test {

namespace fs = std::filesystem;

ProgramChild::ProgramChild(const fs::path& program, const std::vector<std::string>& arguments, int heldDescriptor) {
    std::vector<std::string> texts{program.string()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    if (heldDescriptor >= 0) {
        ::posix_spawn_file_actions_adddup2(&actions, heldDescriptor, 3);
    }
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    if (::posix_spawn(&pid_, texts.front().c_str(), &actions, &attributes, argv.data(), environ) != 0) {
        pid_ = -1;
    }
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
}

ProgramChild::~ProgramChild() {
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool ProgramChild::hasEnded() {
    if (pid_ <= 0) {
        return true;
    }
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        // What it started goes with it.
        ::kill(-pid_, SIGKILL);
        pid_ = -1;
        return true;
    }
    return false;
}

fs::path copyOfSleep(const fs::path& place) {
    fs::create_directories(place.parent_path());
    fs::copy_file("/bin/sleep", place, fs::copy_options::overwrite_existing);
    fs::permissions(place, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    return place;
}

fs::path launcherScript(const fs::path& place, const fs::path& program, const std::string& seconds) {
    fs::create_directories(place.parent_path());
    std::ofstream(place) << "#!/bin/sh\n\"" << program.string() << "\" " << seconds << " &\nwait\n";
    fs::permissions(place, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    return place;
}

} // namespace duruzivoza::test
