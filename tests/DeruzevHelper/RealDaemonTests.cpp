// The real helper, as root: a temporary installation holds copies of the
// helper and of a small client (tests/DeruzevHelper/TestClient) that calls the
// engine's real helper client. The test plays the system manager: it creates
// the listening socket and hands it over by socket activation, and starts a
// private bus with a stand-in for polkit's authority on it (the helper is
// told its address as the system manager would tell it the system bus's).
// Where this machine allows it, the helper runs inside the restrictions its
// unit sets (see Sandbox). The helper waits 10 seconds after its last
// connection before it exits, so these tests are slow; their ctest label is
// "realDaemon".
#include "DeruzevHelper/Occurrences.h"
#include "DeruzevHelperInterface/PrivilegedHelping.h"
#include "HelperDaemonTestPrograms.h"
#include "TestSupport/AsNobody.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

using deruzev::test::occurrences;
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
int listenAt(const std::filesystem::path& path, int backlog = 64) {
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::chmod(path.c_str(), 0666), 0);
    EXPECT_EQ(::listen(listener, backlog), 0);
    return listener;
}

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The queue the socket unit gives the listening socket (its Backlog=).
int unitBacklog() {
    std::istringstream unit(contents(DERUZEV_HELPER_SOCKET_UNIT));
    std::string line;
    while (std::getline(unit, line)) {
        if (line.starts_with("Backlog=")) {
            return std::stoi(line.substr(8));
        }
    }
    return 0;
}

// What the helper's unit restricts, done the way the system manager does it
// as far as a test can: a mount namespace in which /proc/sys is read-only but
// for /proc/sys/vm/drop_caches and the test's folder (the installation, the
// sockets) is read-only (ProtectSystem=strict), a network namespace of its
// own (PrivateNetwork=), only the unit's capabilities in the bounding set
// (CapabilityBoundingSet=) and no new privileges (NoNewPrivileges=). Read
// from the unit itself, which must set all of these.
struct Sandbox {
    std::vector<int> keptCapabilities;
    std::filesystem::path readOnlyFolder;
    std::string problem; // why the unit's restrictions could not be read

    static Sandbox fromUnit(const std::filesystem::path& readOnlyFolder) {
        Sandbox sandbox;
        sandbox.readOnlyFolder = readOnlyFolder;
        std::map<std::string, int> known = {{"CAP_SYS_PTRACE", CAP_SYS_PTRACE},
                                            {"CAP_SYS_ADMIN", CAP_SYS_ADMIN},
                                            {"CAP_DAC_READ_SEARCH", CAP_DAC_READ_SEARCH},
                                            {"CAP_DAC_OVERRIDE", CAP_DAC_OVERRIDE}};
        std::istringstream unit(contents(DERUZEV_HELPER_SERVICE_TEMPLATE));
        std::string line;
        std::vector<std::string> required = {"NoNewPrivileges=yes",
                                             "PrivateNetwork=yes",
                                             "ProtectSystem=strict",
                                             "ProtectKernelTunables=yes",
                                             "ReadWritePaths=/proc/sys/vm/drop_caches",
                                             "RestrictAddressFamilies=AF_UNIX"};
        bool boundingSet = false;
        while (std::getline(unit, line)) {
            std::erase(required, line);
            if (line.starts_with("CapabilityBoundingSet=")) {
                boundingSet = true;
                std::istringstream names(line.substr(line.find('=') + 1));
                std::string name;
                while (names >> name) {
                    if (!known.contains(name)) {
                        sandbox.problem += "unknown capability " + name + "; ";
                        continue;
                    }
                    sandbox.keptCapabilities.push_back(known[name]);
                }
            }
        }
        for (const auto& missing : required) {
            sandbox.problem += "the unit lacks " + missing + "; ";
        }
        if (!boundingSet) {
            sandbox.problem += "the unit sets no CapabilityBoundingSet=; ";
        }
        return sandbox;
    }

    // In the started helper's child, before it runs the helper; false when a
    // step failed (errno says why). System calls only.
    bool enter() const {
        if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("/proc/sys", "/proc/sys", nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
            ::mount(nullptr, "/proc/sys", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0 ||
            ::mount("/proc/sys/vm/drop_caches", "/proc/sys/vm/drop_caches", nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, "/proc/sys/vm/drop_caches", nullptr, MS_REMOUNT | MS_BIND, nullptr) != 0 ||
            ::mount(readOnlyFolder.c_str(), readOnlyFolder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
            ::mount(nullptr, readOnlyFolder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            return false;
        }
        for (int capability = 0; capability < 64; ++capability) {
            if (std::find(keptCapabilities.begin(), keptCapabilities.end(), capability) == keptCapabilities.end() &&
                ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 && errno != EINVAL) {
                return false;
            }
        }
        return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
    }

    // Whether this machine lets a test build such a sandbox at all (a
    // container may not allow new namespaces).
    static bool available() {
        pid_t child = ::fork();
        if (child == 0) {
            bool entered = ::unshare(CLONE_NEWNS | CLONE_NEWNET) == 0 &&
                           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                           ::mount("/proc/sys", "/proc/sys", nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
                           ::mount(nullptr, "/proc/sys", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
            ::_exit(entered ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

// A private bus (dbus-daemon with a configuration of its own) and the fake
// polkit authority on it, both ended by their pids.
class PrivateBus {
public:
    explicit PrivateBus(const std::filesystem::path& folder) : folder_(folder) {
        auto socket = folder / "bus";
        address_ = "unix:path=" + socket.string();
        std::ofstream(folder / "bus.conf")
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>custom</type><listen>"
            << address_
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n";
        answer("yes");
        errors_ = ::open((folder / "bus.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        startAll();
    }
    ~PrivateBus() {
        stopAll();
        if (errors_ >= 0) {
            ::close(errors_);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool ready() const { return ready_; }
    // The authority stops answering (it still owns its name), or goes on.
    void pauseAuthority() const { ::kill(authority_, SIGSTOP); }
    void resumeAuthority() const { ::kill(authority_, SIGCONT); }
    // The bus and its authority end and start again at the same address:
    // every connection to the old bus is broken.
    void restart() {
        stopAll();
        std::filesystem::remove(folder_ / "bus");
        startAll();
    }
    const std::string& address() const { return address_; }
    // What the authority answers from now on: "yes", "no", "challenge",
    // "error", and after it "<uid>=<word>" for the subjects of one uid.
    void answer(const std::string& word) const { std::ofstream(folder_ / "answer") << word << "\n"; }
    // One line per CheckAuthorization the authority was asked.
    std::vector<std::string> record() const {
        std::vector<std::string> lines;
        std::istringstream text(contents(folder_ / "record"));
        std::string line;
        while (std::getline(text, line)) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    void startAll() {
        auto socket = folder_ / "bus";
        daemon_ = start({"/usr/bin/dbus-daemon", "--config-file=" + (folder_ / "bus.conf").string(), "--nofork",
                         "--nopidfile", "--nosyslog"},
                        -1, errors_);
        for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0) {
            return;
        }
        authority_ = start(
            {DERUZEV_FAKE_POLKIT_AUTHORITY, address_, (folder_ / "answer").string(), (folder_ / "record").string()},
            output[1], errors_);
        ::close(output[1]);
        char buffer[16];
        ssize_t count = ::read(output[0], buffer, sizeof buffer);
        ready_ = count > 0 && std::string(buffer, static_cast<std::size_t>(count)).starts_with("ready");
        ::close(output[0]);
    }
    void stopAll() {
        for (pid_t* pid : {&authority_, &daemon_}) {
            if (*pid > 0) {
                ::kill(*pid, SIGKILL);
                ::waitpid(*pid, nullptr, 0);
                *pid = -1;
            }
        }
    }

    // Its standard output to `output` and its errors to `errors` (the bus's log).
    static pid_t start(std::vector<std::string> texts, int output, int errors) {
        std::vector<char*> argv;
        for (auto& text : texts) {
            argv.push_back(text.data());
        }
        argv.push_back(nullptr);
        pid_t child = ::fork();
        if (child == 0) {
            if (output >= 0) {
                ::dup2(output, STDOUT_FILENO);
            }
            if (errors >= 0) {
                ::dup2(errors, STDERR_FILENO);
            }
            char path[] = "PATH=/usr/bin:/bin";
            char* environment[] = {path, nullptr};
            ::execve(argv[0], argv.data(), environment);
            ::_exit(127);
        }
        return child;
    }

    std::filesystem::path folder_;
    std::string address_;
    pid_t daemon_ = -1;
    pid_t authority_ = -1;
    int errors_ = -1;
    bool ready_ = false;
};

// A helper started the way the system manager starts it: the socket as
// descriptor 3, LISTEN_PID and LISTEN_FDS, no shell. Ended by pid when the
// test leaves early.
class StartedHelper {
public:
    StartedHelper(const std::filesystem::path& program, int listener, const std::filesystem::path& log,
                  const std::string& busAddress = "unix:path=/nonexistent", const Sandbox* sandbox = nullptr) {
        std::string programText = program.string();
        std::string bus = "DBUS_SYSTEM_BUS_ADDRESS=" + busAddress;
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
            if (sandbox != nullptr && !sandbox->enter()) {
                char failed[] = "the test could not build the unit's sandbox\n";
                (void)::write(STDERR_FILENO, failed, sizeof failed - 1);
                ::_exit(126);
            }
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
            char* environment[] = {pidText, fds, path, bus.data(), nullptr};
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

// Runs a program directly and gathers its standard output; `whileRunning`,
// when given, is called about every 5 ms until the output ends. `asUser`
// runs it as that user (and group) instead of root.
ProgramRun run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::function<void()>& whileRunning = {}, uid_t asUser = 0) {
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
        if (asUser != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(asUser, asUser, asUser) != 0 ||
                            ::setresuid(asUser, asUser, asUser) != 0)) {
            ::_exit(126);
        }
        char path[] = "PATH=/usr/bin:/bin";
        char* environment[] = {path, nullptr};
        ::execve(texts[0].c_str(), argv.data(), environment);
        ::_exit(127);
    }
    ::close(output[1]);
    ProgramRun result;
    char buffer[256];
    for (;;) {
        if (whileRunning) {
            pollfd readable{output[0], POLLIN, 0};
            if (::poll(&readable, 1, 5) == 0) {
                whileRunning();
                continue;
            }
        }
        ssize_t count = ::read(output[0], buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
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

// The genuine client in "press" mode as another user: it keeps pressing on
// the helper until released, and then tells what it did.
class Pressing {
public:
    Pressing(const std::filesystem::path& client, const std::filesystem::path& socket, uid_t user,
             const std::string& how, int connections) {
        int input[2];
        int output[2];
        EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
        std::vector<std::string> texts{client.string(), "press", socket.string(), std::to_string(connections), how};
        std::vector<char*> argv;
        for (auto& text : texts) {
            argv.push_back(text.data());
        }
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0 ||
                ::setresuid(user, user, user) != 0) {
                ::_exit(126);
            }
            char path[] = "PATH=/usr/bin:/bin";
            char* environment[] = {path, nullptr};
            ::execve(argv[0], argv.data(), environment);
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        release_ = input[1];
        output_ = output[0];
        char buffer[16];
        ssize_t count = ::read(output_, buffer, sizeof buffer);
        pressing_ = count > 0 && std::string(buffer, static_cast<std::size_t>(count)).starts_with("pressing");
    }
    ~Pressing() { release(); }
    Pressing(const Pressing&) = delete;
    Pressing& operator=(const Pressing&) = delete;

    bool pressing() const { return pressing_; }
    // Ends it; what it did: "<how> <answers> <closes> <connects>".
    std::string release() {
        std::string told;
        if (release_ >= 0) {
            ::close(release_);
            release_ = -1;
            char buffer[128];
            ssize_t count = 0;
            while ((count = ::read(output_, buffer, sizeof buffer)) > 0) {
                told.append(buffer, static_cast<std::size_t>(count));
            }
            ::close(output_);
            ::waitpid(pid_, nullptr, 0);
        }
        return told;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    int output_ = -1;
    bool pressing_ = false;
};

// The processor time a process has used so far (user and system).
std::chrono::milliseconds processorTime(pid_t pid) {
    auto stat = contents("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long long ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14 || number == 15) {
            ticks += std::stoll(field);
        }
    }
    return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
}

bool isPurgeOutcome(const std::string& line) {
    // A result, or a refusal with the error this machine's write gets (a
    // container's /proc/sys is often read-only).
    // EPERM is the authority's refusal, never the purge's own outcome.
    return line.starts_with("result ") || line == "refused " + std::to_string(EROFS) + "\n" ||
           line == "refused " + std::to_string(EACCES) + "\n";
}

const std::string tooSoon = "refused " + std::to_string(deruzev::PrivilegedHelping::tooSoonStatus) + "\n";

// A purge, or the answer of an authorised request within ten seconds of the last purge.
bool isAuthorisedOutcome(const std::string& line) { return isPurgeOutcome(line) || line == tooSoon; }

} // namespace

// One installation, its socket, the private bus with the authority, and the
// unit's sandbox where this machine allows it.
struct Installation {
    TemporaryFolder folder;
    std::filesystem::path prefix;
    std::filesystem::path client;
    std::filesystem::path socket;
    std::filesystem::path log;
    std::unique_ptr<PrivateBus> bus;
    Sandbox sandbox;
    bool sandboxed = false;

    Installation() {
        // Others must reach the installation and the socket (the uid 65534 case).
        ::chmod(folder.path().c_str(), 0755);
        prefix = install(folder.path(), "installed");
        client = prefix / "bin/Deruzev";
        auto runFolder = folder.folder("run");
        ::chmod(runFolder.c_str(), 0755);
        socket = runFolder / "helper.sock";
        log = folder / "helper.log";
        bus = std::make_unique<PrivateBus>(folder.folder("bus"));
        sandbox = Sandbox::fromUnit(folder.path());
        sandboxed = sandbox.problem.empty() && Sandbox::available();
    }

    std::unique_ptr<StartedHelper> start(int listener) const {
        return std::make_unique<StartedHelper>(prefix / "libexec/deruzev/DeruzevHelper", listener, log, bus->address(),
                                               sandboxed ? &sandbox : nullptr);
    }
};

TEST(RealHelperDaemon, ServesTheGenuineClientOnlyAndExitsWhenIdle) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the real helper is tested as root only (it empties the page cache)";
    }
    Installation installed;
    ASSERT_TRUE(installed.bus->ready()) << "the private bus or its authority did not start";
    EXPECT_EQ(installed.sandbox.problem, "");
    auto copied = install(installed.folder.path(), "elsewhere");
    int listener = listenAt(installed.socket);
    auto helper = installed.start(listener);
    ::close(listener);
    ASSERT_TRUE(helper->started());
    const auto& client = installed.client;
    const auto socket = installed.socket.string();

    {
        // A connection held open all along keeps the helper from its idle exit
        // between the calls below, however long they take.
        HeldConnection held(client, installed.socket);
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
        EXPECT_TRUE(isAuthorisedOutcome(again.output)) << again.output;

        auto fuzzed = run(client, {"fuzz", socket, "300", "20261212"});
        EXPECT_EQ(fuzzed.status, 0) << fuzzed.output;
        EXPECT_EQ(fuzzed.output, "fuzz 300 0\n");

        auto afterFuzz = run(client, {"purge", socket});
        EXPECT_TRUE(isAuthorisedOutcome(afterFuzz.output)) << afterFuzz.output;

        // The authority's "no", an answer that would need a password, or an
        // error, is the caller's refusal; an error says the authority could
        // not decide.
        namespace wire = deruzev::PrivilegedHelping;
        for (auto [answer, status] :
             {std::pair{"no", wire::notAuthorisedStatus}, std::pair{"challenge", wire::notAuthorisedStatus},
              std::pair{"error", wire::authorityUnavailableStatus}}) {
            SCOPED_TRACE(answer);
            installed.bus->answer(answer);
            auto refused = run(client, {"purge", socket});
            EXPECT_EQ(refused.output, "refused " + std::to_string(status) + "\n");
        }
        installed.bus->answer("yes");
    }

    // The last connection has closed: the helper ends on its own, about ten
    // seconds later, with status 0.
    auto status = helper->exitStatus(std::chrono::seconds(30));
    ASSERT_TRUE(status) << "the helper did not exit within 30 seconds of its last connection";
    EXPECT_EQ(*status, 0);

    auto lines = contents(installed.log);
    EXPECT_EQ(occurrences(lines, "refused a connection"), 2U) << lines;
    EXPECT_NE(lines.find("uid 65534: user not allowed"), std::string::npos) << lines;
    EXPECT_NE(lines.find("uid 0: peer is not the application"), std::string::npos) << lines;
    EXPECT_NE(lines.find(": the authority asks for a password"), std::string::npos) << lines;
    EXPECT_NE(lines.find(": the authority answered with an error: org.freedesktop.PolicyKit1.Error.Failed: the test "
                         "says no authority"),
              std::string::npos)
        << lines;
    // Every request the peer check let through went to the authority.
    auto record = installed.bus->record();
    EXPECT_EQ(record.size(), 6U);
    for (const auto& line : record) {
        EXPECT_TRUE(line.starts_with("action=com.zelbrantovik.deruzev.purge-memory flags=0 kind=unix-process")) << line;
    }
}

TEST(HelperHardening, ExecAfterConnectIsAskedAboutAndRefusedByTheAuthority) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the real helper is tested as root only (it empties the page cache)";
    }
    Installation installed;
    ASSERT_TRUE(installed.bus->ready()) << "the private bus or its authority did not start";
    // For this caller the authority says no, as polkit does for a process
    // outside an active local session.
    installed.bus->answer("no");
    int listener = listenAt(installed.socket);
    struct stat application {};
    ASSERT_EQ(::stat(installed.client.c_str(), &application), 0);

    // A program connects before the helper runs (it is started by that very
    // connection), hands the socket to a child, and then becomes the real
    // application; the child sends the request.
    int release[2];
    int outcome[2];
    ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(outcome, O_CLOEXEC), 0);
    const auto request = *deruzev::PrivilegedHelping::encode(deruzev::PrivilegedHelping::Request{
        deruzev::PrivilegedHelping::protocolVersion, std::string(deruzev::PrivilegedHelping::purgeMemoryCall)});
    std::string program = installed.client.string();
    std::string idle = "idle";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, installed.socket.c_str(), sizeof address.sun_path - 1);
    pid_t connecting = ::fork();
    if (connecting == 0) {
        int connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(3);
        }
        pid_t parent = ::getpid();
        if (::fork() == 0) {
            // The child: waits until its parent runs the application, then asks.
            char exe[64];
            std::snprintf(exe, sizeof exe, "/proc/%d/exe", static_cast<int>(parent));
            struct stat running {};
            for (int i = 0; i < 1000; ++i) {
                if (::stat(exe, &running) == 0 && running.st_ino == application.st_ino &&
                    running.st_dev == application.st_dev) {
                    break;
                }
                ::usleep(5000);
            }
            (void)::send(connection, request.data(), request.size(), MSG_NOSIGNAL);
            char reply[64];
            pollfd readable{connection, POLLIN, 0};
            ssize_t got = ::poll(&readable, 1, 30'000) == 1 ? ::recv(connection, reply, sizeof reply, 0) : -1;
            (void)::write(outcome[1], reply, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
            ::_exit(0);
        }
        ::dup2(release[0], STDIN_FILENO);
        char* arguments[] = {program.data(), idle.data(), nullptr};
        char path[] = "PATH=/usr/bin:/bin";
        char* environment[] = {path, nullptr};
        ::execve(program.c_str(), arguments, environment);
        ::_exit(127);
    }
    ::close(release[0]);
    ::close(outcome[1]);
    auto parentExe = "/proc/" + std::to_string(connecting) + "/exe";
    for (int i = 0; i < 1000; ++i) {
        struct stat running {};
        if (::stat(parentExe.c_str(), &running) == 0 && running.st_ino == application.st_ino) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Now the helper starts and accepts that connection: its peer runs the
    // application and started before the accept, so the first filter lets it
    // through; the authority decides.
    auto helper = installed.start(listener);
    ::close(listener);
    std::string reply;
    char buffer[64];
    ssize_t count = 0;
    while ((count = ::read(outcome[0], buffer, sizeof buffer)) > 0) {
        reply.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(outcome[0]);
    EXPECT_EQ(reply, deruzev::PrivilegedHelping::encode(deruzev::PrivilegedHelping::Reply::status(EPERM)))
        << "the purge was not refused";

    // The subject was the connecting process, named by its pidfd, pid, start
    // time and uid.
    auto record = installed.bus->record();
    ASSERT_EQ(record.size(), 1U);
    auto stat = contents("/proc/" + std::to_string(connecting) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string startTime;
    for (int field = 3; field <= 22; ++field) {
        fields >> startTime;
    }
    auto pid = std::to_string(connecting);
    EXPECT_EQ(record[0], "action=com.zelbrantovik.deruzev.purge-memory flags=0 kind=unix-process pidfd-pid=" + pid +
                             " pid=" + pid + " start-time=" + startTime + " uid=0");

    // The same helper serves the genuine application when the authority agrees.
    installed.bus->answer("yes");
    auto genuine = run(installed.client, {"purge", installed.socket.string()});
    EXPECT_TRUE(isPurgeOutcome(genuine.output)) << genuine.output;
    EXPECT_EQ(installed.bus->record().size(), 2U);

    ::close(release[1]);
    ::waitpid(connecting, nullptr, 0);
    auto lines = contents(installed.log);
    EXPECT_NE(lines.find("refused a purge for pid " + pid + " uid 0: not authorised"), std::string::npos) << lines;
    EXPECT_EQ(occurrences(lines, "a purge ended"), 1U) << lines;
}

TEST(HelperHardening, ThreeHundredConnectionsFromOneProcessGetOnePurge) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the real helper is tested as root only (it empties the page cache)";
    }
    Installation installed;
    ASSERT_TRUE(installed.bus->ready()) << "the private bus or its authority did not start";
    int listener = listenAt(installed.socket, 512);
    auto helper = installed.start(listener);
    ::close(listener);
    ASSERT_TRUE(helper->started());

    // The helper's descriptors and threads, watched while the flood lasts.
    auto procFolder = "/proc/" + std::to_string(helper->pid());
    std::size_t mostDescriptors = 0;
    long mostThreads = 0;
    auto watch = [&] {
        std::error_code error;
        std::size_t descriptors = 0;
        for (std::filesystem::directory_iterator it(procFolder + "/fd", error), end; !error && it != end;
             it.increment(error)) {
            ++descriptors;
        }
        mostDescriptors = std::max(mostDescriptors, descriptors);
        auto status = contents(procFolder + "/status");
        if (auto at = status.find("\nThreads:"); at != std::string::npos) {
            mostThreads = std::max(mostThreads, std::strtol(status.c_str() + at + 9, nullptr, 10));
        }
    };
    auto started = std::chrono::steady_clock::now();
    auto flood = run(installed.client, {"flood", installed.socket.string(), "300"}, watch);
    auto took = std::chrono::steady_clock::now() - started;

    // One user holds a small share of the helper's places: the connections
    // beyond it are closed at once, unanswered. Each one the helper took was
    // answered: by the purge's status, or as too soon after it.
    int answered = 0;
    std::size_t statuses = 0;
    int closed = 0;
    ASSERT_EQ(std::sscanf(flood.output.c_str(), "flood %d %zu %d", &answered, &statuses, &closed), 3) << flood.output;
    EXPECT_EQ(answered + closed, 300) << flood.output;
    EXPECT_GE(answered, 1) << flood.output;
    EXPECT_LE(statuses, 2U) << flood.output;
    EXPECT_LT(took, std::chrono::seconds(30));
    // At most four connections of one user at once, each with its socket, its
    // peer's pidfd and the copy of it a check under way holds; and the main
    // thread, the authority's and the purge's.
    EXPECT_LE(mostDescriptors, 4U * 3 + 16);
    EXPECT_LE(mostThreads, 3);
    auto lines = contents(installed.log);
    EXPECT_GE(occurrences(lines, "a purge ended"), 1U) << lines;
    EXPECT_LE(occurrences(lines, "a purge ended"), 2U) << lines;
    // One check serves the requests of its process that came while it was under way.
    EXPECT_GE(installed.bus->record().size(), 1U);
    EXPECT_LE(installed.bus->record().size(), static_cast<std::size_t>(answered));
}

TEST(HelperHardening, ASilentPeerDoesNotKeepTheHelperFromItsIdleExit) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the real helper is tested as root only (it empties the page cache)";
    }
    Installation installed;
    ASSERT_TRUE(installed.bus->ready()) << "the private bus or its authority did not start";
    int listener = listenAt(installed.socket);
    auto helper = installed.start(listener);
    ::close(listener);
    ASSERT_TRUE(helper->started());

    // The genuine application connects and then says nothing, for good.
    int release[2];
    int output[2];
    ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    std::string program = installed.client.string();
    std::string mode = "silent";
    std::string socket = installed.socket.string();
    pid_t silent = ::fork();
    if (silent == 0) {
        ::dup2(release[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        char* arguments[] = {program.data(), mode.data(), socket.data(), nullptr};
        char path[] = "PATH=/usr/bin:/bin";
        char* environment[] = {path, nullptr};
        ::execve(program.c_str(), arguments, environment);
        ::_exit(127);
    }
    ::close(release[0]);
    ::close(output[1]);
    char buffer[32];
    ssize_t count = ::read(output[0], buffer, sizeof buffer);
    ::close(output[0]);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(count, 0))), "closed\n");

    // Its connection still exists on its side; the helper has ended anyway.
    auto status = helper->exitStatus(std::chrono::seconds(30));
    ::close(release[1]);
    ::waitpid(silent, nullptr, 0);
    ASSERT_TRUE(status) << "a silent peer kept the helper running";
    EXPECT_EQ(*status, 0);
    EXPECT_NE(contents(installed.log).find(": no request within"), std::string::npos);
}

TEST(HelperHardening, PurgesInsideTheSandboxOfItsUnit) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the real helper is tested as root only (it empties the page cache)";
    }
    Installation installed;
    ASSERT_EQ(installed.sandbox.problem, "");
    if (!installed.sandboxed) {
        GTEST_SKIP() << "this machine does not let a test make namespaces";
    }
    int probe = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (probe < 0) {
        GTEST_SKIP() << "the page cache control is not writable here (" << std::strerror(errno) << ")";
    }
    ::close(probe);
    ASSERT_TRUE(installed.bus->ready()) << "the private bus or its authority did not start";
    int listener = listenAt(installed.socket);
    auto helper = installed.start(listener);
    ::close(listener);
    // The peer check (a regular user's process: reading which program it
    // runs needs the unit's one capability), the bus in a read-only tree from
    // another network namespace, and the one writable control.
    // The second is authorised too, and answered as too soon after the first.
    for (uid_t user : {uid_t{0}, uid_t{1000}}) {
        SCOPED_TRACE(user);
        auto purged = run(installed.client, {"purge", installed.socket.string()}, {}, user);
        EXPECT_TRUE(purged.output.starts_with("result ") || (user != 0 && purged.output == tooSoon))
            << purged.output << contents(installed.log);
    }
    EXPECT_EQ(installed.bus->record().size(), 2U);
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

// Another user (uid 1001, whom the authority refuses, or "nobody", whom the
// peer check refuses) presses on the helper while the active user (root here,
// whom the authority allows) asks for purges: each of the active user's
// requests is answered within a second.
TEST(HelperAnswers, TheActiveUserIsAnsweredWithinASecondWhileAnotherUserPresses) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the real helper is tested as root only (it empties the page cache)";
    }
    struct Case {
        const char* name;
        uid_t otherUser;
        const char* how;
        int connections; // for each of its processes
        int processes;
    };
    const std::vector<Case> cases = {
        {"no one else (for comparison)", 1001, "ask", 0, 0},
        {"keeps its connections busy asking", 1001, "ask", 64, 2},
        {"connects and hangs up at once", 1001, "knock", 0, 4},
        {"keeps a silent queue", 1001, "silent", 600, 1},
        {"nobody keeps connecting", 65534, "silent", 600, 1},
    };
    ASSERT_GT(unitBacklog(), 0) << "the socket unit sets no Backlog=";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Installation installed;
        ASSERT_TRUE(installed.bus->ready()) << "the private bus or its authority did not start";
        installed.bus->answer("yes " + std::to_string(c.otherUser) + "=no");
        int listener = listenAt(installed.socket, unitBacklog());
        auto helper = installed.start(listener);
        ::close(listener);
        ASSERT_TRUE(helper->started());
        const auto socket = installed.socket.string();
        // A purge first: the requests measured below are then authorised and
        // answered as too soon after it, so their time is the helper's alone,
        // not the time the kernel takes to write back and drop the cache.
        auto first = run(installed.client, {"purge", socket});
        ASSERT_TRUE(isPurgeOutcome(first.output)) << first.output;

        auto pressed = std::chrono::steady_clock::now();
        std::vector<std::unique_ptr<Pressing>> others;
        for (int i = 0; i < c.processes; ++i) {
            others.push_back(
                std::make_unique<Pressing>(installed.client, installed.socket, c.otherUser, c.how, c.connections));
            ASSERT_TRUE(others.back()->pressing());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        auto helperTime = processorTime(helper->pid());
        auto checksBefore = installed.bus->record().size();
        auto started = std::chrono::steady_clock::now();
        std::chrono::steady_clock::duration slowest{};
        for (int i = 0; i < 5; ++i) {
            // Timed by the client from its connection to the answer: the
            // start of a program is the machine's, not the helper's.
            auto purged = run(installed.client, {"purge", socket, "timed"});
            const auto answer = purged.output.substr(0, purged.output.find('\n') + 1);
            const auto tookAt = purged.output.find("took ");
            ASSERT_NE(tookAt, std::string::npos) << purged.output;
            const auto took = std::chrono::milliseconds(std::stoll(purged.output.substr(tookAt + 5)));
            slowest = std::max<std::chrono::steady_clock::duration>(slowest, took);
            EXPECT_EQ(answer, tooSoon) << i;
            EXPECT_LT(took, std::chrono::seconds(1)) << i;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        auto window = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        auto helperUsed = processorTime(helper->pid()) - helperTime;
        auto checks = installed.bus->record().size() - checksBefore;
        std::string told;
        for (auto& other : others) {
            told += other->release();
        }
        auto pressing =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed);
        auto lines = contents(installed.log);
        auto aboutOther = occurrences(lines, " uid " + std::to_string(c.otherUser));
        std::printf("measured (%s, uid %u): slowest answer %lld ms; in %lld ms: %zu checks, helper %lld ms of "
                    "processor, %zu log lines about that uid; in %lld ms it did: %s",
                    c.how, c.otherUser,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()),
                    static_cast<long long>(window.count()), checks, static_cast<long long>(helperUsed.count()),
                    aboutOther, static_cast<long long>(pressing.count()), told.empty() ? "nothing\n" : told.c_str());

        // The other user's processes were each asked about once: a refusal
        // is remembered for its process a few seconds, and closes the
        // connection. Its peers' lines are few, with a count of the rest.
        EXPECT_LE(checks, 5U + 2U * static_cast<std::size_t>(c.processes)) << installed.bus->record().size();
        EXPECT_LE(aboutOther, 12U) << lines;
    }
}

// A stopped authority (it owns its name and answers nothing) costs each
// request its own deadline, whoever else waits; the next answers come as
// soon as it runs again, and after the bus itself went away and came back.
TEST(HelperAnswers, AStoppedAuthorityCostsEachRequestItsOwnDeadlineOnly) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the real helper is tested as root only (it empties the page cache)";
    }
    constexpr uid_t otherUser = 1001;
    Installation installed;
    ASSERT_TRUE(installed.bus->ready()) << "the private bus or its authority did not start";
    installed.bus->answer("yes " + std::to_string(otherUser) + "=no");
    int listener = listenAt(installed.socket, unitBacklog());
    auto helper = installed.start(listener);
    ::close(listener);
    ASSERT_TRUE(helper->started());
    const auto socket = installed.socket.string();
    HeldConnection held(installed.client, installed.socket);
    ASSERT_TRUE(held.holding());

    installed.bus->pauseAuthority();
    // Another user's requests wait for the authority as well.
    Pressing other(installed.client, installed.socket, otherUser, "ask", 4);
    ASSERT_TRUE(other.pressing());
    // Three purges asked at once.
    const std::string unavailable =
        "refused " + std::to_string(deruzev::PrivilegedHelping::authorityUnavailableStatus) + "\n";
    std::vector<std::thread> askers;
    std::vector<std::string> outputs(3);
    std::vector<std::chrono::steady_clock::duration> took(3);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        askers.emplace_back([&, i] {
            // Timed by the client, from its connection to the answer.
            const auto output = run(installed.client, {"purge", socket, "timed"}).output;
            outputs[i] = output.substr(0, output.find('\n') + 1);
            if (const auto at = output.find("took "); at != std::string::npos) {
                took[i] = std::chrono::milliseconds(std::stoll(output.substr(at + 5)));
            }
        });
    }
    for (auto& asker : askers) {
        asker.join();
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(outputs[i], unavailable);
        // Ten seconds for each, counted from its arrival: not 20, 40 and 60.
        EXPECT_GE(took[i], std::chrono::seconds(9));
        EXPECT_LT(took[i], std::chrono::seconds(12));
        std::printf("measured (stopped authority): request %zu answered after %lld ms\n", i,
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took[i]).count()));
    }
    auto lines = contents(installed.log);
    EXPECT_NE(lines.find(": the authority did not answer"), std::string::npos) << lines;

    // Running again, it authorises the next request.
    installed.bus->resumeAuthority();
    auto purged = run(installed.client, {"purge", socket});
    EXPECT_TRUE(isAuthorisedOutcome(purged.output)) << purged.output;

    // The bus goes away and comes back: the helper's connection to it is made
    // again, and the next request is authorised at once.
    installed.bus->restart();
    ASSERT_TRUE(installed.bus->ready());
    auto checks = installed.bus->record().size();
    purged = run(installed.client, {"purge", socket, "timed"});
    EXPECT_EQ(purged.output.substr(0, purged.output.find('\n') + 1), tooSoon) << contents(installed.log);
    const auto tookAt = purged.output.find("took ");
    ASSERT_NE(tookAt, std::string::npos) << purged.output;
    EXPECT_LT(std::stoll(purged.output.substr(tookAt + 5)), 1000) << "milliseconds";
    EXPECT_GT(installed.bus->record().size(), checks);
    other.release();
}
