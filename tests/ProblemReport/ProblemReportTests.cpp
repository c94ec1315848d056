#include "ProblemReport/CrashReports.h"
#include "ProblemReport/DeruzevLogs.h"
#include "ProblemReport/ProblemReport.h"
#include "TestSupport/FakeCommandRunner.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <fmt/chrono.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace duruzivoza {
namespace {

using namespace std::chrono;
using test::FakeCommandRunner;
using test::TemporaryFolder;

const system_clock::time_point now = sys_days(2026y / December / 13) + 12h;

std::string stamp(system_clock::time_point time) {
    auto seconds = time_point_cast<std::chrono::seconds>(time);
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}.000Z", seconds);
}

void setModified(const std::filesystem::path& file, system_clock::time_point time) {
    timespec times[2];
    auto seconds = duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    times[0] = {seconds, 0};
    times[1] = {seconds, 0};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

CommandOutput output(std::string standardOutput, std::string standardError = {}, int exitCode = 0) {
    CommandOutput result;
    result.standardOutput = std::move(standardOutput);
    result.standardError = std::move(standardError);
    result.exitCode = exitCode;
    return result;
}

DeruzevLogs::Sources logSources(const TemporaryFolder& folder, bool journal = false) {
    return {folder.path(), "deruzev-helper.service", journal, ::geteuid()};
}

TEST(DeruzevLogs, KeepsTheLastDayAcrossRotationWithUnstampedLinesFollowingTheirLine) {
    TemporaryFolder folder;
    folder.write("deruzev.log.1", stamp(now - 25h) + " info [app] old\n  old detail\n" + stamp(now - 23h) +
                                      " info [app] kept one\n  kept detail\n");
    folder.write("deruzev.log", "  continues\n" + stamp(now - 1h) + " error [removal] kept two\n");
    FakeCommandRunner runner;
    EXPECT_EQ(DeruzevLogs::recent(runner, logSources(folder), now),
              stamp(now - 23h) + " info [app] kept one\n  kept detail\n  continues\n" + stamp(now - 1h) +
                  " error [removal] kept two");
    EXPECT_TRUE(runner.runs().empty());
}

TEST(DeruzevLogs, MissingFilesAreEmptyAndLinksOrForeignFilesAreNotRead) {
    TemporaryFolder folder;
    FakeCommandRunner runner;
    EXPECT_EQ(DeruzevLogs::recent(runner, logSources(folder), now), "");

    auto target = folder.write("elsewhere.log", stamp(now) + " info [app] x\n");
    std::filesystem::create_symlink(target, folder / "deruzev.log");
    EXPECT_THROW(DeruzevLogs::recent(runner, logSources(folder), now), std::system_error);

    std::filesystem::remove(folder / "deruzev.log");
    auto foreign = folder.write("deruzev.log", stamp(now) + " info [app] x\n");
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_THROW(DeruzevLogs::recent(runner, logSources(folder), now), std::system_error);
}

TEST(DeruzevLogs, TheTailKeepsTheLastLinesCountingAFinalEmptyOne) {
    std::string text;
    for (int i = 1; i <= 3005; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    auto kept = DeruzevLogs::tail(text, 3000);
    EXPECT_TRUE(kept.starts_with("line 7\n"));
    EXPECT_TRUE(kept.ends_with("line 3005\n"));
    EXPECT_EQ(DeruzevLogs::tail("a\nb", 3000), "a\nb");
    EXPECT_EQ(DeruzevLogs::tail("a\nb\n", 2), "b\n");
}

TEST(DeruzevLogs, StampsAreParsedStrictly) {
    struct Case {
        const char* line;
        bool stamped;
    };
    for (auto [line, stamped] :
         {Case{"2026-12-13T11:00:00.123Z info", true}, Case{"2026-12-13T11:00:00Z x", true},
          Case{"2026-13-13T11:00:00.000Z x", false}, Case{"2026-12-13 11:00:00", false}, Case{"  at frame", false},
          Case{"", false}, Case{"2602-12-13T10:00:00.250Z x", false}, Case{"9999-12-31T23:59:59Z x", false},
          Case{"2200-01-01T00:00:00Z x", true}, Case{"1899-12-31T00:00:00Z x", false}}) {
        EXPECT_EQ(DeruzevLogs::lineStamp(line).has_value(), stamped) << line;
    }
}

TEST(DeruzevLogs, HelperLinesComeFromTheJournalAfterTheApplicationsLines) {
    TemporaryFolder folder;
    folder.write("deruzev.log", stamp(now) + " info [com.zelbrantovik.deruzev:app] started\n");
    FakeCommandRunner runner(output("2026-12-13T11:00:00+0000 host helper[1]: up\n"));
    auto text = DeruzevLogs::recent(runner, logSources(folder, true), now);
    EXPECT_EQ(text, stamp(now) + " info [app] started\n2026-12-13T11:00:00+0000 host helper[1]: up");
    ASSERT_EQ(runner.runs().size(), 1u);
    EXPECT_EQ(runner.runs()[0].executable, "/usr/bin/journalctl");
    EXPECT_EQ(runner.runs()[0].arguments, (std::vector<std::string>{"--no-pager", "--quiet", "--output=short-iso",
                                                                    "--since=-24h", "--unit=deruzev-helper.service"}));

    FakeCommandRunner failing(output("", "no journal", 1));
    EXPECT_TRUE(DeruzevLogs::recent(failing, logSources(folder, true), now).ends_with(")"));
    auto failed = DeruzevLogs::recent(failing, logSources(folder, true), now);
    EXPECT_NE(failed.find("\n(not read: "), std::string::npos) << failed;

    FakeCommandRunner missing(CommandError::launchFailed("/usr/bin/journalctl", "No such file or directory"));
    EXPECT_NE(DeruzevLogs::recent(missing, logSources(folder, true), now).find("\n(not read: "), std::string::npos);
}

struct CrashFolder {
    TemporaryFolder folder;
    std::filesystem::path write(const std::string& name, const std::string& text, system_clock::time_point date) {
        auto file = folder.write(name, text);
        setModified(file, date);
        return file;
    }
    std::vector<std::string> recent(std::size_t limit = 3) {
        return CrashReports::recent(folder.path(), limit, now, ::geteuid());
    }
};

TEST(CrashReports, SelectsNamedReportsOfTheLastFourteenDaysToTheSecond) {
    CrashFolder crashes;
    crashes.write("DeruzevHelper-2026-12-01-000000.crash", "edge", now - 14 * 24h);
    crashes.write("Deruzev-early.crash", "too old", now - 14 * 24h - 1s);
    crashes.write("DeruzevHelperX.crash", "other name", now);
    crashes.write("Deruzev.crash", "no hyphen", now);
    crashes.write("Deruzev-new.crash", "newest", now - 1h);
    EXPECT_EQ(crashes.recent(), (std::vector<std::string>{"newest", "edge"}));
}

TEST(CrashReports, KeepsTheThreeNewestAndPassesOverLinksAndForeignFiles) {
    CrashFolder crashes;
    for (int i = 1; i <= 5; ++i) {
        crashes.write("Deruzev-" + std::to_string(i) + ".crash", "report " + std::to_string(i), now - i * 1h);
    }
    auto outside = crashes.folder.write("outside.txt", "not mine");
    std::filesystem::create_symlink(outside, crashes.folder / "Deruzev-link.crash");
    auto foreign = crashes.write("Deruzev-foreign.crash", "theirs", now);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_EQ(crashes.recent(), (std::vector<std::string>{"report 1", "report 2", "report 3"}));
}

TEST(CrashReports, AMissingFolderHasNoneAndOneFailedReadDropsAll) {
    EXPECT_TRUE(CrashReports::recent("/nonexistent/deruzev/crashes", 3, now, ::geteuid()).empty());
    CrashFolder crashes;
    crashes.write("Deruzev-a.crash", "fine", now - 1h);
    crashes.write("Deruzev-b.crash", std::string("bad \xff bytes"), now - 2h);
    EXPECT_THROW(crashes.recent(), std::system_error);
}

TEST(ProblemReport, LayoutOfFactsLogAndCrashParts) {
    ProblemReport::Facts facts = {{"OS", "Debian 12"}, {"Version", "1.4"}};
    EXPECT_EQ(ProblemReport::factLines(facts), "OS: Debian 12\nVersion: 1.4");
    auto failure = std::make_exception_ptr(std::runtime_error("boom"));
    struct Case {
        ProblemReport::LogPart log;
        ProblemReport::CrashPart crashes;
        std::string expected;
    };
    std::vector<Case> cases = {
        {std::string("l1"), std::vector<std::string>{},
         "OS: Debian 12\nVersion: 1.4\n\n--- Log, last 24 hours ---\nl1\n\n--- Crash reports, last 14 days "
         "---\n(none)"},
        {std::string(), failure,
         "OS: Debian 12\nVersion: 1.4\n\n--- Log, last 24 hours ---\n(empty)\n\n--- Crash reports, last 14 days "
         "---\n(not read: boom)"},
        {failure, std::vector<std::string>{"new", "old"},
         "OS: Debian 12\nVersion: 1.4\n\n--- Log, last 24 hours ---\n(not read: boom)\n\n--- Crash report 1 of 2 "
         "---\nnew\n\n--- Crash report 2 of 2 ---\nold"},
    };
    for (auto& item : cases) {
        EXPECT_EQ(ProblemReport::compose(facts, item.log, item.crashes), item.expected);
    }
}

TEST(ProblemReport, CollectRedactsTheFactsToo) {
    TemporaryFolder logs;
    FakeCommandRunner runner;
    ProblemReport::Sources sources{logSources(logs), logs / "crashes"};
    ReportRedaction redaction("/home/someone", {"Studio"});
    auto report = ProblemReport::collect({{"Computer", "Studio"}}, runner, sources, now, redaction);
    EXPECT_EQ(report, "Computer: <redacted>\n\n--- Log, last 24 hours ---\n(empty)\n\n--- Crash reports, last 14 days "
                      "---\n(none)");
}

} // namespace
} // namespace duruzivoza
