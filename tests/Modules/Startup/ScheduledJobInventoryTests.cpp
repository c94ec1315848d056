#include "Modules/Startup/StartupFixtures.h"
#include "Services/Commands/CommandRunner.h"
#include "Services/StartupReaders/CommandRedaction.h"
#include "Services/StartupReaders/ScheduledJobInventory.h"
#include "TestSupport/AsNobody.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace duruzivoza;
using namespace duruzivoza::test;

namespace {

using Source = ScheduledJob::Source;

std::vector<std::string> linesOf(const ScheduledJobInventory::Result& result, Source source) {
    std::vector<std::string> lines;
    for (const auto& job : result.jobs) {
        if (job.source == source) {
            lines.push_back(job.line);
        }
    }
    return lines;
}

} // namespace

TEST(ScheduledJobInventoryTests, JobLines) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"environment", "SHELL=/bin/sh\nMAILTO=\nPATH=/usr/bin:/bin\n", {}},
        {"option joined by =", "0 * * * * /usr/bin/tool --mode=fast\n", {"0 * * * * /usr/bin/tool --mode=fast"}},
        {"tab before =", "A\tB=1\n", {}},
        {"comments", "# a comment\n   # indented comment\n", {}},
        {"indented job", "\t 5 4 * * * /bin/job  \n", {"5 4 * * * /bin/job"}},
        {"blank lines", "\n\n   \n*/5 * * * * a\n", {"*/5 * * * * a"}},
        {"no final line feed", "@reboot /bin/start", {"@reboot /bin/start"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScheduledJobInventory::jobLines(c.text), c.lines) << c.name;
    }
}

TEST(ScheduledJobInventoryTests, SourcesInOrder) {
    TemporaryFolder root;
    root.write("etc/crontab", "SHELL=/bin/sh\n17 * * * * root cd / && run-parts --report /etc/cron.hourly\n");
    root.write("etc/cron.d/zeta", "1 1 * * * root /bin/z\n");
    root.write("etc/cron.d/alpha", "2 2 * * * root /bin/a\n");
    root.write("etc/cron.d/.placeholder", "3 3 * * * root /bin/hidden\n");
    root.write("var/at/jobs/a0001", "secret job body");
    root.write("var/at/jobs/.SEQ", "1");
    auto runner = std::make_shared<RecordingRunner>();
    runner->answer = exited(0, "# user\nMAILTO=me\n0 9 * * 1 /home/u/bin/report\n");
    std::stop_source stop;
    auto result = ScheduledJobInventory(runner, root.path()).scan(stop.get_token());

    ASSERT_EQ(runner->runs.size(), 1u);
    EXPECT_EQ(runner->runs[0].executable, "/usr/bin/crontab");
    EXPECT_EQ(runner->runs[0].arguments, std::vector<std::string>{"-l"});
    EXPECT_TRUE(runner->sawStopToken);
    EXPECT_TRUE(result.failures.empty());
    ASSERT_EQ(result.jobs.size(), 5u);
    EXPECT_EQ(result.jobs[0], (ScheduledJob{Source::userCrontab, "0 9 * * 1 /home/u/bin/report", "crontab -l", {}}));
    EXPECT_EQ(linesOf(result, Source::systemCrontab),
              (std::vector<std::string>{"17 * * * * root cd / && run-parts --report /etc/cron.hourly",
                                        "2 2 * * * root /bin/a", "1 1 * * * root /bin/z"}));
    EXPECT_EQ(result.jobs[1].origin, (root / "etc/crontab").string());
    EXPECT_EQ(result.jobs[2].origin, (root / "etc/cron.d/alpha").string());
    EXPECT_EQ(result.jobs[4].source, Source::atQueue);
    EXPECT_EQ(result.jobs[4].line, "a0001");
    EXPECT_EQ(result.jobs[4].origin, (root / "var/at/jobs/a0001").string());
}

TEST(ScheduledJobInventoryTests, NoCrontabIsNotAFailure) {
    TemporaryFolder root;
    for (const char* message : {"no crontab for alice\n", "No Crontab For alice\n"}) {
        auto runner = std::make_shared<RecordingRunner>();
        runner->answer = exited(1, "", message);
        auto result = ScheduledJobInventory(runner, root.path()).scan();
        EXPECT_TRUE(result.jobs.empty()) << message;
        EXPECT_TRUE(result.failures.empty()) << message;
    }
}

TEST(ScheduledJobInventoryTests, OtherCrontabFailuresAreReportedOnceAndTheRestStillLists) {
    TemporaryFolder root;
    root.write("etc/crontab", "0 0 * * * root /bin/x\n");
    root.write("var/at/jobs/a1", "");
    auto runner = std::make_shared<RecordingRunner>();
    runner->answer = exited(2, "0 1 * * * ignored\n", "crontab: permission denied\n");
    auto result = ScheduledJobInventory(runner, root.path()).scan();
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].source, Source::userCrontab);
    EXPECT_EQ(result.failures[0].detail,
              CommandError::failed("/usr/bin/crontab", 2, "crontab: permission denied\n").description());
    EXPECT_TRUE(linesOf(result, Source::userCrontab).empty());
    EXPECT_EQ(linesOf(result, Source::systemCrontab).size(), 1u);
    EXPECT_EQ(linesOf(result, Source::atQueue).size(), 1u);

    auto launch = std::make_shared<RecordingRunner>();
    launch->answer = CommandError::launchFailed("/usr/bin/crontab", "No such file or directory");
    auto launchResult = ScheduledJobInventory(launch, root.path()).scan();
    ASSERT_EQ(launchResult.failures.size(), 1u);
    EXPECT_EQ(launchResult.failures[0].source, Source::userCrontab);
}

TEST(ScheduledJobInventoryTests, AnAtFolderThatCannotBeListedIsOneFailure) {
    TemporaryFolder root;
    auto jobs = root.folder("var/at/jobs");
    root.write("var/at/jobs/a1", "");
    for (auto folder = jobs; folder != root.path().parent_path(); folder = folder.parent_path()) {
        ::chmod(folder.c_str(), 0755);
    }
    ::chmod(jobs.c_str(), 0700);
    auto answer = runAsNobody([&] {
        auto runner = std::make_shared<RecordingRunner>();
        auto result = ScheduledJobInventory(runner, root.path()).scan();
        return std::to_string(result.failures.size()) + " " +
               (result.failures.empty() ? "" : std::string(rawValue(result.failures[0].source))) + " " +
               std::to_string(result.jobs.size());
    });
    if (!answer) {
        GTEST_SKIP() << "cannot drop to uid 65534";
    }
    EXPECT_EQ(*answer, "1 atQueue 0");
}

TEST(ScheduledJobInventoryTests, RealCrontabWithoutACrontabGivesNothing) {
    if (!std::filesystem::exists(ScheduledJobInventory::crontabExecutable)) {
        GTEST_SKIP() << "crontab is not installed (scripts/bootstrap --tests)";
    }
    TemporaryFolder root;
    ::chmod(root.path().c_str(), 0755); // nobody may look for var/at/jobs below it
    auto answer = runAsNobody([&] {
        auto result = ScheduledJobInventory(CommandRunner::shared(), root.path()).scan();
        return std::to_string(result.jobs.size()) + " " + std::to_string(result.failures.size()) +
               (result.failures.empty() ? "" : " " + result.failures[0].detail);
    });
    if (!answer) {
        GTEST_SKIP() << "cannot drop to uid 65534";
    }
    EXPECT_EQ(*answer, "0 0");
}

TEST(ScheduledJobInventoryTests, LiveRootWithoutAnAtFolder) {
    if (std::filesystem::exists("/var/at/jobs")) {
        GTEST_SKIP() << "this machine has /var/at/jobs";
    }
    auto runner = std::make_shared<RecordingRunner>();
    auto result = ScheduledJobInventory(runner, "/").scan();
    EXPECT_TRUE(linesOf(result, Source::atQueue).empty());
    EXPECT_TRUE(result.failures.empty());
}

TEST(CommandRedactionTests, Redaction) {
    const std::string p = "‹x›";
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        V arguments;
        V redacted;
    };
    const Case cases[] = {
        {"value after option", {"/bin/tool", "--password", "hunter2"}, {"/bin/tool", "--password", p}},
        {"joined value", {"/bin/tool", "--api-key=abc"}, {"/bin/tool", "--api-key=" + p}},
        {"option last", {"/bin/tool", "--token"}, {"/bin/tool", "--token"}},
        {"option swallowed", {"--token", "--verbose", "file"}, {"--token", p, "file"}},
        {"case differs", {"--Password", "x", "--TOKEN=y"}, {"--Password", "x", "--TOKEN=y"}},
        {"port", {"ssh", "-p", "2222"}, {"ssh", "-p", p}},
        {"capital P", {"-P", "x"}, {"-P", p}},
        {"not an option", {"key=value", "--key"}, {"key=value", "--key"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommandRedaction::redacted(c.arguments, p), c.redacted) << c.name;
    }
    EXPECT_EQ(CommandRedaction::secretFlags().size(), 18u);
    EXPECT_EQ(CommandRedaction::display({"a", "--secret", "s"}), "a --secret ‹hidden›");
}
