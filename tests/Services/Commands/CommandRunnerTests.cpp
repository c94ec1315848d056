#include "Services/Commands/CommandError.h"
#include "Services/Commands/CommandRunner.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

using namespace duruzivoza;

namespace {

const std::filesystem::path shell = "/bin/sh";

CommandOutput runShell(const std::string& script, std::stop_token stop = {}) {
    return CommandRunner(LiveProcessSpawner::live()).run(shell, {"-c", script}, stop);
}

template <typename Action>
CommandError errorOf(Action action) {
    try {
        action();
    } catch (const CommandError& error) {
        return error;
    }
    ADD_FAILURE() << "no CommandError was thrown";
    return CommandError::launchFailed("", "");
}

// Whether the string tables are read yet (until they are, every key is its own text).
bool textsAreLoaded() { return L("error.command.launch_failed", "x", "y") != "error.command.launch_failed"; }

class SpawnerStub final : public ProcessSpawning {
public:
    explicit SpawnerStub(SpawnOutcome outcome) : outcome_(std::move(outcome)) {}
    SpawnOutcome run(const std::filesystem::path&, const std::vector<std::string>&, std::stop_token) const override {
        return outcome_;
    }

private:
    SpawnOutcome outcome_;
};

} // namespace

TEST(CommandRunner, ArgumentsReachTheProgramAsTheyAre) {
    CommandOutput output = CommandRunner(LiveProcessSpawner::live()).run("/bin/echo", {"a  b", "$HOME", "*", "'q'"});
    EXPECT_EQ(output.standardOutput, "a  b $HOME * 'q'\n");
    EXPECT_EQ(output.standardError, "");
    EXPECT_EQ(output.exitCode, 0);
    EXPECT_TRUE(output.succeeded());
}

TEST(CommandRunner, LargeOutputOnBothPipesDoesNotDeadlock) {
    CommandOutput output =
        CommandRunner(LiveProcessSpawner::live()).run("/usr/bin/head", {"-c", "5000000", "/dev/zero"});
    EXPECT_EQ(output.standardOutput.size(), 5000000u);
    EXPECT_EQ(output.standardOutput.find_first_not_of('\0'), std::string::npos);

    // Standard error fills while standard output is still being written.
    CommandOutput both = runShell("head -c 3000000 /dev/zero | tr '\\0' e >&2 & "
                                  "head -c 5000000 /dev/zero; wait");
    EXPECT_EQ(both.standardOutput.size(), 5000000u);
    EXPECT_EQ(both.standardError.size(), 3000000u);
    EXPECT_TRUE(both.succeeded());
}

TEST(CommandRunner, NonZeroExitIsAResult) {
    CommandOutput output = runShell("echo partial; exit 3");
    EXPECT_EQ(output.exitCode, 3);
    EXPECT_FALSE(output.succeeded());
    EXPECT_FALSE(output.terminationSignal.has_value());
    EXPECT_EQ(output.standardOutput, "partial\n");
}

TEST(CommandRunner, SignalEndingIsToldApartFromTheSameExitCode) {
    CommandOutput killed = runShell("kill -TERM $$");
    EXPECT_EQ(killed.exitCode, 128 + SIGTERM);
    EXPECT_EQ(killed.terminationSignal, SIGTERM);
    EXPECT_FALSE(killed.succeeded());

    CommandOutput exited = runShell("exit 143");
    EXPECT_EQ(exited.exitCode, 143);
    EXPECT_FALSE(exited.terminationSignal.has_value());
    EXPECT_NE(killed, exited);
}

TEST(CommandRunner, MissingProgramIsALaunchFailureNamingIt) {
    const std::string missing = "/nonexistent/deruzev-test-program";
    CommandError error = errorOf([&] { CommandRunner(LiveProcessSpawner::live()).run(missing, {}); });
    ASSERT_TRUE(error.isLaunchFailure());
    EXPECT_EQ(error.executable(), missing);
    const std::string underlying = std::generic_category().message(ENOENT);
    EXPECT_EQ(error, CommandError::launchFailed(missing, underlying));
    EXPECT_EQ(error.description(), L("error.command.launch_failed", missing, underlying));
    if (textsAreLoaded()) {
        EXPECT_NE(error.description().find(missing), std::string::npos);
    }
}

TEST(CommandRunner, ProgramsThatCannotBeStarted) {
    test::TemporaryFolder folder;
    auto notExecutable = folder.write("script", "#!/bin/sh\necho hi\n");
    const std::filesystem::path cases[] = {"relative/program", folder.path(), notExecutable};
    for (const auto& path : cases) {
        CommandError error = errorOf([&] { CommandRunner(LiveProcessSpawner::live()).run(path, {}); });
        EXPECT_TRUE(error.isLaunchFailure()) << path;
        EXPECT_EQ(error.executable(), path.native()) << path;
    }
}

TEST(CommandRunner, StandardErrorIsRepairedTextAndStandardOutputStaysBytes) {
    CommandOutput output = runShell("printf 'a\\377b' >&2");
    EXPECT_EQ(output.standardOutput, "");
    EXPECT_EQ(output.standardError, "a\xEF\xBF\xBD"
                                    "b");

    CommandOutput bytes = runShell("printf 'a\\377b'");
    EXPECT_EQ(bytes.standardOutput, "a\xFF"
                                    "b");
}

TEST(CommandRunner, StopRequestKillsASleepingChildPromptly) {
    std::stop_source source;
    std::jthread stopper([&source] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        source.request_stop();
    });
    auto started = std::chrono::steady_clock::now();
    CommandError error =
        errorOf([&] { CommandRunner(LiveProcessSpawner::live()).run("/bin/sleep", {"60"}, source.get_token()); });
    auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_LT(elapsed, std::chrono::seconds(30)) << "the child was not killed";
    ASSERT_FALSE(error.isLaunchFailure());
    EXPECT_EQ(error.exitCode(), 128 + SIGKILL);
    EXPECT_EQ(error.executable(), "/bin/sleep");
}

TEST(CommandRunner, StopRequestAlsoEndsWhatTheChildStarted) {
    std::stop_source source;
    std::jthread stopper([&source] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        source.request_stop();
    });
    CommandError error = errorOf([&] { runShell("sleep 60 & echo $! >&2; wait", source.get_token()); });
    ASSERT_FALSE(error.standardError().empty()) << "the script did not report its background child";
    pid_t grandchild = std::stoi(error.standardError());
    // The orphan is reaped by whoever adopted it; a zombie is as good as gone.
    bool gone = false;
    for (int attempt = 0; attempt < 200 && !gone; ++attempt) {
        std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
        std::string contents;
        std::getline(stat, contents);
        auto afterName = contents.rfind(") ");
        gone = !stat || afterName == std::string::npos || contents.compare(afterName + 2, 1, "Z") == 0;
        if (!gone) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    EXPECT_TRUE(gone) << "process " << grandchild << " outlived the stop request";
}

TEST(CommandRunner, StopRequestedBeforehandStartsNothing) {
    test::TemporaryFolder folder;
    auto marker = folder / "ran";
    std::stop_source source;
    source.request_stop();
    CommandError error = errorOf(
        [&] { CommandRunner(LiveProcessSpawner::live()).run("/bin/touch", {marker.string()}, source.get_token()); });
    EXPECT_TRUE(error.isLaunchFailure());
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(CommandRunner, ChildSeesOnlyStandardDescriptors) {
    test::TemporaryFolder folder;
    auto leaky = folder / "leaky-descriptor-marker";
    // Opened without close-on-exec on purpose: the runner must not hand it on.
    int descriptor = ::open(leaky.c_str(), O_RDWR | O_CREAT, 0600); // NOLINT(android-cloexec-open)
    ASSERT_GE(descriptor, 0);
    CommandOutput output = CommandRunner(LiveProcessSpawner::live()).run("/bin/ls", {"-l", "/proc/self/fd"});
    ::close(descriptor);
    ASSERT_TRUE(output.succeeded()) << output.standardError;

    EXPECT_EQ(output.standardOutput.find("leaky-descriptor-marker"), std::string::npos) << output.standardOutput;
    std::istringstream lines(output.standardOutput);
    std::string line;
    int seen = 0;
    while (std::getline(lines, line)) {
        auto arrow = line.find(" -> ");
        if (arrow == std::string::npos) {
            continue;
        }
        std::string target = line.substr(arrow + 4);
        std::string number = line.substr(line.rfind(' ', arrow - 1) + 1, arrow - line.rfind(' ', arrow - 1) - 1);
        ++seen;
        if (number == "0") {
            EXPECT_EQ(target, "/dev/null");
        } else if (number == "1" || number == "2") {
            EXPECT_TRUE(target.starts_with("pipe:")) << line;
        } else {
            // ls's own handle on the folder it lists.
            EXPECT_TRUE(target.starts_with("/proc/") && target.ends_with("/fd")) << line;
        }
    }
    EXPECT_GE(seen, 3);
}

TEST(CommandRunner, SpawnerOutcomesBecomeErrorsOrOutput) {
    SpawnOutcome refused;
    refused.kind = SpawnOutcome::Kind::notStarted;
    refused.errorNumber = EACCES;
    CommandError launch = errorOf([&] { CommandRunner(std::make_shared<SpawnerStub>(refused)).run("/bin/x", {}); });
    EXPECT_EQ(launch, CommandError::launchFailed("/bin/x", std::generic_category().message(EACCES)));

    SpawnOutcome killed;
    killed.kind = SpawnOutcome::Kind::killed;
    killed.exitStatus = 128 + SIGKILL;
    killed.terminatingSignal = SIGKILL;
    killed.standardError = "half a line\xC3";
    CommandError stopped = errorOf([&] { CommandRunner(std::make_shared<SpawnerStub>(killed)).run("/bin/x", {}); });
    EXPECT_EQ(stopped, CommandError::failed("/bin/x", 137, "half a line\xEF\xBF\xBD"));
}

TEST(CommandError, FailedDescriptionDependsOnTrimmedStandardError) {
    struct Case {
        std::string standardError;
        std::string expected;
    };
    const Case cases[] = {
        {"", L("error.command.failed", "/usr/bin/tool", 4)},
        {" \n\t\r\n ", L("error.command.failed", "/usr/bin/tool", 4)},
        {"\xC2\xA0\xE2\x80\xA8", L("error.command.failed", "/usr/bin/tool", 4)},
        {"  no such volume\n", L("error.command.failed_detail", "/usr/bin/tool", 4, "no such volume")},
        {"\nline one\nline two\n", L("error.command.failed_detail", "/usr/bin/tool", 4, "line one\nline two")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommandError::failed("/usr/bin/tool", 4, c.standardError).description(), c.expected)
            << c.standardError;
    }
    EXPECT_EQ(CommandError::launchFailed("/bin/a", "why").description(),
              L("error.command.launch_failed", "/bin/a", "why"));
}
