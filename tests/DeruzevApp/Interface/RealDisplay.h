// Helpers for tests that run the real program on a private X server: a
// server on a free display, the program on a temporary home, and its
// windows as seen from outside. Children are ended by pid; waits poll with
// deadlines.
#pragma once

#include "InterfaceTestPrograms.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace deruzev::test::display {

// An environment entry as a program talking to an X server gets it: the X
// keyboard library hands strndup a counted name that is not terminated —
// legal, but the address checker's strict string checks flag it.
inline std::string forXClient(std::string entry) {
    if (entry.starts_with("ASAN_OPTIONS=")) {
        entry += ":strict_string_checks=0";
    }
    return entry;
}

using Clock = std::chrono::steady_clock;
inline constexpr auto patience = std::chrono::seconds(30);

struct Exit {
    bool exited = false;
    int code = -1;
    int signal = 0;
};

// Starts a program with exactly the given environment; standard output and
// error go to `output`. Extra descriptors are (child fd, parent fd) pairs.
inline pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                   const std::filesystem::path& output, std::vector<std::pair<int, int>> extra = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    for (auto [child, parent] : extra) {
        posix_spawn_file_actions_adddup2(&actions, parent, child);
    }
    std::vector<char*> args, env;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    for (const auto& e : environment) {
        env.push_back(const_cast<char*>(e.c_str()));
    }
    env.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// Waits for a child to end, up to the deadline; nothing when it still runs.
inline std::optional<Exit> waitFor(pid_t pid, std::chrono::seconds deadline = patience) {
    const auto end = Clock::now() + deadline;
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            Exit exit;
            exit.exited = WIFEXITED(status);
            exit.code = exit.exited ? WEXITSTATUS(status) : -1;
            exit.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            return exit;
        }
        if (done < 0 || Clock::now() > end) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

inline void endChild(pid_t pid) {
    if (pid > 0 && !waitFor(pid, std::chrono::seconds(0))) {
        ::kill(pid, SIGKILL);
        waitFor(pid);
    }
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether a client reaches the display: xwininfo on its root window ends with 0.
inline bool displayAnswers(const duruzivoza::test::TemporaryFolder& folder, const std::string& display) {
    const pid_t pid =
        spawn({"/usr/bin/xwininfo", "-root"}, {"PATH=/usr/bin:/bin", "DISPLAY=" + display}, folder / "probe.txt");
    const auto exit = waitFor(pid, std::chrono::seconds(10));
    if (!exit) {
        endChild(pid);
    }
    return exit && exit->exited && exit->code == 0;
}

// A private X server on a free display number. The number it reports is
// taken only once a client has reached it: with several servers starting and
// ending side by side, a number can be handed out by a server that then does
// not serve it, so such a server is replaced (a few times at most). It never
// resets when its last client leaves (the probe is one): a program connecting
// during a reset would be turned away.
struct XServer {
    pid_t pid = -1;
    std::string display;

    explicit XServer(const duruzivoza::test::TemporaryFolder& folder) {
        for (int attempt = 0; attempt < 3 && display.empty(); ++attempt) {
            start(folder);
            if (display.empty() || displayAnswers(folder, display)) {
                continue;
            }
            std::ofstream(folder / "xvfb.log", std::ios::app) << "(display " << display << " did not answer)\n";
            display.clear();
            stop();
        }
    }
    ~XServer() { stop(); }

    void start(const duruzivoza::test::TemporaryFolder& folder) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        pid =
            spawn({"/usr/bin/Xvfb", "-displayfd", "5", "-nolisten", "tcp", "-noreset", "-screen", "0", "1280x1024x24"},
                  {"PATH=/usr/bin:/bin"}, folder / "xvfb.log", {{5, fds[1]}});
        ::close(fds[1]);
        std::string number;
        const auto end = Clock::now() + patience;
        while (Clock::now() < end) {
            pollfd wait{fds[0], POLLIN, 0};
            if (::poll(&wait, 1, 100) == 1) {
                char c;
                if (::read(fds[0], &c, 1) != 1 || c == '\n') {
                    break;
                }
                number += c;
            }
        }
        ::close(fds[0]);
        if (!number.empty()) {
            display = ":" + number;
        }
    }

    void stop() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            if (!waitFor(pid, std::chrono::seconds(10))) {
                endChild(pid);
            }
            pid = -1;
        }
    }
};

struct Launch {
    duruzivoza::test::TemporaryFolder& folder;
    std::string display;

    std::vector<std::string> environment() const {
        std::vector<std::string> env{"PATH=/usr/bin:/bin",
                                     "HOME=" + (folder / "home").string(),
                                     "XDG_CONFIG_HOME=" + (folder / "home/.config").string(),
                                     "XDG_DATA_HOME=" + (folder / "home/.local/share").string(),
                                     "XDG_STATE_HOME=" + (folder / "home/.local/state").string(),
                                     "XDG_CACHE_HOME=" + (folder / "home/.cache").string(),
                                     "XDG_RUNTIME_DIR=" + (folder / "runtime").string(),
                                     "LANG=C.UTF-8"};
        if (!display.empty()) {
            env.push_back("DISPLAY=" + display);
        }
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) {
                env.push_back(forXClient(std::string(name) + "=" + value));
            }
        }
        return env;
    }

    pid_t start(bool underBus = false, const std::vector<std::string>& arguments = {}) const {
        std::vector<std::string> argv{DERUZEV_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        if (underBus) {
            argv.insert(argv.begin(), {"/usr/bin/dbus-run-session", "--"});
        }
        return spawn(argv, environment(), folder / "deruzev.log");
    }

    // The ids of windows of the program (its class) titled "Deruzev" that
    // are viewable; with `anyTitle`, its sheets and dialogs too.
    std::vector<std::string> viewableWindows(bool anyTitle = false) const {
        const auto tree = folder / "tree.txt";
        std::filesystem::remove(tree);
        const pid_t pid = spawn({"/usr/bin/xwininfo", "-root", "-tree"}, environment(), tree);
        if (pid < 0 || !waitFor(pid)) {
            endChild(pid);
            return {};
        }
        std::vector<std::string> ids;
        std::istringstream lines(readFile(tree));
        for (std::string line; std::getline(lines, line);) {
            const bool ours = anyTitle ? line.find("(\"Deruzev\" \"Deruzev\")") != std::string::npos
                                       : line.find("\"Deruzev\": (\"Deruzev\"") != std::string::npos;
            if (!ours) {
                continue;
            }
            std::istringstream words(line);
            std::string id;
            words >> id;
            const auto info = folder / "info.txt";
            std::filesystem::remove(info);
            const pid_t query = spawn({"/usr/bin/xwininfo", "-id", id}, environment(), info);
            if (query > 0 && waitFor(query) && readFile(info).find("IsViewable") != std::string::npos) {
                ids.push_back(id);
            }
        }
        return ids;
    }

    // Waits until a path below the folder exists.
    bool waitForFile(const std::filesystem::path& relative) const {
        const auto end = Clock::now() + patience;
        while (Clock::now() < end) {
            std::error_code error;
            if (std::filesystem::exists(folder / relative.native(), error)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    bool waitForWindows(std::size_t count, bool anyTitle = false) const {
        const auto end = Clock::now() + patience;
        while (Clock::now() < end) {
            if (viewableWindows(anyTitle).size() == count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

inline constexpr const char* xdotool = "/usr/bin/xdotool";

// Runs xdotool on the test's display; its output, or nothing when it failed.
inline std::optional<std::string> runXdotool(const Launch& launch, const std::vector<std::string>& arguments) {
    const auto output = launch.folder / "xdotool.txt";
    std::filesystem::remove(output);
    std::vector<std::string> argv{xdotool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const pid_t pid = spawn(argv, launch.environment(), output);
    const auto exit = waitFor(pid);
    if (!exit) {
        endChild(pid);
        return std::nullopt;
    }
    if (!exit->exited || exit->code != 0) {
        return std::nullopt;
    }
    return readFile(output);
}

// The program's own pid when it runs under dbus-run-session.
inline pid_t onlyChildOf(pid_t parent) {
    const auto end = Clock::now() + patience;
    while (Clock::now() < end) {
        std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
        std::vector<pid_t> pids;
        for (pid_t pid; children >> pid;) {
            pids.push_back(pid);
        }
        // dbus-run-session starts the bus daemon and the program.
        for (pid_t pid : pids) {
            std::ifstream name("/proc/" + std::to_string(pid) + "/comm");
            std::string comm;
            name >> comm;
            if (comm == "Deruzev") {
                return pid;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

} // namespace deruzev::test::display
