// The dev-server module as the program builds it, over a real server child
// of this test on loopback: a young server the rules leave alone is named
// with the rule that spared it, never passed over in silence.
#include "DeruzevApp/Support/MachineStandIns.h"
#include "Live/Live.h"
#include "Model/CleanupItem.h"
#include "Modules/DevServers/DevServerCleaner.h"
#include "Store/Modules/CleanerModules.h"
#include "Store/Modules/ModuleDescriptions.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "Support/DurationText.h"
#include "Support/Localization.h"
#include "TestSupport/FakeCommandRunner.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

using namespace deruzev;

namespace {

constexpr const char* serverPython = "/usr/bin/python3";

// `python3 -m http.server 0` on a loopback address in a session of its own (no
// terminal), its output read until it serves; killed and reaped at the end.
class ServerChild {
public:
    ServerChild(const std::filesystem::path& folder, const char* address) {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            ::dup2(pipe[1], STDOUT_FILENO);
            ::dup2(pipe[1], STDERR_FILENO);
            if (::chdir(folder.c_str()) != 0) {
                ::_exit(126);
            }
            const char* arguments[] = {"python3", "-u", "-m", "http.server", "0", "--bind", address, nullptr};
            ::execv(serverPython, const_cast<char* const*>(arguments));
            ::_exit(127);
        }
        ::close(pipe[1]);
        output_ = pipe[0];
    }
    ~ServerChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) {
            ::close(output_);
        }
    }
    ServerChild(const ServerChild&) = delete;
    ServerChild& operator=(const ServerChild&) = delete;

    pid_t pid() const { return pid_; }

    // Waits until the server says it serves; false after ten seconds.
    bool serving() {
        std::string seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pid_ > 0 && output_ >= 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{output_, POLLIN, 0};
            if (::poll(&ready, 1, 200) <= 0) {
                continue;
            }
            char buffer[256];
            const auto read = ::read(output_, buffer, sizeof buffer);
            if (read <= 0) {
                return false;
            }
            seen.append(buffer, static_cast<std::size_t>(read));
            if (seen.find("Serving HTTP") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

} // namespace

namespace {

// The module as the program builds it reads the server `pid` and names it as
// left alone for its age, with the rule and what it saw.
void expectSpared(const duruzivoza::test::TemporaryFolder& folder, pid_t pid) {
    ModuleSettings settings;
    settings.home = [home = folder.path() / "home"] { return home; };
    settings.systemRoot = folder.path() / "root";
    settings.environment = [] { return std::map<std::string, std::string>{}; };
    settings.runner = std::make_shared<duruzivoza::test::FakeCommandRunner>();
    test::giveNoSessionBus(settings);
    test::giveMachineStandIns(settings);
    // The readers the composition root gives the module.
    settings.devServerReaders = &duruzivoza::Live::devServerReaders;
    UserDefaults defaults(folder.path() / "settings");
    Preferences preferences(defaults);
    const auto makers = CleanerModules::makers(settings);
    ASSERT_TRUE(makers.contains(ScanModule::devServers));
    const auto cleaner = makers.at(ScanModule::devServers)(preferences);
    ASSERT_NE(cleaner, nullptr);
    const auto result = cleaner->scan(std::stop_token{}, {});

    const auto id = "server.spared." + std::to_string(pid);
    const auto row = std::find_if(result.items.begin(), result.items.end(),
                                  [&](const duruzivoza::CleanupItem& item) { return item.id == id; });
    ASSERT_NE(row, result.items.end()) << "the young server is named";
    EXPECT_EQ(row->groupID, "server.forgotten");
    EXPECT_EQ(row->risk, duruzivoza::RiskTier::info);
    const auto reason = row->method.notRemovableReason();
    ASSERT_TRUE(reason);
    const auto detail = [&](const char* name) {
        const auto found =
            std::find_if(row->details.begin(), row->details.end(), [&](const auto& each) { return each.id == name; });
        return found == row->details.end() ? std::string() : found->value;
    };
    EXPECT_FALSE(detail("port").empty());
    EXPECT_EQ(detail("pid"), std::to_string(pid));
    // Started a moment ago: left alone for its age, saying how old it is.
    ASSERT_FALSE(detail("age").empty());
    EXPECT_EQ(*reason, duruzivoza::L("server.spared.young",
                                     duruzivoza::DurationText::interval(duruzivoza::DevServerCleaner::forgottenAge),
                                     detail("age")));
    EXPECT_TRUE(std::none_of(result.items.begin(), result.items.end(), [&](const duruzivoza::CleanupItem& item) {
        return item.id == "server." + std::to_string(pid);
    })) << "a young server is never offered";
}

} // namespace

TEST(DevServersModuleLive, NewUserSeesAYoungServerOfAProjectWithTheRuleThatLeftItAlone) {
    if (::access(serverPython, X_OK) != 0) {
        GTEST_SKIP() << "no python3";
    }
    duruzivoza::test::TemporaryFolder folder;
    const auto project = folder.folder("home/Projects/webapp");
    folder.folder("root");
    folder.folder("settings");
    // IPv4, and IPv6 (whose socket table is another file).
    for (const char* address : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(address);
        ServerChild server(project, address);
        ASSERT_GT(server.pid(), 0);
        if (!server.serving()) {
            ASSERT_STRNE(address, "127.0.0.1") << "the server did not start";
            continue; // no IPv6 loopback here
        }
        expectSpared(folder, server.pid());
    }
}
