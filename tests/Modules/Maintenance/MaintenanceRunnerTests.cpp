#include "Modules/Maintenance/MaintenanceRunner.h"
#include "Modules/Maintenance/OtherPlatform/MaintenanceTools.h"
#include "Platform/ProcessSpawning.h"
#include "Removal/TrashError.h"
#include "Services/Commands/CommandError.h"
#include "Services/Commands/CommandRunner.h"
#include "Support/Localization.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <atomic>
#include <deque>
#include <map>
#include <variant>

using namespace duruzivoza;
using duruzivoza::test::LogCapture;
using duruzivoza::test::TemporaryFolder;

namespace {

namespace fs = std::filesystem;
using Task = MaintenanceTask;
using Outcome = MaintenanceOutcome;
using Arguments = std::vector<std::string>;

// These paths serve as keys: tests use them to script an answer, to mark a tool as missing and to
// compare recorded runs. They must equal the paths in the tool table character for character, or a
// scripted answer goes unused and the command exits 0 by default.
const std::string osascript = "/usr/bin/osascript";
const std::string lsregister =
    "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/Support/lsregister";
const std::string qlmanage = "/usr/bin/qlmanage";
const std::string atsutil = "/usr/bin/atsutil";
const std::string defaults = "/usr/bin/defaults";

// The echo follows &&, so the marker is printed only when both commands succeeded. One script may
// serve two tasks but has a single exit code, so the printed marker is what tells which part
// worked.
const std::string dnsPart =
    "(/usr/bin/dscacheutil -flushcache && /usr/bin/killall -HUP mDNSResponder) && echo dns-cache";
// mdutil's normal output is discarded to keep standard output down to the markers. Its error
// output is left alone, because that text ends up in the failure message.
const std::string spotlightPart = "(/usr/bin/mdutil -E / > /dev/null) && echo spotlight-index";

// The body goes between the AppleScript quotes without escaping, so it must not contain a double
// quote or a backslash.
std::string script(const std::string& body) { return "do shell script \"" + body + "\" with administrator privileges"; }

// With its defaults, exited(0) is a silent success. Error text is the third argument, so failures
// pass {} for an empty standard output.
CommandOutput exited(int code, std::string standardOutput = {}, std::string standardError = {}) {
    CommandOutput output;
    output.exitCode = code;
    output.standardOutput = std::move(standardOutput);
    output.standardError = std::move(standardError);
    return output;
}

// Records every run and answers from a script per executable; an executable
// without a scripted answer exits 0 with no output.
class ScriptedCommands final : public CommandRunning {
public:
    using Answer = std::variant<CommandOutput, CommandError>;

    // Printed by googletest when a comparison fails. The brackets show where an argument ends:
    // {"-r", "cache"} prints as [-r] [cache], while a single argument "-r cache" prints as [-r
    // cache].
    struct Run {
        std::string executable;
        Arguments arguments;
        friend bool operator==(const Run&, const Run&) = default;
        friend std::ostream& operator<<(std::ostream& out, const Run& run) {
            out << run.executable;
            for (const auto& argument : run.arguments) {
                out << " [" << argument << "]";
            }
            return out;
        }
    };

    // Answers for one executable are used up in the order they were given, so two calls script the
    // first and the second run of the same tool.
    void answer(const std::string& executable, Answer answer) { answers[executable].push_back(std::move(answer)); }

    // The run is recorded before its answer is looked up, so a command scripted to throw still
    // shows up in runs. The tests with launch failures count on that.
    CommandOutput run(const fs::path& executable, const Arguments& arguments, std::stop_token) const override {
        runs.push_back({executable.native(), arguments});
        auto& queue = answers[executable.native()];
        if (queue.empty()) {
            return exited(0);
        }
        // Moved out before pop_front, which destroys the front element and would leave a reference
        // to it dangling.
        Answer next = std::move(queue.front());
        queue.pop_front();
        // A thrown error stands for a command that never started, unlike one that ran and exited
        // with a nonzero code. Past this branch the variant can only hold an output, so the get
        // below cannot throw.
        if (auto* error = std::get_if<CommandError>(&next)) {
            throw *error;
        }
        return std::get<CommandOutput>(next);
    }

    // Mutable because run is const in the interface. Clearing runs leaves this map untouched, so
    // an answer that was not used is handed to a later run in the same test.
    mutable std::map<std::string, std::deque<Answer>> answers;
    mutable std::vector<Run> runs;
};

// What a run reported, in order: "start <id>" and "end <id>".
struct Report {
    // A task that ended twice would overwrite its entry in outcomes without a trace; finishedCount
    // is what reveals it.
    std::vector<std::string> calls;
    std::map<Task, Outcome> outcomes;
    std::map<Task, int> finishedCount;
};

// googletest creates a new fixture object for each test, so scripted answers, missing tools and
// trashed paths never leak from one test into another.
class Runner : public ::testing::Test {
protected:
    // The lambdas capture the fixture, so a field changed between two runs takes effect in the
    // next one. The clock is fixed at 500000 hours after the epoch, about 57 years, so the age of
    // a test file does not depend on the day the tests run. The root "/" leaves tool paths exactly
    // as they stand in the table.
    MaintenanceRunner runner() {
        return MaintenanceRunner(
            commands,
            BrokenPreferences(
                home.path(), [] { return std::chrono::system_clock::time_point(std::chrono::hours(500000)); },
                PreferenceFiles::shared(), MaintenanceTools::preferenceFolder()),
            [this](const ScanIdentity& identity, const RemovalMethod&) {
                // Recorded before the failure check, so trashed lists attempts rather than
                // successes. No file is really moved: a damaged preference stays in its folder and
                // is found again by the next run of the same test.
                const fs::path& file = identity.path;
                trashed.push_back(file);
                if (trashFailures.contains(file.filename().native())) {
                    return RemovalOutcome::failed(TrashError(TrashError::Kind::moveFailed, file, EACCES).description());
                }
                return RemovalOutcome::removed(RemovalRecord());
            },
            [this] { return networkStoresAlreadyOff; }, "/",
            [this](const fs::path& tool) {
                // Keeps repeated lookups, in order. The comparison uses the full path, so
                // missingTools must hold "/usr/bin/mdutil" and not just "mdutil".
                checkedTools.push_back(tool.native());
                return !missingTools.contains(tool.native());
            },
            {}, MaintenanceTools::table());
    }

    // The callbacks write into a local report by reference, so this helper relies on the runner
    // having made its last callback before run returns.
    Report run(const std::vector<Task>& tasks) {
        Report report;
        runner().run(
            tasks, [&](Task task) { report.calls.push_back("start " + std::string(rawValue(task))); },
            [&](Task task, const Outcome& outcome) {
                report.calls.push_back("end " + std::string(rawValue(task)));
                report.outcomes.insert_or_assign(task, outcome);
                ++report.finishedCount[task];
            });
        return report;
    }

    // The text breaks off inside the key element, so it is not well-formed XML and cannot be read
    // as a property list.
    fs::path writeDamagedPreference(const std::string& name) {
        auto file = home.write("Library/Preferences/" + name, "<?xml version=\"1.0\"?><plist><dict><key>a");
        // Access time first, then modification time, both 1000 seconds after the epoch. Against
        // the fixture's fixed clock the file is nearly 500000 hours old. Without this it would
        // carry the real current time, and its age would change from day to day.
        timeval times[2] = {{1000, 0}, {1000, 0}};
        EXPECT_EQ(::utimes(file.c_str(), times), 0);
        return file;
    }

    // Shared with the runner, which is a temporary inside run. Holding it here as well lets a test
    // read the recorded commands after that runner is gone.
    std::shared_ptr<ScriptedCommands> commands = std::make_shared<ScriptedCommands>();
    TemporaryFolder home;
    std::vector<fs::path> trashed;
    std::set<std::string> trashFailures;
    bool networkStoresAlreadyOff = false;
    std::set<std::string> missingTools;
    std::vector<std::string> checkedTools;
};

} // namespace

// The leading true keeps the body a valid command even when no task adds a part. Semicolons join
// the parts, so a failing DNS part does not keep the Spotlight part from running.
TEST(MaintenanceRunnerScript, BodiesOfEachBatch) {
    EXPECT_EQ(MaintenanceRunner::elevatedScript({Task::dnsCache, Task::spotlightIndex}, MaintenanceTools::table()),
              script("true; " + dnsPart + "; " + spotlightPart));
    EXPECT_EQ(MaintenanceRunner::elevatedScript({Task::dnsCache}, MaintenanceTools::table()),
              script("true; " + dnsPart));
    EXPECT_EQ(MaintenanceRunner::elevatedScript({Task::spotlightIndex}, MaintenanceTools::table()),
              script("true; " + spotlightPart));
    // Tasks without a shell command add nothing.
    EXPECT_EQ(MaintenanceRunner::elevatedScript({Task::quickLook}, MaintenanceTools::table()), script("true"));
    EXPECT_EQ(MaintenanceRunner::networkStoresAreOff(), false);
}

TEST_F(Runner, AnEmptyListDoesNothing) {
    auto report = run({});
    EXPECT_TRUE(report.calls.empty());
    EXPECT_TRUE(commands->runs.empty());
}

// The input is out of order and names fontCache twice. The runner has to bring it into its own
// order, administrator tasks first, and run the duplicate once. brokenPreferences appears in the
// report but not among the commands, because it works on files.
TEST_F(Runner, EveryCommandLineOfEveryTask) {
    commands->answer(osascript, exited(0, "dns-cache\nspotlight-index\n"));
    auto report = run({Task::fontCache, Task::networkStores, Task::brokenPreferences, Task::quickLook,
                       Task::launchServices, Task::spotlightIndex, Task::dnsCache, Task::fontCache});
    const std::vector<ScriptedCommands::Run> expected{
        {osascript, {"-e", script("true; " + dnsPart + "; " + spotlightPart)}},
        {lsregister, {"-gc"}},
        {lsregister, {"-r", "-f", "-apps", "u,l,s"}},
        {qlmanage, {"-r"}},
        {qlmanage, {"-r", "cache"}},
        {defaults, {"write", "com.apple.desktopservices", "DSDontWriteNetworkStores", "-bool", "true"}},
        {atsutil, {"databases", "-removeUser"}},
    };
    EXPECT_EQ(commands->runs, expected);
    // Both administrator tasks start before either ends: one script serves both, so their results
    // become known together.
    EXPECT_EQ(report.calls, (std::vector<std::string>{
                                "start dns-cache", "start spotlight-index", "end dns-cache", "end spotlight-index",
                                "start launch-services", "end launch-services", "start quick-look", "end quick-look",
                                "start broken-preferences", "end broken-preferences", "start network-stores",
                                "end network-stores", "start font-cache", "end font-cache"}));
    const std::map<Task, Outcome> outcomes{
        {Task::dnsCache, Outcome::done()},
        {Task::launchServices, Outcome::done()},
        {Task::quickLook, Outcome::done()},
        {Task::brokenPreferences, Outcome::done(L("maintenance.preferences.none"))},
        {Task::networkStores, Outcome::done(L("maintenance.network_stores.done"))},
        {Task::spotlightIndex, Outcome::done(L("maintenance.spotlight.done"))},
        {Task::fontCache, Outcome::done(L("maintenance.fonts.done"))},
    };
    EXPECT_EQ(report.outcomes, outcomes);
    for (auto [task, count] : report.finishedCount) {
        EXPECT_EQ(count, 1) << rawValue(task);
    }
}

// The first run has no scripted answer, so osascript exits 0 without a marker. The font cache
// command must follow all the same.
TEST_F(Runner, AdministratorTasksRunFirstAndOnlyWhenChosen) {
    run({Task::fontCache, Task::dnsCache});
    ASSERT_EQ(commands->runs.size(), 2u);
    EXPECT_EQ(commands->runs[0], (ScriptedCommands::Run{osascript, {"-e", script("true; " + dnsPart)}}));
    EXPECT_EQ(commands->runs[1].executable, atsutil);

    commands->runs.clear();
    run({Task::quickLook, Task::fontCache, Task::launchServices, Task::networkStores, Task::brokenPreferences});
    for (const auto& run : commands->runs) {
        EXPECT_NE(run.executable, osascript);
    }

    // The recorder is shared by all runs of this test, so it is emptied first; otherwise the exact
    // comparison below would also see the earlier commands.
    commands->runs.clear();
    commands->answer(osascript, exited(0, "spotlight-index\n"));
    auto report = run({Task::spotlightIndex});
    EXPECT_EQ(commands->runs,
              (std::vector<ScriptedCommands::Run>{{osascript, {"-e", script("true; " + spotlightPart)}}}));
    EXPECT_EQ(report.outcomes.at(Task::spotlightIndex), Outcome::done(L("maintenance.spotlight.done")));
}

// The marker comes without a line break at its end and must still count. With one administrator
// task in the batch, its start and end are adjacent.
TEST_F(Runner, CallbacksOfTheDefaultSelection) {
    commands->answer(osascript, exited(0, "dns-cache"));
    auto report = run({Task::dnsCache, Task::quickLook, Task::brokenPreferences});
    EXPECT_EQ(report.calls,
              (std::vector<std::string>{"start dns-cache", "end dns-cache", "start quick-look", "end quick-look",
                                        "start broken-preferences", "end broken-preferences"}));
}

// A printed marker makes its task done whatever the exit code. A task without one is judged by the
// rest: a final error number of -128 means the password prompt was cancelled and gives skipped,
// other error text is trimmed and becomes the failure message, and no text at all gives the
// general message.
TEST_F(Runner, AdministratorBatchOutcomes) {
    const Outcome dnsDone = Outcome::done();
    const Outcome spotlightDone = Outcome::done(L("maintenance.spotlight.done"));
    const Outcome noAdmin = Outcome::skipped(L("maintenance.outcome.no_admin"));
    const Outcome markerMissing = Outcome::failed(L("maintenance.outcome.command_failed"));
    struct Case {
        const char* name;
        ScriptedCommands::Answer answer;
        Outcome dns;
        Outcome spotlight;
    };
    // AppleScript's do shell script turns line feeds into carriage returns by default, so markers
    // must be split at CR as well as at other line breaks. A marker has to fill its line:
    // "dns-cache " with a trailing space does not count. The number must match in full and come
    // last, so (-1280) is not taken for (-128), and neither is a (-128) followed by (5).
    const Case cases[] = {
        {"both markers, CR between", exited(0, "dns-cache\rspotlight-index"), dnsDone, spotlightDone},
        {"both markers, CR LF and other breaks", exited(0, "\r\ndns-cache\r\n\xE2\x80\xA8spotlight-index\xC2\x85"),
         dnsDone, spotlightDone},
        {"only one marker", exited(0, "spotlight-index\n"), markerMissing, spotlightDone},
        {"markers match whole lines only", exited(0, "dns-cache \nxspotlight-index\n"), markerMissing, markerMissing},
        {"cancelled", exited(1, {}, "0:146: execution error: User canceled. (-128)\n"), noAdmin, noAdmin},
        {"another error number", exited(1, {}, "execution error: failed (-1280)\n"),
         Outcome::failed("execution error: failed (-1280)"), Outcome::failed("execution error: failed (-1280)")},
        {"-128 not as the final number", exited(1, {}, "error (-128) then (5)"),
         Outcome::failed("error (-128) then (5)"), Outcome::failed("error (-128) then (5)")},
        {"the last command failed after the first printed",
         exited(1, "dns-cache\n", "\n  0:99: execution error: mdutil: indexing is off (1)\n"), dnsDone,
         Outcome::failed("0:99: execution error: mdutil: indexing is off (1)")},
        {"failed without error text", exited(1), markerMissing, markerMissing},
        {"not started", CommandError::launchFailed(osascript, "No such file or directory"),
         Outcome::failed(CommandError::launchFailed(osascript, "No such file or directory").description()),
         Outcome::failed(CommandError::launchFailed(osascript, "No such file or directory").description())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case shares one recorder, and each must start from an empty list for the count of
        // three below to hold.
        commands->runs.clear();
        commands->answer(osascript, c.answer);
        auto report = run({Task::spotlightIndex, Task::quickLook, Task::dnsCache});
        EXPECT_EQ(report.outcomes.at(Task::dnsCache), c.dns);
        EXPECT_EQ(report.outcomes.at(Task::spotlightIndex), c.spotlight);
        // The others still run after the batch, whatever it gave.
        EXPECT_EQ(report.outcomes.at(Task::quickLook), Outcome::done());
        // One osascript run and two qlmanage runs. The count also holds for the "not started"
        // case, since the recorder notes a run before it throws. The assertion guards the index on
        // the next line.
        ASSERT_EQ(commands->runs.size(), 3u);
        EXPECT_EQ(commands->runs[0].executable, osascript);
    }
}

// Each tool fails in a different way: lsregister at its first step, so its second never runs,
// qlmanage at its second step, and atsutil by not starting. The network stores task shows that a
// failure stays within its own task.
TEST_F(Runner, AFailingStepStopsItsTask) {
    commands->answer(lsregister, exited(1, {}, "  lsregister: database locked\n"));
    commands->answer(qlmanage, exited(0));
    commands->answer(qlmanage, exited(3));
    commands->answer(atsutil, CommandError::launchFailed(atsutil, "Permission denied"));
    auto report = run({Task::launchServices, Task::quickLook, Task::fontCache, Task::networkStores});
    // An exit failure names the tool by its file name and adds the trimmed error text when there
    // is some. A launch failure gives the full path instead.
    EXPECT_EQ(report.outcomes.at(Task::launchServices),
              Outcome::failed(L("error.command.failed_detail", "lsregister", 1, "lsregister: database locked")));
    EXPECT_EQ(report.outcomes.at(Task::launchServices).text(),
              "lsregister failed with exit code 1: lsregister: database locked");
    EXPECT_EQ(report.outcomes.at(Task::quickLook), Outcome::failed(L("error.command.failed", "qlmanage", 3)));
    EXPECT_EQ(report.outcomes.at(Task::fontCache),
              Outcome::failed(L("error.command.launch_failed", atsutil, "Permission denied")));
    EXPECT_EQ(report.outcomes.at(Task::networkStores), Outcome::done(L("maintenance.network_stores.done")));
    const std::vector<ScriptedCommands::Run> expected{
        {lsregister, {"-gc"}},
        {qlmanage, {"-r"}},
        {qlmanage, {"-r", "cache"}},
        {defaults, {"write", "com.apple.desktopservices", "DSDontWriteNetworkStores", "-bool", "true"}},
        {atsutil, {"databases", "-removeUser"}},
    };
    EXPECT_EQ(commands->runs, expected);
}

// The setting is queried before any command, so a system that already has it ends as skipped and
// defaults is not run.
TEST_F(Runner, NetworkStoresAlreadyOff) {
    networkStoresAlreadyOff = true;
    auto report = run({Task::networkStores});
    EXPECT_EQ(report.outcomes.at(Task::networkStores), Outcome::skipped(L("maintenance.network_stores.already")));
    EXPECT_TRUE(commands->runs.empty());
}

TEST_F(Runner, BrokenPreferencesGoToTheTrash) {
    auto report = run({Task::brokenPreferences});
    EXPECT_EQ(report.outcomes.at(Task::brokenPreferences), Outcome::done(L("maintenance.preferences.none")));
    EXPECT_TRUE(trashed.empty());

    // One move fails and one succeeds. The task still counts as done, and its message names just
    // the file that was moved, without the .plist ending.
    auto first = writeDamagedPreference("org.example.first.plist");
    auto second = writeDamagedPreference("org.example.second.plist");
    trashFailures = {"org.example.first.plist"};
    {
        // The failed move is missing from the outcome text, so the log is the one place where it
        // shows up. The path must be masked there, which is why the message ends in <private>.
        LogCapture log;
        report = run({Task::brokenPreferences});
        EXPECT_EQ(report.outcomes.at(Task::brokenPreferences),
                  Outcome::done(L("maintenance.preferences.moved", "org.example.second")));
        EXPECT_EQ(trashed, (std::vector<fs::path>{first, second}));
        auto entries = log.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].level, LogLevel::error);
        EXPECT_EQ(entries[0].category, "removal");
        EXPECT_EQ(entries[0].message, "could not trash a broken preference: <private>");
    }

    trashed.clear();
    trashFailures.clear();
    report = run({Task::brokenPreferences});
    EXPECT_EQ(report.outcomes.at(Task::brokenPreferences),
              Outcome::done(L("maintenance.preferences.moved", "org.example.first, org.example.second")));
    EXPECT_EQ(report.outcomes.at(Task::brokenPreferences).text(),
              "Moved to the Trash: org.example.first, org.example.second");

    trashed.clear();
    // With no file moved at all the task is failed rather than done. Both files were still tried,
    // so the first failure does not end the loop.
    trashFailures = {"org.example.first.plist", "org.example.second.plist"};
    report = run({Task::brokenPreferences});
    EXPECT_EQ(report.outcomes.at(Task::brokenPreferences), Outcome::failed(L("maintenance.preferences.not_moved")));
    EXPECT_EQ(trashed.size(), 2u);
    EXPECT_TRUE(commands->runs.empty());
}

// spotlightIndex drops out of the script because mdutil is missing, yet it still gets its start
// and end inside the administrator batch. The texts name a tool by its file name, although the
// check uses the full path.
TEST_F(Runner, AMissingToolSkipsItsTaskAndRunsNothingOfIt) {
    missingTools = {qlmanage, "/usr/bin/mdutil"};
    commands->answer(osascript, exited(0, "dns-cache\n"));
    auto report = run({Task::quickLook, Task::spotlightIndex, Task::dnsCache, Task::fontCache});
    EXPECT_EQ(report.outcomes.at(Task::quickLook), Outcome::skipped(L("maintenance.outcome.unavailable", "qlmanage")));
    EXPECT_EQ(report.outcomes.at(Task::quickLook).text(), "Not available on this system: qlmanage is missing.");
    EXPECT_EQ(report.outcomes.at(Task::spotlightIndex),
              Outcome::skipped(L("maintenance.outcome.unavailable", "mdutil")));
    EXPECT_EQ(report.outcomes.at(Task::dnsCache), Outcome::done());
    // The batch holds only the task whose programs exist.
    EXPECT_EQ(commands->runs, (std::vector<ScriptedCommands::Run>{{osascript, {"-e", script("true; " + dnsPart)}},
                                                                  {atsutil, {"databases", "-removeUser"}}}));
    EXPECT_EQ(report.calls, (std::vector<std::string>{"start dns-cache", "start spotlight-index", "end dns-cache",
                                                      "end spotlight-index", "start quick-look", "end quick-look",
                                                      "start font-cache", "end font-cache"}));

    // Without the script tool no administrator task is offered and nothing asks.
    commands->runs.clear();
    // Assigning a new set makes mdutil available again, so osascript alone accounts for both tasks
    // being skipped.
    missingTools = {osascript};
    report = run({Task::dnsCache, Task::spotlightIndex});
    EXPECT_EQ(report.outcomes.at(Task::dnsCache), Outcome::skipped(L("maintenance.outcome.unavailable", "osascript")));
    EXPECT_EQ(report.outcomes.at(Task::spotlightIndex),
              Outcome::skipped(L("maintenance.outcome.unavailable", "osascript")));
    EXPECT_TRUE(commands->runs.empty());
}

// dnsCache needs osascript as well as the two programs inside its script. lsregister is listed
// twice because it is looked up once for each of its two steps.
TEST_F(Runner, ToolsAreLookedForUnderTheSystemRoot) {
    run({Task::dnsCache, Task::launchServices, Task::networkStores});
    EXPECT_EQ(checkedTools, (std::vector<std::string>{osascript, "/usr/bin/dscacheutil", "/usr/bin/killall", lsregister,
                                                      lsregister, defaults}));
    TemporaryFolder root;
    // The null callbacks are fine here since this runner never runs a task. tool must drop the
    // leading slash before joining: in std::filesystem, appending an absolute path replaces the
    // root instead of extending it.
    MaintenanceRunner rooted(commands, BrokenPreferences(home.path()), nullptr, nullptr, root.path());
    EXPECT_EQ(rooted.tool("/usr/bin/qlmanage"), root / "usr/bin/qlmanage");
    // A newly written file has no execute permission, so existing is not enough to pass; the check
    // turns true once the owner may execute it.
    auto tool = root.write("usr/bin/qlmanage", "#!/bin/sh\n");
    EXPECT_FALSE(MaintenanceRunner::isExecutableFile(tool));
    fs::permissions(tool, fs::perms::owner_exec, fs::perm_options::add);
    EXPECT_TRUE(MaintenanceRunner::isExecutableFile(tool));
    // A folder normally has execute bits too, so permissions alone would accept it; the check also
    // has to ask for a regular file. A path that does not exist gives false and no exception.
    EXPECT_FALSE(MaintenanceRunner::isExecutableFile(root / "usr/bin"));
    EXPECT_FALSE(MaintenanceRunner::isExecutableFile(root / "usr/bin/missing"));
}

namespace {

// The live spawner, counting what it is asked to start.
class CountingSpawner final : public ProcessSpawning {
public:
    // Counted before the live spawner is called, so an attempt that fails to start is counted as
    // well.
    SpawnOutcome run(const fs::path& executable, const Arguments& arguments, std::stop_token stop) const override {
        ++started;
        return LiveProcessSpawner().run(executable, arguments, stop);
    }
    // Mutable because run is const, and atomic so that starts from several threads would not be
    // lost.
    mutable std::atomic<int> started{0};
};

} // namespace

// The root folder is empty, so no tool can be found under it. The null trash callback is
// acceptable because the home folder is empty too and holds no preference to move.
TEST(MaintenanceRunnerLive, WithNothingInstalledEveryTaskSaysSoAndNothingStarts) {
    TemporaryFolder root;
    TemporaryFolder home;
    auto spawner = std::make_shared<CountingSpawner>();
    MaintenanceRunner runner(std::make_shared<CommandRunner>(spawner), BrokenPreferences(home.path()), nullptr,
                             MaintenanceRunner::networkStoresAreOff, root.path(), MaintenanceRunner::isExecutableFile,
                             {}, MaintenanceTools::table());
    // A list per task instead of a single value, so a task that reports its end twice fails the
    // size check below.
    std::map<Task, std::vector<Outcome>> outcomes;
    const auto all = allCases<Task>();
    runner.run(
        std::vector<Task>(all.begin(), all.end()), [](Task) {},
        [&](Task task, const Outcome& outcome) { outcomes[task].push_back(outcome); });
    ASSERT_EQ(outcomes.size(), all.size());
    for (Task task : all) {
        SCOPED_TRACE(rawValue(task));
        ASSERT_EQ(outcomes[task].size(), 1u);
        const Outcome& outcome = outcomes[task].front();
        if (task == Task::brokenPreferences) {
            EXPECT_EQ(outcome, Outcome::done(L("maintenance.preferences.none")));
        } else {
            // The text is checked as well as the kind, because a task can also be skipped for
            // another reason, such as a setting that is already in place.
            EXPECT_EQ(outcome.kind(), Outcome::Kind::skipped);
            EXPECT_TRUE(outcome.text()->starts_with("Not available on this system: ")) << *outcome.text();
        }
    }
    EXPECT_EQ(spawner->started.load(), 0);
}
