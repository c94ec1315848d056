// Time from starting the Deruzev program to the first paint of its main
// window, on the offscreen platform, with fresh settings in which onboarding
// is done and an empty home folder.
//
//     StartBench [--runs N]
//
// Each run starts the program (beside this one) in a new temporary home, reads
// its standard error until the line the main window writes at its first
// paint, then ends it with SIGTERM. The last line holds median and worst of
// the runs (default 10) in milliseconds as key=value; the target is a median
// of 400 ms or less on 8 cores.
#include "Store/Settings/UserDefaults.h"
#include "Store/Shell/FirstRunGate.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* paintedLine = "main window first painted";

fs::path programBesideThis() {
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return "Deruzev";
    }
    return fs::path(std::string(buffer, static_cast<std::size_t>(length))).parent_path() / "Deruzev";
}

// One run; the milliseconds to the first paint, or a negative number on failure.
double measure(const fs::path& program) {
    char pattern[] = "/tmp/deruzev-start-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        return -1;
    }
    const fs::path home = pattern;
    fs::create_directories(home / ".config/deruzev");
    ::mkdir((home / "runtime").c_str(), 0700);
    {
        deruzev::UserDefaults defaults(home / ".config/deruzev");
        defaults.set(deruzev::FirstRunGate::key, deruzev::FirstRunGate::currentVersion);
    }
    const std::vector<std::string> environment{"PATH=/usr/bin:/bin",
                                               "HOME=" + home.string(),
                                               "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                               "XDG_DATA_HOME=" + (home / ".local/share").string(),
                                               "XDG_STATE_HOME=" + (home / ".local/state").string(),
                                               "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
                                               "QT_QPA_PLATFORM=offscreen",
                                               "LANG=C.UTF-8"};
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    std::vector<char*> env;
    for (const auto& entry : environment) {
        env.push_back(const_cast<char*>(entry.c_str()));
    }
    env.push_back(nullptr);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};

    const auto start = Clock::now();
    pid_t pid = -1;
    const int error = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    double elapsed = -1;
    if (error == 0) {
        std::string output;
        const auto deadline = start + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            pollfd wait{fds[0], POLLIN, 0};
            if (::poll(&wait, 1, 100) != 1) {
                continue;
            }
            char chunk[4096];
            const ssize_t count = ::read(fds[0], chunk, sizeof chunk);
            if (count <= 0) {
                break;
            }
            output.append(chunk, static_cast<std::size_t>(count));
            if (output.find(paintedLine) != std::string::npos) {
                elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                break;
            }
        }
        if (elapsed < 0) {
            std::fprintf(stderr, "StartBench: no first paint; the program wrote:\n%s\n", output.c_str());
        }
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    ::close(fds[0]);
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return elapsed;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: StartBench [--runs N]\n");
            return 2;
        }
    }
    const auto program = programBesideThis();
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const double milliseconds = measure(program);
        if (milliseconds < 0) {
            return 1;
        }
        std::printf("run %d: %.1f ms\n", run + 1, milliseconds);
        times.push_back(milliseconds);
    }
    std::sort(times.begin(), times.end());
    const double median =
        times.size() % 2 == 1 ? times[times.size() / 2] : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
    std::printf("runs=%d start_median_ms=%.1f start_worst_ms=%.1f\n", runs, median, times.back());
    return 0;
}
