#include "BrowserPrivacyFixture.h"
#include "Services/RunningApplications/RunningApplications.h"

#include <gmock/gmock.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

extern char** environ;

using namespace duruzivoza;
using duruzivoza::test::BrowserMachine;
using duruzivoza::test::rowOf;
namespace fs = std::filesystem;

namespace {

// A program started from a copy of /bin/sleep at `executable`, ended and
// reaped when the value goes.
class CopiedProgram {
public:
    explicit CopiedProgram(const fs::path& executable) {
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
    ~CopiedProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    CopiedProgram(const CopiedProgram&) = delete;
    CopiedProgram& operator=(const CopiedProgram&) = delete;

    bool isRunning() const { return running_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool running_ = false;
};

} // namespace

TEST(BrowserPrivacyCleanerLive, ARunningBetaEditionBlocksEveryChromeRow) {
    BrowserMachine machine;
    const auto release = machine.application("Google Chrome");
    const auto beta = machine.application("Google Chrome Beta", true);
    machine.folder.write("home/Library/Application Support/Google/Chrome/Default/Preferences", "{}");
    machine.folder.write("home/Library/Application Support/Google/Chrome/Default/History", "h");
    BrowserMachine::database(machine.chromeSupport() / "Default/Cookies", "cookies", 1);

    // The live running check over a process table that shows only this
    // test's child: the real entry of a real process, and nothing of the
    // machine's other processes.
    test::TemporaryFolder view;
    auto readers = machine.readers();
    readers.isRunning = [applications = RunningApplications(ProcessList(view.path(), ProcessProbe::live()))](
                            const std::string& path) { return applications.status(path); };
    const BrowserPrivacyCleaner cleaner(
        machine.home, std::vector<fs::path>{machine.root / "Applications", machine.home / "Applications"}, readers);
    auto closed = cleaner.scan({});
    EXPECT_NE(closed.items.front().id, "browser.chrome.running");
    EXPECT_TRUE(rowOf(closed, "browser.chrome.cookies").unmetPreconditions().empty());

    CopiedProgram program(beta / "Contents/MacOS/Google Chrome Beta");
    ASSERT_TRUE(program.isRunning());
    fs::create_symlink("/proc/" + std::to_string(program.pid()), view.path() / std::to_string(program.pid()));
    const auto running = cleaner.scan({});
    EXPECT_EQ(running.items.front().id, "browser.chrome.running");
    EXPECT_EQ(running.items.front().title, "Chrome is running");
    int dataRows = 0;
    for (const auto& item : running.items) {
        if (item.groupID != "browser.group.chrome" || item.risk == RiskTier::info) {
            continue;
        }
        ++dataRows;
        ASSERT_EQ(item.preconditions.size(), 2u) << item.id;
        EXPECT_EQ(item.preconditions[0].check, PreconditionCheck::applicationNotRunning(release.string()));
        EXPECT_TRUE(item.preconditions[0].isSatisfied) << item.id;
        EXPECT_FALSE(item.preconditions[1].isSatisfied) << item.id;
    }
    EXPECT_EQ(dataRows, 3);
}
