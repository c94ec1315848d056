#include "Modules/Startup/StartupCleaner.h"
#include "Modules/Startup/StartupFixtures.h"
#include "Services/Commands/CommandRunner.h"
#include "Services/StartupReaders/CommandRedaction.h"
#include "Services/StartupReaders/ScheduledJobInventory.h"
#include "TestSupport/AsNobody.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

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
    root.write("var/spool/cron/atjobs/a0001", "secret job body");
    root.write("var/spool/cron/atjobs/.SEQ", "1");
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
    EXPECT_EQ(result.jobs[4].origin, (root / "var/spool/cron/atjobs/a0001").string());
    // Not an at job file: no owner, command or time is made up.
    EXPECT_TRUE(result.jobs[4].owner.empty());
    EXPECT_TRUE(result.jobs[4].command.empty());
    EXPECT_FALSE(result.jobs[4].runsAt);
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
    root.write("var/spool/cron/atjobs/a1", "");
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

// Debian's spool is the daemon's and root's: an ordinary user is told so in a
// note, never given a failure on every scan. Any other error still is one.
TEST(LastCounterpartsAtQueue, ASpoolOnlyTheAdministratorMayListIsANoteNotAFailure) {
    TemporaryFolder root;
    auto jobs = root.folder("var/spool/cron/atjobs");
    root.write("var/spool/cron/atjobs/a0000101c923e0", "#!/bin/sh\n");
    for (auto folder = jobs; folder != root.path().parent_path(); folder = folder.parent_path()) {
        ::chmod(folder.c_str(), 0755);
    }
    ::chmod(jobs.c_str(), 0700);
    auto answer = runAsNobody([&] {
        auto runner = std::make_shared<RecordingRunner>();
        runner->answer = exited(1, "", "no crontab for nobody\n");
        auto result = ScheduledJobInventory(runner, root.path()).scan();
        return std::to_string(result.failures.size()) + " " + std::to_string(result.jobs.size()) + " " +
               (result.atQueueDenied ? "denied" : "read");
    });
    if (!answer) {
        GTEST_SKIP() << "cannot drop to uid 65534";
    }
    EXPECT_EQ(*answer, "0 0 denied");

    // A file where the folder should be cannot be listed either: a failure.
    TemporaryFolder other;
    other.write("var/spool/cron/atjobs", "not a folder");
    auto runner = std::make_shared<RecordingRunner>();
    runner->answer = exited(1, "", "no crontab for root\n");
    auto result = ScheduledJobInventory(runner, other.path()).scan();
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].source, Source::atQueue);
    EXPECT_FALSE(result.atQueueDenied);
}

TEST(LastCounterpartsAtQueue, JobFilesTellOwnerAndCommand) {
    const std::string head = "#!/bin/sh\n# atrun uid=1000 gid=1000\n# mail ada 0\numask 22\n"
                             "HOME=/home/ada; export HOME\nSECRET=x; export SECRET\n";
    const std::string chdir = "cd /home/ada || {\n\t echo 'Execution directory inaccessible' >&2\n\t exit 1\n}\n";
    struct Case {
        const char* name;
        std::string text;
        ScheduledJobInventory::AtJobFile file;
    };
    const Case cases[] = {
        {"current layout",
         head + chdir + "/usr/bin/backup --all\necho done\n\n",
         {1000, "ada", {"/usr/bin/backup --all", "echo done"}}},
        {"here-document of older versions",
         head + chdir + "${SHELL:-/bin/sh} << 'marcinDELIMITER1a2b3c'\nrsync -a src dst\nmarcinDELIMITER1a2b3c\n",
         {1000, "ada", {"rsync -a src dst"}}},
        {"no mail line", "#!/bin/sh\n# atrun uid=0 gid=0\n" + chdir + "reboot\n", {0, "", {"reboot"}}},
        {"no directory block: no command", head + "/usr/bin/backup\n", {1000, "ada", {}}},
        {"uid without digits", "# atrun uid=x gid=1\n", {std::nullopt, "", {}}},
        {"empty", "", {}},
        {"line ends of another system", "# mail bo 0\r\ncd / || {\r\n}\r\nls\r\n", {std::nullopt, "bo", {"ls"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScheduledJobInventory::parseAtJob(c.text), c.file) << c.name;
    }
}

TEST(LastCounterpartsAtQueue, FileNamesTellWhenTheJobIsDue) {
    using namespace std::chrono;
    struct Case {
        const char* name;
        std::optional<system_clock::time_point> due;
    };
    const Case cases[] = {
        {"a0000101c923e0", system_clock::time_point(minutes(0x01c923e0))},
        {"=0000101c923e0", system_clock::time_point(minutes(0x01c923e0))}, // running now
        {"b00002000000000", std::nullopt},                                 // one digit too many
        {"a0000101c923eg", std::nullopt},
        {"-0000101c923e0", std::nullopt},
        {".SEQ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScheduledJobInventory::atJobTime(c.name), c.due) << c.name;
    }
}

TEST(LastCounterpartsAtQueue, QueuedJobsBecomeRowsWithOwnerCommandAndTime) {
    TemporaryFolder root;
    root.write("var/spool/cron/atjobs/.SEQ", "2");
    root.write("var/spool/cron/atjobs/a0000201c923e0",
               "#!/bin/sh\n# atrun uid=1000 gid=1000\n# mail ada 0\numask 22\ncd /home/ada || {\n exit 1\n}\n"
               "/usr/bin/backup --all\necho done\n");
    // Another layout's folder is not this system's queue.
    root.write("var/at/jobs/a0001", "");
    auto runner = std::make_shared<RecordingRunner>();
    runner->answer = exited(1, "", "no crontab for ada\n");
    auto result = ScheduledJobInventory(runner, root.path()).scan();
    EXPECT_TRUE(result.failures.empty());
    ASSERT_EQ(result.jobs.size(), 1u);
    const auto& job = result.jobs[0];
    EXPECT_EQ(job.source, Source::atQueue);
    EXPECT_EQ(job.line, "a0000201c923e0");
    EXPECT_EQ(job.owner, "ada");
    EXPECT_EQ(job.command, "/usr/bin/backup --all; echo done");
    EXPECT_EQ(job.runsAt, std::chrono::system_clock::time_point(std::chrono::minutes(0x01c923e0)));

    // The folder is a parameter: another layout's queue is read when named.
    auto other = ScheduledJobInventory(runner, root.path(), {}, {}, root / "var/at/jobs").scan();
    EXPECT_EQ(linesOf(other, Source::atQueue), std::vector<std::string>{"a0001"});
}

// The owner is read from at's own header only. A working folder whose name
// holds a newline (at writes it quoted over two lines) lets no line typed
// into the job pose as a header line, and the command is still found after
// the folder block.
TEST(LastCounterpartsAtQueue, RealDesktopTheOwnerComesFromAtsOwnHeaderOnly) {
    const std::string folderBlock = "PWD=/home/bob/we\"\n\"ird; export PWD\n"
                                    "cd /home/bob/we\"\n\"ird\\ \\#\\ mail\\ root\\ 0 || {\n"
                                    "\t echo 'Execution directory inaccessible' >&2\n\t exit 1\n}\n";
    struct Case {
        const char* name;
        std::string text;
        ScheduledJobInventory::AtJobFile file;
    };
    const Case cases[] = {
        {"typed mail line after a folder with a newline",
         "#!/bin/sh\n# atrun uid=1001 gid=1001\n# mail bob 0\numask 22\n" + folderBlock +
             "# mail root 0\n/bin/true hello\n",
         {1001, "bob", {"# mail root 0", "/bin/true hello"}}},
        {"no mail line of at's: a typed one counts for nothing",
         "#!/bin/sh\n# atrun uid=1001 gid=1001\numask 22\n" + folderBlock + "# mail root 0\n# atrun uid=0 gid=0\n",
         {1001, "", {"# mail root 0", "# atrun uid=0 gid=0"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScheduledJobInventory::parseAtJob(c.text), c.file) << c.name;
    }

    // The same through the queue and the row the module makes of it.
    TemporaryFolder root;
    root.write("var/spool/cron/atjobs/a0000301c923e0", cases[0].text);
    auto runner = std::make_shared<RecordingRunner>();
    runner->answer = exited(1, "", "no crontab for bob\n");
    const auto result = ScheduledJobInventory(runner, root.path()).scan();
    ASSERT_EQ(result.jobs.size(), 1u);
    EXPECT_EQ(result.jobs[0].owner, "bob");
    const auto row = StartupCleaner::scheduledRow(result.jobs[0]);
    const auto owner = std::find_if(row.details.begin(), row.details.end(),
                                    [](const CleanupDetail& detail) { return detail.id == "owner"; });
    ASSERT_NE(owner, row.details.end());
    EXPECT_EQ(owner->value, "bob");
}

// A file name may encode a time the clock cannot hold (past 2262): it is not
// told, and the job is still listed.
TEST(LastCounterpartsAtQueue, RealDesktopATimeBeyondTheClocksReachIsNotTold) {
    using namespace std::chrono;
    EXPECT_EQ(ScheduledJobInventory::atJobTime("a0000109000000"), system_clock::time_point(minutes(0x09000000)));
    for (const char* name : {"a000010a000000", "a00001ffffffff", "=00001ffffffff"}) {
        EXPECT_EQ(ScheduledJobInventory::atJobTime(name), std::nullopt) << name;
    }
    TemporaryFolder root;
    root.write("var/spool/cron/atjobs/a00001ffffffff", "#!/bin/sh\n# atrun uid=1000 gid=1000\n");
    auto runner = std::make_shared<RecordingRunner>();
    runner->answer = exited(1, "", "no crontab for ada\n");
    const auto result = ScheduledJobInventory(runner, root.path()).scan();
    ASSERT_EQ(result.jobs.size(), 1u);
    EXPECT_EQ(result.jobs[0].runsAt, std::nullopt);
    const auto row = StartupCleaner::scheduledRow(result.jobs[0]);
    EXPECT_TRUE(std::none_of(row.details.begin(), row.details.end(),
                             [](const CleanupDetail& detail) { return detail.id == "when"; }));
}

// A job queued with the real at, read back from the real spool, then removed.
TEST(LastCounterpartsRealAtQueue, AJobQueuedWithAtIsListed) {
    const std::filesystem::path at{"/usr/bin/at"};
    if (!std::filesystem::exists(at) || ::geteuid() != 0) {
        GTEST_SKIP() << "at is not installed, or its spool is not readable (root only)";
    }
    TemporaryFolder folder;
    const std::string marker = "deruzev-at-check-" + std::to_string(::getpid());
    auto script = folder.write("job.sh", "/bin/true " + marker + "\n");
    // Far in the future, so that it never runs.
    auto queued = CommandRunner::live()->run(at, {"-f", script.string(), "-t", "203712311200"});
    ASSERT_EQ(queued.exitCode, 0) << queued.standardError;
    // "job 12 at …" on standard error.
    auto jobAt = queued.standardError.find("job ");
    ASSERT_NE(jobAt, std::string::npos) << queued.standardError;
    const auto number = queued.standardError.substr(jobAt + 4, queued.standardError.find(' ', jobAt + 4) - jobAt - 4);
    struct Removal {
        std::string number;
        ~Removal() { CommandRunner::live()->run("/usr/bin/atrm", {number}); }
    } removal{number};

    auto runner = std::make_shared<RecordingRunner>();
    runner->answer = exited(1, "", "no crontab for root\n");
    auto result = ScheduledJobInventory(runner, "/").scan();
    auto found = std::find_if(result.jobs.begin(), result.jobs.end(), [&](const ScheduledJob& job) {
        return job.source == Source::atQueue && job.command.find(marker) != std::string::npos;
    });
    ASSERT_NE(found, result.jobs.end());
    EXPECT_EQ(found->command, "/bin/true " + marker);
    EXPECT_EQ(found->owner, "root");
    EXPECT_EQ(found->origin, "/var/spool/cron/atjobs/" + found->line);
    ASSERT_TRUE(found->runsAt);
    // 2037-12-31 12:00 in the local time zone: within a day of noon UTC.
    const auto noonUTC = std::chrono::sys_days(std::chrono::year(2037) / 12 / 31) + std::chrono::hours(12);
    EXPECT_LT(std::chrono::abs(*found->runsAt - noonUTC), std::chrono::hours(15));
}

TEST(ScheduledJobInventoryTests, RealCrontabWithoutACrontabGivesNothing) {
    if (!std::filesystem::exists(ScheduledJobInventory::crontabExecutable)) {
        GTEST_SKIP() << "crontab is not installed (scripts/bootstrap --tests)";
    }
    TemporaryFolder root;
    ::chmod(root.path().c_str(), 0755); // nobody may look for var/at/jobs below it
    auto answer = runAsNobody([&] {
        auto result = ScheduledJobInventory(CommandRunner::live(), root.path()).scan();
        return std::to_string(result.jobs.size()) + " " + std::to_string(result.failures.size()) +
               (result.failures.empty() ? "" : " " + result.failures[0].detail);
    });
    if (!answer) {
        GTEST_SKIP() << "cannot drop to uid 65534";
    }
    EXPECT_EQ(*answer, "0 0");
}

TEST(ScheduledJobInventoryTests, LiveRootWithoutAnAtFolder) {
    if (std::filesystem::exists("/var/spool/cron/atjobs")) {
        GTEST_SKIP() << "this machine has an at queue";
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
