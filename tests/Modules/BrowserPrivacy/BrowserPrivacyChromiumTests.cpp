#include "BrowserPrivacyFixture.h"
#include "Live/Live.h"
#include "Measurement/VolumeProbe.h"
#include "Modules/BrowserPrivacy/ReadOnlySQLite.h"
#include "Removal/RemovalPlanner.h"
#include "Removal/RemovalRunner.h"
#include "Services/RunningApplications/RunningApplications.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <thread>

using namespace duruzivoza;
using duruzivoza::test::BrowserMachine;
using duruzivoza::test::rowWithID;
namespace fs = std::filesystem;

namespace {

const fs::path chromiumFolder = "/usr/lib/chromium";
const fs::path chromiumProgram = chromiumFolder / "chromium";

// A page on 127.0.0.1 that sets a cookie in its answer and another one, with
// some local storage, from its script.
class PageServer {
public:
    PageServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~PageServer() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (listener_ >= 0) {
            ::close(listener_);
        }
    }
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    int port() const { return port_; }

private:
    void serve() {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 100) <= 0) {
                continue;
            }
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                continue;
            }
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd readable{connection, POLLIN, 0};
                if (::poll(&readable, 1, 5000) <= 0) {
                    break;
                }
                const auto got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    break;
                }
                request.append(buffer, static_cast<std::size_t>(got));
            }
            const std::string body = "<html><body><script>document.cookie = 'script=1; max-age=3600';"
                                     "localStorage.setItem('kept', 'value');</script>ok</body></html>";
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                       "Set-Cookie: served=1; Max-Age=3600; Path=/\r\nConnection: close\r\n"
                                       "Content-Length: " +
                                       std::to_string(body.size()) + "\r\n\r\n" + body;
            ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(connection);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Headless Chromium in its own process group, with the home, XDG and
// temporary folders of the test; ended with its whole group.
class Chromium {
public:
    Chromium(const fs::path& home, const std::vector<std::string>& extra) {
        std::vector<std::string> arguments{chromiumProgram.string(),
                                           "--headless",
                                           "--no-sandbox",
                                           "--disable-gpu",
                                           "--disable-quic",
                                           "--no-first-run",
                                           "--disable-background-networking",
                                           "--disable-component-update",
                                           "--disable-sync",
                                           "--user-data-dir=" + (home / ".config/chromium").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        std::vector<std::string> environment{"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                             "XDG_CACHE_HOME=" + (home / ".cache").string(),
                                             "XDG_DATA_HOME=" + (home / ".local/share").string(), "PATH=/usr/bin:/bin",
                                             // Its scratch folders go with the test's, not into the machine's /tmp.
                                             "TMPDIR=" + (home / "tmp").string()};
        fs::create_directories(home / "tmp");
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& variable : environment) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (::posix_spawn(&pid_, chromiumProgram.c_str(), &actions, &attributes, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Chromium() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            waitForExit(std::chrono::seconds(30));
        }
    }
    Chromium(const Chromium&) = delete;
    Chromium& operator=(const Chromium&) = delete;

    pid_t pid() const { return pid_; }

    // The exit status once it has exited by itself; none after the deadline.
    std::optional<int> waitForExit(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                // Helpers of the browser that are still there go with it.
                ::kill(-pid_, SIGKILL);
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (done < 0 || std::chrono::steady_clock::now() >= deadline) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = -1;
};

// Every entry below a folder with its kind, size, modification time and inode
// (a folder's time left out: it changes with what is removed inside it).
std::map<fs::path, std::tuple<int, off_t, std::int64_t, ino_t>> entriesBelow(const fs::path& folder) {
    std::map<fs::path, std::tuple<int, off_t, std::int64_t, ino_t>> entries;
    std::error_code error;
    for (fs::recursive_directory_iterator walk(folder, error), end; !error && walk != end; walk.increment(error)) {
        struct stat facts {};
        if (::lstat(walk->path().c_str(), &facts) == 0) {
            const bool isFolder = S_ISDIR(facts.st_mode);
            entries[walk->path()] = {
                static_cast<int>(facts.st_mode & S_IFMT), isFolder ? 0 : facts.st_size,
                isFolder ? 0 : static_cast<std::int64_t>(facts.st_mtim.tv_sec) * 1000000000 + facts.st_mtim.tv_nsec,
                facts.st_ino};
        }
    }
    return entries;
}

// The running check over a process table that shows only the given pid.
BrowserPrivacyCleaner::RunningCheck onlyProcess(const fs::path& view, std::optional<pid_t> pid) {
    if (pid) {
        fs::create_symlink("/proc/" + std::to_string(*pid), view / std::to_string(*pid));
    }
    return [applications = RunningApplications(ProcessList(view, ProcessProbe::live()))](const std::string& path) {
        return applications.status(path);
    };
}

} // namespace

TEST(BrowserPrivacyChromium, ARealProfileIsFoundCountedAndItsCookiesRemovedAlone) {
    if (::access(chromiumProgram.c_str(), X_OK) != 0) {
        GTEST_SKIP() << "Chromium is not installed here (scripts/bootstrap --tests installs the chromium package)";
    }
    BrowserMachine machine;
    PageServer server;
    ASSERT_GT(server.port(), 0);
    {
        Chromium browser(machine.home, {"--dump-dom", "http://127.0.0.1:" + std::to_string(server.port()) + "/"});
        ASSERT_GT(browser.pid(), 0);
        ASSERT_EQ(browser.waitForExit(std::chrono::seconds(90)), 0);
    }
    const auto profile = machine.home / ".config/chromium/Default";
    ASSERT_TRUE(fs::exists(profile / "Preferences"));

    // The installed package is found under the real system root; nothing
    // else is looked for.
    test::TemporaryFolder closedView;
    BrowserPrivacyCleaner::Readers readers;
    readers.isRunning = onlyProcess(closedView.path(), std::nullopt);
    readers.linuxFolders = LinuxBrowserPlaces::Folders::inHome(machine.home, "/");
    const BrowserPrivacyCleaner cleaner(machine.home, std::vector<fs::path>{}, readers);
    const auto result = cleaner.scan({});
    const auto* cookies = rowWithID(result, "browser.chromium.cookies");
    ASSERT_NE(cookies, nullptr) << ::testing::PrintToString(test::rowIDs(result));
    std::int64_t stored = 0;
    for (const auto& path : cookies->removalPaths) {
        if (path.filename() == "Cookies") {
            stored += ReadOnlySQLite::rowCount("cookies", path).value_or(0);
        }
    }
    EXPECT_GE(stored, 1);
    EXPECT_EQ(cookies->title, "Cookies (cookies: " + std::to_string(stored) + ")");
    ASSERT_FALSE(cookies->preconditions.empty());
    EXPECT_TRUE(cookies->unmetPreconditions().empty());
    EXPECT_EQ(cookies->preconditions[0].check, PreconditionCheck::applicationNotRunning(chromiumFolder.string()));
    EXPECT_NE(rowWithID(result, "browser.chromium.siteStorage"), nullptr);

    // The landed runner removes exactly the cookie files.
    auto before = entriesBelow(machine.home);
    auto plan = RemovalPlanner::plan(result.items, {cookies->id}, machine.home, RemovalPreference::permanent,
                                     std::chrono::system_clock::now());
    ASSERT_EQ(plan.executable().size(), 1u);
    auto parts = Live::removalRunnerParts();
    parts.applicationStatus = [check = readers.isRunning](std::string_view path) { return check(std::string(path)); };
    RemovalRunner runner(
        std::make_shared<RemovalLog>(machine.folder.folder("log"), DayFormatter::shared(), systemClock()),
        [] { return std::chrono::system_clock::now(); }, VolumeProbe::over(VolumeSource::live()), nullptr,
        Live::trashRoute(), parts);
    const auto run = runner.run(plan);
    ASSERT_EQ(run.items.size(), 1u);
    EXPECT_EQ(run.items[0].removedCount(), static_cast<std::int64_t>(cookies->removalPaths.size()));
    for (const auto& path : cookies->removalPaths) {
        EXPECT_FALSE(fs::exists(path)) << path;
        before.erase(path);
    }
    const auto after = entriesBelow(machine.home);
    EXPECT_EQ(after, before);

    // With Chromium running, its rows cannot be removed.
    Chromium running(machine.home, {"about:blank"});
    ASSERT_GT(running.pid(), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code error;
    while (fs::read_symlink("/proc/" + std::to_string(running.pid()) + "/exe", error) != chromiumProgram &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_EQ(fs::read_symlink("/proc/" + std::to_string(running.pid()) + "/exe", error), chromiumProgram);
    test::TemporaryFolder runningView;
    readers.isRunning = onlyProcess(runningView.path(), running.pid());
    const auto whileRunning = BrowserPrivacyCleaner(machine.home, std::vector<fs::path>{}, readers).scan({});
    EXPECT_NE(rowWithID(whileRunning, "browser.chromium.running"), nullptr);
    int blocked = 0;
    for (const auto& item : whileRunning.items) {
        if (item.id.starts_with("browser.chromium.") && item.risk != RiskTier::info) {
            EXPECT_FALSE(item.unmetPreconditions().empty()) << item.id;
            ++blocked;
        }
    }
    EXPECT_GT(blocked, 0);
}
