// The real helper, as root: a temporary installation holds copies of the
// helper and of a small client (tests/DeruzevHelper/TestClient) that calls the
// engine's real helper client. The test plays the system manager: it creates
// the listening socket and hands it over by socket activation. The helper
// waits 10 seconds after its last connection before it exits, so these tests
// are slow; their ctest label is "realDaemon".
#include "HelperDaemonTestPrograms.h"
#include "TestSupport/AsNobody.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

using duruzivoza::test::TemporaryFolder;

namespace {

// "<root>/<name>/bin/Deruzev" (the test client) and
// "<root>/<name>/libexec/deruzev/DeruzevHelper", root's alone.
std::filesystem::path install(const std::filesystem::path& root, const std::string& name) {
    auto prefix = root / name;
    for (auto folder : {prefix, prefix / "bin", prefix / "libexec", prefix / "libexec/deruzev"}) {
        std::filesystem::create_directories(folder);
        ::chmod(folder.c_str(), 0755);
    }
    std::filesystem::copy_file(DERUZEV_HELPER_TEST_CLIENT, prefix / "bin/Deruzev");
    std::filesystem::copy_file(DERUZEV_HELPER_PROGRAM, prefix / "libexec/deruzev/DeruzevHelper");
    ::chmod((prefix / "bin/Deruzev").c_str(), 0755);
    ::chmod((prefix / "libexec/deruzev/DeruzevHelper").c_str(), 0755);
    return prefix;
}

// A listening socket at `path`, mode 0666 like the socket unit's.
int listenAt(const std::filesystem::path& path) {
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::chmod(path.c_str(), 0666), 0);
    EXPECT_EQ(::listen(listener, 64), 0);
    return listener;
}

// A helper started the way the system manager starts it: the socket as
// descriptor 3, LISTEN_PID and LISTEN_FDS, no shell. Ended by pid when the
// test leaves early.
class StartedHelper {
public:
    StartedHelper(const std::filesystem::path& program, int listener, const std::filesystem::path& log) {
        std::string programText = program.string();
        int logFile = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls from here on.
            if (listener >= 0) {
                if (listener == 3) {
                    ::fcntl(3, F_SETFD, 0);
                } else {
                    ::dup2(listener, 3);
                }
            }
            ::dup2(logFile, STDERR_FILENO);
            char pidText[32] = "LISTEN_PID=";
            char digits[16];
            int length = 0;
            for (pid_t value = ::getpid(); value > 0; value /= 10) {
                digits[length++] = static_cast<char>('0' + value % 10);
            }
            int at = 11;
            while (length > 0) {
                pidText[at++] = digits[--length];
            }
            pidText[at] = '\0';
            char fds[] = "LISTEN_FDS=1";
            char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
            char* environment[] = {pidText, fds, path, nullptr};
            char* noActivation[] = {path, nullptr};
            char* arguments[] = {programText.data(), nullptr};
            ::execve(programText.c_str(), arguments, listener >= 0 ? environment : noActivation);
            ::_exit(127);
        }
        ::close(logFile);
    }
    ~StartedHelper() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    StartedHelper(const StartedHelper&) = delete;
    StartedHelper& operator=(const StartedHelper&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // Waits up to `deadline` for the helper to end; its exit status, or
    // absent when it did not end in time (it is then ended by its pid).
    std::optional<int> exitStatus(std::chrono::seconds deadline) {
        int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        if (pidfd >= 0) {
            pollfd ended{pidfd, POLLIN, 0};
            ::poll(&ended, 1, static_cast<int>(std::chrono::milliseconds(deadline).count()));
            ::close(pidfd);
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) {
            return std::nullopt; // the destructor ends it
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
};

struct ProgramRun {
    int status = -1;
    std::string output;
};

// Runs a program directly and gathers its standard output.
ProgramRun run(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        return {};
    }
    std::vector<std::string> texts{program.string()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : texts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        char path[] = "PATH=/usr/bin:/bin";
        char* environment[] = {path, nullptr};
        ::execve(texts[0].c_str(), argv.data(), environment);
        ::_exit(127);
    }
    ::close(output[1]);
    ProgramRun result;
    char buffer[256];
    ssize_t count = 0;
    while ((count = ::read(output[0], buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(output[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The genuine client in "hold" mode: one connection kept open until released.
class HeldConnection {
public:
    HeldConnection(const std::filesystem::path& client, const std::filesystem::path& socket) {
        int input[2];
        int output[2];
        EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
        std::string program = client.string();
        std::string socketText = socket.string();
        std::string mode = "hold";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            char* arguments[] = {program.data(), mode.data(), socketText.data(), nullptr};
            char path[] = "PATH=/usr/bin:/bin";
            char* environment[] = {path, nullptr};
            ::execve(program.c_str(), arguments, environment);
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        release_ = input[1];
        char buffer[32];
        ssize_t count = ::read(output[0], buffer, sizeof buffer);
        holding_ = count > 0 && std::string(buffer, static_cast<std::size_t>(count)).starts_with("holding");
        ::close(output[0]);
    }
    ~HeldConnection() { release(); }

    bool holding() const { return holding_; }
    void release() {
        if (release_ >= 0) {
            ::close(release_);
            release_ = -1;
            ::waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool holding_ = false;
};

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool isPurgeOutcome(const std::string& line) {
    // A result, or a refusal with the error this machine's write gets (a
    // container's /proc/sys is often read-only).
    return line.starts_with("result ") || line == "refused " + std::to_string(EROFS) + "\n" ||
           line == "refused " + std::to_string(EACCES) + "\n" || line == "refused " + std::to_string(EPERM) + "\n";
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

} // namespace

TEST(RealHelperDaemon, ServesTheGenuineClientOnlyAndExitsWhenIdle) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the real helper is tested as root only (it empties the page cache)";
    }
    TemporaryFolder folder;
    // Others must reach the installation and the socket (the uid 65534 case).
    ::chmod(folder.path().c_str(), 0755);
    auto prefix = install(folder.path(), "installed");
    auto copied = install(folder.path(), "elsewhere");
    auto runFolder = folder.folder("run");
    ::chmod(runFolder.c_str(), 0755);
    auto socket = runFolder / "helper.sock";
    int listener = listenAt(socket);
    auto log = folder / "helper.log";
    StartedHelper helper(prefix / "libexec/deruzev/DeruzevHelper", listener, log);
    ::close(listener);
    ASSERT_TRUE(helper.started());
    auto client = prefix / "bin/Deruzev";

    {
        // A connection held open all along keeps the helper from its idle exit
        // between the calls below, however long they take.
        HeldConnection held(client, socket);
        ASSERT_TRUE(held.holding());

        auto genuine = run(client, {"purge", socket});
        EXPECT_EQ(genuine.status, 0);
        EXPECT_TRUE(isPurgeOutcome(genuine.output)) << genuine.output;

        auto elsewhere = run(copied / "bin/Deruzev", {"purge", socket});
        EXPECT_TRUE(elsewhere.output.starts_with("connection ")) << elsewhere.output;

        auto asNobody = duruzivoza::test::runAsNobody([&] { return run(client, {"purge", socket}).output; });
        ASSERT_TRUE(asNobody) << "could not drop to uid 65534";
        EXPECT_TRUE(asNobody->starts_with("connection ")) << *asNobody;

        auto again = run(client, {"purge", socket});
        EXPECT_TRUE(isPurgeOutcome(again.output)) << again.output;

        auto fuzzed = run(client, {"fuzz", socket, "300", "20261212"});
        EXPECT_EQ(fuzzed.status, 0) << fuzzed.output;
        EXPECT_EQ(fuzzed.output, "fuzz 300 0\n");

        auto afterFuzz = run(client, {"purge", socket});
        EXPECT_TRUE(isPurgeOutcome(afterFuzz.output)) << afterFuzz.output;
    }

    // The last connection has closed: the helper ends on its own, about ten
    // seconds later, with status 0.
    auto status = helper.exitStatus(std::chrono::seconds(30));
    ASSERT_TRUE(status) << "the helper did not exit within 30 seconds of its last connection";
    EXPECT_EQ(*status, 0);

    auto lines = contents(log);
    EXPECT_EQ(occurrences(lines, "refused a connection"), 2U) << lines;
    EXPECT_NE(lines.find("uid 65534: user not allowed"), std::string::npos) << lines;
    EXPECT_NE(lines.find("uid 0: peer is not the application"), std::string::npos) << lines;
}

TEST(RealHelperDaemon, ExitsOneWithoutItsSocketOrFromAnUntrustedInstallation) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the real helper is tested as root only";
    }
    TemporaryFolder folder;
    auto trusted = install(folder.path(), "trusted");
    {
        StartedHelper noSocket(trusted / "libexec/deruzev/DeruzevHelper", -1, folder / "no-socket.log");
        EXPECT_EQ(noSocket.exitStatus(std::chrono::seconds(30)), 1);
        EXPECT_NE(contents(folder / "no-socket.log").find("not given its socket"), std::string::npos);
    }
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& prefix)> spoil;
    };
    const std::vector<Case> cases = {
        {"helper folder writable by others",
         [](const std::filesystem::path& prefix) { ::chmod((prefix / "libexec/deruzev").c_str(), 0777); }},
        {"installation not root's",
         [](const std::filesystem::path& prefix) { ASSERT_EQ(::chown(prefix.c_str(), 65534, 65534), 0); }},
        {"not the installed layout",
         [](const std::filesystem::path& prefix) {
             std::filesystem::rename(prefix / "libexec/deruzev", prefix / "libexec/other");
             std::filesystem::create_directories(prefix / "libexec/deruzev");
             std::filesystem::rename(prefix / "libexec/other/DeruzevHelper", prefix / "libexec/other/Helper");
             std::filesystem::create_hard_link(prefix / "libexec/other/Helper",
                                               prefix / "libexec/deruzev/DeruzevHelper.real");
         }},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto name = "untrusted" + std::to_string(index++);
        auto prefix = install(folder.path(), name);
        c.spoil(prefix);
        auto program = std::filesystem::exists(prefix / "libexec/deruzev/DeruzevHelper")
                           ? prefix / "libexec/deruzev/DeruzevHelper"
                           : prefix / "libexec/other/Helper";
        int listener = listenAt(folder / (name + ".sock"));
        StartedHelper helper(program, listener, folder / (name + ".log"));
        ::close(listener);
        EXPECT_EQ(helper.exitStatus(std::chrono::seconds(30)), 1);
        EXPECT_NE(contents(folder / (name + ".log")).find("the helper carries no team signature"), std::string::npos);
    }
}
