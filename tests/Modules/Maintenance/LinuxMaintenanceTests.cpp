// The maintenance tasks on Linux: which programs run for which installed
// tools, the one administrator authorisation, the thumbnails and the broken
// launchers through the real remover, and real runs of the installed tools.
#include "Measurement/VolumeCapacity.h"
#include "Modules/Maintenance/BrokenLaunchers.h"
#include "Modules/Maintenance/MaintenanceRunner.h"
#include "Modules/Maintenance/MaintenanceTable.h"
#include "Modules/Maintenance/OtherPlatform/MaintenanceTools.h"
#include "Removal/PermanentDeletion.h"
#include "Removal/Trash.h"
#include "Services/Commands/CommandError.h"
#include "Services/Commands/CommandRunner.h"
#include "Support/Localization.h"
#include "TestSupport/FileRemovalParts.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

using namespace duruzivoza;
using duruzivoza::test::TemporaryFolder;

namespace {

namespace fs = std::filesystem;
using Task = MaintenanceTask;
using Outcome = MaintenanceOutcome;
using Snapshot = std::map<std::string, std::string>;

CommandOutput maintenanceExited(int code, std::string standardOutput = {}, std::string standardError = {}) {
    CommandOutput output;
    output.exitCode = code;
    output.standardOutput = std::move(standardOutput);
    output.standardError = std::move(standardError);
    return output;
}

// Records every run as one line ("program argument ..."); answers from a
// queue per program, else exits 0 without output.
class RecordingCommands final : public CommandRunning {
public:
    CommandOutput run(const fs::path& executable, const std::vector<std::string>& arguments,
                      std::stop_token) const override {
        std::lock_guard lock(mutex_);
        std::string line = executable.native();
        for (const auto& argument : arguments) {
            line += " " + argument;
        }
        lines.push_back(line);
        auto& queue = answers[executable.native()];
        if (queue.empty()) {
            return maintenanceExited(0);
        }
        auto answer = std::move(queue.front());
        queue.pop_front();
        if (answer.exitCode == -1000) {
            throw CommandError::launchFailed(executable, "No such file or directory");
        }
        return answer;
    }

    mutable std::map<std::string, std::deque<CommandOutput>> answers;
    mutable std::vector<std::string> lines;

private:
    mutable std::mutex mutex_;
};

// Every entry below a folder, links not followed: kind, inode, size and a
// hash of the content.
Snapshot snapshot(const fs::path& root, const std::vector<std::string>& leftOut = {}) {
    Snapshot entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string relative = fs::relative(it->path(), root).native();
        bool skipped = false;
        for (const auto& prefix : leftOut) {
            skipped = skipped || relative == prefix || relative.starts_with(prefix + "/");
        }
        if (skipped) {
            continue;
        }
        struct stat status {};
        if (::lstat(it->path().c_str(), &status) != 0) {
            continue;
        }
        std::ostringstream description;
        description << " i" << status.st_ino << ' ';
        if (S_ISLNK(status.st_mode)) {
            description << "link " << fs::read_symlink(it->path(), error).native();
        } else if (S_ISDIR(status.st_mode)) {
            description << "folder";
        } else if (S_ISREG(status.st_mode)) {
            std::ifstream in(it->path(), std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            std::uint64_t hash = 1469598103934665603ull;
            for (unsigned char byte : content.str()) {
                hash = (hash ^ byte) * 1099511628211ull;
            }
            description << "file " << status.st_size << ' ' << std::hex << hash;
        } else {
            description << "other";
        }
        entries[relative] = description.str();
    }
    return entries;
}

void writeFile(const fs::path& path, std::string_view content, bool old = true) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    if (old) {
        timeval times[2] = {{1000, 0}, {1000, 0}};
        EXPECT_EQ(::utimes(path.c_str(), times), 0);
    }
}

const auto linuxClockTime = std::chrono::system_clock::time_point(std::chrono::hours(500000));

// A Linux machine under a temporary folder: the home folder "home" with its
// XDG folders, the home Trash below "home/.local/share", the removal log
// below "data"; the programs installed are the ones named.
class LinuxMachine {
public:
    LinuxMachine() { fs::create_directories(home()); }

    fs::path home() const { return root_.path() / "home"; }
    fs::path dataHome() const { return home() / ".local/share"; }
    fs::path configHome() const { return home() / ".config"; }
    fs::path cacheHome() const { return home() / ".cache"; }
    fs::path root() const { return root_.path(); }
    const std::shared_ptr<RemovalLog>& log() const { return log_; }

    std::set<std::string> installed;
    std::set<std::string> services;
    bool runsAsRoot = false;
    // The mount table the user's folders are checked against; none: no mount
    // is known.
    std::optional<std::string> mountTable;
    std::optional<fs::path> batchProgram;
    std::shared_ptr<RecordingCommands> commands = std::make_shared<RecordingCommands>();
    // Runs before every removal, between the search and the act.
    std::function<void(const ScanIdentity&)> beforeRemoval;
    // The folders as the program reads them from its environment
    // (MaintenanceLinux::live()); none: the home's folders above.
    std::optional<MaintenanceRunner::Linux> fromEnvironment;

    RemoverParts removerParts() const {
        RemoverParts parts = test::fileRemoverParts();
        parts.guard = RemovalGuard(home(), "/", FileSystemCalls::shared(), {});
        parts.measure = RemovalReaders::measuring(home());
        parts.calls = FileSystemCalls::shared();
        auto trash = this->trash();
        parts.moveToTrash = [trash](const VerifiedEntry& entry) -> std::optional<fs::path> {
            return trash->moveToTrash(entry);
        };
        parts.deletePermanently = [deletion = PermanentDeletion(FileSystemCalls::shared())](
                                      const VerifiedEntry& entry) { return deletion.remove(entry); };
        return parts;
    }

    std::shared_ptr<const Trash> trash() const {
        return std::make_shared<const Trash>(
            dataHome(), ::getuid(),
            [](const fs::path& path) { return VolumeCapacity::volumeURL(path, VolumeSource::live()); },
            FileSystemCalls::shared(), systemClock());
    }

    MaintenanceRunner runner(std::shared_ptr<const CommandRunning> programs = nullptr) const {
        MaintenanceRunner::Linux parts = fromEnvironment.value_or(MaintenanceRunner::Linux{});
        if (!fromEnvironment) {
            parts.enabled = true;
            parts.dataHome = dataHome();
            parts.configHome = configHome();
            parts.cacheHome = cacheHome();
        }
        parts.runsAsRoot = runsAsRoot;
        parts.batchProgram = batchProgram;
        parts.serviceRuns = [this](std::string_view service) { return services.contains(std::string(service)); };
        parts.programExists = [](std::string_view program) {
            return program == "/usr/bin/present-program" || program == "valid" || program == "present-tool";
        };
        parts.now = [] { return linuxClockTime; };
        if (mountTable) {
            parts.mountTable = [table = *mountTable] { return std::optional<std::string>(table); };
        }
        auto remove =
            MaintenanceRunner::throughRemover(Remover(removerParts()), log_, TrashRoute::throughTrash(trash()));
        return MaintenanceRunner(
            // The other platform's preference folder too: the removals below
            // treat its files as they treat the launchers.
            programs ? programs : commands,
            BrokenPreferences(
                home(), [] { return linuxClockTime; }, PreferenceFiles::shared(), MaintenanceTools::preferenceFolder()),
            [this, remove](const ScanIdentity& identity, const RemovalMethod& method) {
                if (beforeRemoval) {
                    beforeRemoval(identity);
                }
                return remove(identity, method);
            },
            [] { return false; }, "/", [this](const fs::path& program) { return installed.contains(program.native()); },
            std::move(parts));
    }

    std::map<Task, Outcome> run(const std::vector<Task>& tasks) const {
        std::map<Task, Outcome> outcomes;
        runner().run(
            tasks, [](Task) {}, [&](Task task, const Outcome& outcome) { outcomes.insert_or_assign(task, outcome); });
        return outcomes;
    }

    std::vector<RemovalRecord> records() const { return log_->records(std::chrono::system_clock::now()); }

private:
    TemporaryFolder root_;
    std::shared_ptr<RemovalLog> log_ =
        std::make_shared<RemovalLog>(root_.path() / "data/removals", DayFormatter::shared(), systemClock());
};

std::string unavailable(const std::string& program) { return L("maintenance.outcome.unavailable", program); }
std::string ranText(const std::string& programs) { return L("maintenance.outcome.ran", programs); }

} // namespace

TEST(LinuxMaintenanceRunner, StepsFollowTheInstalledProgramsAndServices) {
    struct Case {
        const char* name;
        std::set<std::string> installed;
        std::set<std::string> services;
        bool runsAsRoot;
        std::vector<Task> tasks;
        std::map<std::string, CommandOutput> answers;
        std::vector<std::string> expectedLines; // "<data>" stands for the data folder
        std::map<Task, Outcome> expected;
    };
    const std::string batchDNS = "( -exec /usr/bin/resolvectl flush-caches ; -printf dns-cache\\n )";
    const std::string batchIndex = "( -exec /usr/bin/updatedb ; -printf spotlight-index\\n )";
    const Case cases[] = {
        {"every tool, systemd-resolved running",
         {"/usr/bin/pkexec", "/usr/bin/find", "/usr/bin/resolvectl", "/usr/sbin/nscd", "/usr/bin/updatedb",
          "/usr/bin/localsearch", "/usr/bin/tracker3", "/usr/bin/update-desktop-database",
          "/usr/bin/update-mime-database", "/usr/bin/fc-cache"},
         {"systemd-resolved", "nscd"},
         false,
         {Task::fontCache, Task::spotlightIndex, Task::launchServices, Task::dnsCache, Task::networkStores},
         {{"/usr/bin/pkexec", maintenanceExited(0, "dns-cache\nspotlight-index\n")}},
         {"/usr/bin/pkexec /usr/bin/find / -maxdepth 0 " + batchDNS + " , " + batchIndex,
          "/usr/bin/localsearch reset --filesystem", "/usr/bin/update-desktop-database <data>/applications",
          "/usr/bin/update-mime-database <data>/mime", "/usr/bin/fc-cache --really-force"},
         {{Task::dnsCache, Outcome::done(ranText("resolvectl"))},
          {Task::spotlightIndex, Outcome::done(ranText("updatedb, localsearch"))},
          {Task::launchServices, Outcome::done(ranText("update-desktop-database, update-mime-database"))},
          // Nothing here writes folder-view files: not needed, nothing missing.
          {Task::networkStores, Outcome::skipped(L("maintenance.network_stores.not_needed"))},
          {Task::fontCache, Outcome::done(ranText("fc-cache"))}}},
        {"nscd only, the older indexer, no locate database, no mime tool",
         {"/usr/bin/pkexec", "/usr/bin/find", "/usr/sbin/nscd", "/usr/bin/tracker3",
          "/usr/bin/update-desktop-database"},
         {"nscd"},
         false,
         {Task::dnsCache, Task::spotlightIndex, Task::launchServices},
         {{"/usr/bin/pkexec", maintenanceExited(0, "dns-cache\n")}},
         {"/usr/bin/pkexec /usr/bin/find / -maxdepth 0 ( -exec /usr/sbin/nscd --invalidate=hosts ; -printf "
          "dns-cache\\n )",
          "/usr/bin/tracker3 reset --filesystem", "/usr/bin/update-desktop-database <data>/applications"},
         {{Task::dnsCache, Outcome::done(ranText("nscd"))},
          {Task::spotlightIndex, Outcome::done(ranText("tracker3"))},
          {Task::launchServices, Outcome::done(ranText("update-desktop-database"))}}},
        {"only the KDE indexer: no authorisation asked",
         {"/usr/bin/pkexec", "/usr/bin/find", "/usr/bin/balooctl6", "/usr/bin/balooctl"},
         {},
         false,
         {Task::spotlightIndex},
         {},
         {"/usr/bin/balooctl6 purge"},
         {{Task::spotlightIndex, Outcome::done(ranText("balooctl6"))}}},
        {"no service and no tool",
         {"/usr/bin/pkexec", "/usr/bin/find"},
         {},
         false,
         {Task::dnsCache, Task::spotlightIndex, Task::launchServices, Task::fontCache},
         {},
         {},
         {{Task::dnsCache, Outcome::skipped(L("maintenance.outcome.not_running", "systemd-resolved, nscd"))},
          {Task::spotlightIndex, Outcome::skipped(unavailable("updatedb"))},
          {Task::launchServices, Outcome::skipped(unavailable("update-desktop-database"))},
          {Task::fontCache, Outcome::skipped(unavailable("fc-cache"))}}},
        {"systemd-resolved running without its tool",
         {"/usr/bin/pkexec", "/usr/bin/find", "/usr/sbin/nscd"},
         {"systemd-resolved"},
         false,
         {Task::dnsCache},
         {},
         {},
         {{Task::dnsCache, Outcome::skipped(unavailable("resolvectl"))}}},
        {"no pkexec",
         {"/usr/bin/find", "/usr/bin/resolvectl", "/usr/bin/updatedb"},
         {"systemd-resolved"},
         false,
         {Task::dnsCache, Task::spotlightIndex},
         {},
         {},
         {{Task::dnsCache, Outcome::skipped(unavailable("pkexec"))},
          {Task::spotlightIndex, Outcome::skipped(unavailable("pkexec"))}}},
        {"as root: the steps run directly",
         {"/usr/bin/resolvectl", "/usr/sbin/updatedb"},
         {"systemd-resolved"},
         true,
         {Task::dnsCache, Task::spotlightIndex},
         {{"/usr/sbin/updatedb", maintenanceExited(1, {}, "updatedb: can not open a temporary file\n")}},
         {"/usr/bin/resolvectl flush-caches", "/usr/sbin/updatedb"},
         {{Task::dnsCache, Outcome::done(ranText("resolvectl"))},
          {Task::spotlightIndex,
           Outcome::failed(
               CommandError::failed("updatedb", 1, "updatedb: can not open a temporary file\n").description())}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        LinuxMachine machine;
        fs::create_directories(machine.dataHome() / "applications");
        fs::create_directories(machine.dataHome() / "mime");
        machine.installed = testCase.installed;
        machine.services = testCase.services;
        machine.runsAsRoot = testCase.runsAsRoot;
        for (const auto& [program, answer] : testCase.answers) {
            machine.commands->answers[program].push_back(answer);
        }
        const auto outcomes = machine.run(testCase.tasks);
        std::vector<std::string> expectedLines;
        for (auto line : testCase.expectedLines) {
            for (auto at = line.find("<data>"); at != std::string::npos; at = line.find("<data>")) {
                line.replace(at, 6, machine.dataHome().native());
            }
            expectedLines.push_back(line);
        }
        EXPECT_EQ(machine.commands->lines, expectedLines);
        EXPECT_EQ(outcomes, testCase.expected);
    }
}

TEST(LinuxMaintenanceRunner, ThisPlatformDecidesByItselfWhateverProgramsOfTheOtherToolsNamesAreInstalled) {
    // Debian's GNUstep ships a `defaults`; none of these is the tool its task
    // means, so each task still runs (or declines) its counterpart.
    LinuxMachine machine;
    fs::create_directories(machine.dataHome() / "applications");
    machine.installed = {"/usr/bin/defaults",
                         "/usr/bin/qlmanage",
                         "/usr/bin/atsutil",
                         "/usr/bin/osascript",
                         std::string(MaintenanceTools::launchServicesTool),
                         "/usr/bin/update-desktop-database",
                         "/usr/bin/fc-cache"};
    const std::vector<Task> tasks{Task::networkStores, Task::fontCache, Task::launchServices};
    const auto runner = machine.runner();
    for (auto task : tasks) {
        SCOPED_TRACE(static_cast<int>(task));
        EXPECT_EQ(runner.unavailability(task),
                  task == Task::networkStores
                      ? std::optional(Outcome::skipped(L("maintenance.network_stores.not_needed")))
                      : std::nullopt);
    }

    const auto outcomes = machine.run(tasks);

    EXPECT_EQ(outcomes.at(Task::networkStores), Outcome::skipped(L("maintenance.network_stores.not_needed")));
    EXPECT_EQ(outcomes.at(Task::fontCache), Outcome::done(ranText("fc-cache")));
    EXPECT_EQ(outcomes.at(Task::launchServices), Outcome::done(ranText("update-desktop-database")));
    EXPECT_EQ(machine.commands->lines, (std::vector<std::string>{"/usr/bin/update-desktop-database " +
                                                                     (machine.dataHome() / "applications").native(),
                                                                 "/usr/bin/fc-cache --really-force"}));
}

TEST(LinuxMaintenanceRunner, AnInstalledApplicationRunsTheBatchThroughItsPolkitProgram) {
    // The words are those the installed program checks (tests/Install/ runs it on them).
    LinuxMachine machine;
    machine.installed = {"/usr/bin/pkexec", "/usr/bin/find", "/usr/bin/resolvectl", "/usr/bin/updatedb"};
    machine.services = {"systemd-resolved"};
    machine.batchProgram = "/usr/libexec/deruzev/deruzev-maintenance";
    machine.commands->answers["/usr/bin/pkexec"].push_back(maintenanceExited(0, "dns-cache\nspotlight-index\n"));
    const auto outcomes = machine.run({Task::dnsCache, Task::spotlightIndex});
    EXPECT_EQ(machine.commands->lines,
              std::vector<std::string>{"/usr/bin/pkexec /usr/libexec/deruzev/deruzev-maintenance / -maxdepth 0 ( "
                                       "-exec /usr/bin/resolvectl flush-caches ; -printf dns-cache\\n ) , ( -exec "
                                       "/usr/bin/updatedb ; -printf spotlight-index\\n )"});
    EXPECT_EQ(outcomes.at(Task::dnsCache), Outcome::done(ranText("resolvectl")));
    EXPECT_EQ(outcomes.at(Task::spotlightIndex), Outcome::done(ranText("updatedb")));
}

TEST(LinuxMaintenanceRunner, TheAdministratorBatchIsOneAuthorisation) {
    struct Case {
        const char* name;
        CommandOutput pkexec;
        Outcome dns;
        Outcome index;
        bool userStepRuns;
    };
    const Case cases[] = {
        {"both markers", maintenanceExited(0, "dns-cache\r\nspotlight-index\n"), Outcome::done(ranText("resolvectl")),
         Outcome::done(ranText("updatedb, localsearch")), true},
        {"dialog dismissed", maintenanceExited(126, {}, "Error executing command as another user: Request dismissed\n"),
         Outcome::skipped(L("maintenance.outcome.no_admin")), Outcome::skipped(L("maintenance.outcome.no_admin")),
         false},
        {"not authorised", maintenanceExited(127, {}, "Error executing command as another user: Not authorized\n"),
         Outcome::failed("Error executing command as another user: Not authorized"),
         Outcome::failed("Error executing command as another user: Not authorized"), false},
        {"one step failed", maintenanceExited(0, "spotlight-index\n"),
         Outcome::failed(L("maintenance.outcome.command_failed")), Outcome::done(ranText("updatedb, localsearch")),
         true},
        {"pkexec cannot start", maintenanceExited(-1000), Outcome::failed(""), Outcome::failed(""), false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        LinuxMachine machine;
        machine.installed = {"/usr/bin/pkexec",   "/usr/bin/find",        "/usr/bin/resolvectl",
                             "/usr/bin/updatedb", "/usr/bin/localsearch", "/usr/bin/fc-cache"};
        machine.services = {"systemd-resolved"};
        machine.commands->answers["/usr/bin/pkexec"].push_back(testCase.pkexec);
        std::vector<std::string> calls;
        std::map<Task, Outcome> outcomes;
        machine.runner().run(
            {Task::fontCache, Task::spotlightIndex, Task::dnsCache},
            [&](Task task) { calls.push_back("start " + std::string(rawValue(task))); },
            [&](Task task, const Outcome& outcome) {
                calls.push_back("end " + std::string(rawValue(task)));
                outcomes.insert_or_assign(task, outcome);
            });
        EXPECT_EQ(calls, (std::vector<std::string>{"start dns-cache", "start spotlight-index", "end dns-cache",
                                                   "end spotlight-index", "start font-cache", "end font-cache"}));
        const auto& lines = machine.commands->lines;
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.front().starts_with("/usr/bin/pkexec /usr/bin/find "));
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.starts_with("/usr/bin/pkexec"); }),
                  1);
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "/usr/bin/localsearch reset --filesystem") != lines.end(),
                  testCase.userStepRuns);
        EXPECT_EQ(lines.back(), "/usr/bin/fc-cache --really-force");
        if (testCase.pkexec.exitCode == -1000) {
            EXPECT_EQ(outcomes.at(Task::dnsCache).kind(), Outcome::Kind::failed);
            EXPECT_EQ(outcomes.at(Task::spotlightIndex).kind(), Outcome::Kind::failed);
        } else {
            EXPECT_EQ(outcomes.at(Task::dnsCache), testCase.dns);
            EXPECT_EQ(outcomes.at(Task::spotlightIndex), testCase.index);
        }
        EXPECT_EQ(outcomes.at(Task::fontCache), Outcome::done(ranText("fc-cache")));
    }
}

// The batch's find(1) expression, run for real (without pkexec): a marker is
// printed only for a task whose every step maintenanceExited with 0, and a failing task
// does not keep the next one from running.
TEST(LinuxMaintenanceRunner, TheBatchExpressionRunsEachTaskThroughFind) {
    const fs::path find = "/usr/bin/find";
    if (!MaintenanceRunner::isExecutableFile(find) || !MaintenanceRunner::isExecutableFile("/bin/true") ||
        !MaintenanceRunner::isExecutableFile("/bin/false")) {
        GTEST_SKIP() << "find, true or false is not installed";
    }
    using Line = MaintenanceRunner::CommandLine;
    auto arguments = MaintenanceRunner::batchArguments({
        {"first", {Line{"/bin/true", {}}}},
        {"second", {Line{"/bin/false", {}}}},
        {"third", {Line{"/bin/true", {"ignored argument"}}, Line{"/bin/false", {}}}},
        {"fourth", {Line{"/bin/true", {}}, Line{"/bin/true", {}}}},
    });
    auto output = CommandRunner(LiveProcessSpawner::live()).run(find, arguments);
    EXPECT_EQ(output.exitCode, 0) << output.standardError;
    EXPECT_EQ(output.standardOutput, "first\nfourth\n");
    // An argument find would change is never handed over.
    EXPECT_THROW(MaintenanceRunner::batchArguments({{"x", {Line{"/bin/true", {"{}"}}}}}), std::invalid_argument);
    EXPECT_THROW(MaintenanceRunner::batchArguments({{"x", {Line{"/bin/true", {";"}}}}}), std::invalid_argument);
}

TEST(LinuxMaintenanceRunner, AFailingUserStepEndsItsTaskOnly) {
    LinuxMachine machine;
    fs::create_directories(machine.dataHome() / "applications");
    fs::create_directories(machine.dataHome() / "mime");
    machine.installed = {"/usr/bin/update-desktop-database", "/usr/bin/update-mime-database", "/usr/bin/fc-cache"};
    machine.commands->answers["/usr/bin/update-desktop-database"].push_back(maintenanceExited(2, {}, "bad folder"));
    const auto outcomes = machine.run({Task::launchServices, Task::fontCache});
    EXPECT_EQ(outcomes.at(Task::launchServices),
              Outcome::failed(CommandError::failed("update-desktop-database", 2, "bad folder").description()));
    EXPECT_EQ(outcomes.at(Task::fontCache), Outcome::done(ranText("fc-cache")));
    // The second step of the failed task never ran.
    EXPECT_EQ(machine.commands->lines, (std::vector<std::string>{"/usr/bin/update-desktop-database " +
                                                                     (machine.dataHome() / "applications").native(),
                                                                 "/usr/bin/fc-cache --really-force"}));

    // Without the user's folders there is nothing to rebuild.
    LinuxMachine bare;
    bare.installed = {"/usr/bin/update-desktop-database", "/usr/bin/update-mime-database"};
    EXPECT_EQ(bare.run({Task::launchServices}).at(Task::launchServices),
              Outcome::skipped(L("maintenance.launch_services.nothing")));
    EXPECT_TRUE(bare.commands->lines.empty());
}

TEST(LinuxMaintenanceThumbnails, EmptiedForGoodThroughTheRemoverWithOneRecordPerEntry) {
    LinuxMachine machine;
    const fs::path thumbnails = machine.cacheHome() / "thumbnails";
    writeFile(thumbnails / "normal/0a1b.png", std::string(3000, 'n'));
    writeFile(thumbnails / "normal/2c3d.png", std::string(2000, 'n'));
    writeFile(thumbnails / "large/4e5f.png", std::string(5000, 'l'));
    writeFile(machine.root() / "outside/keep.png", "outside");
    fs::create_symlink(machine.root() / "outside", thumbnails / "x-large");
    const Snapshot outside = snapshot(machine.root() / "outside");

    const auto outcomes = machine.run({Task::quickLook});

    EXPECT_EQ(outcomes.at(Task::quickLook), Outcome::done(L("maintenance.quick_look.done")));
    EXPECT_FALSE(fs::exists(thumbnails / "normal"));
    EXPECT_FALSE(fs::exists(thumbnails / "large"));
    // The link is not an entry of the cache's own: left alone, and so is
    // what it leads to.
    EXPECT_TRUE(fs::is_symlink(thumbnails / "x-large"));
    EXPECT_EQ(snapshot(machine.root() / "outside"), outside);
    EXPECT_TRUE(machine.commands->lines.empty());
    const auto records = machine.records();
    ASSERT_EQ(records.size(), 2u);
    std::set<std::string> paths;
    for (const auto& record : records) {
        EXPECT_EQ(record.method, RemovalRecord::permanentMethod);
        paths.insert(record.path);
    }
    EXPECT_EQ(paths, (std::set<std::string>{(thumbnails / "large").native(), (thumbnails / "normal").native()}));

    // Again: nothing left to delete, nothing recorded.
    EXPECT_EQ(machine.run({Task::quickLook}).at(Task::quickLook), Outcome::done(L("maintenance.quick_look.empty")));
    EXPECT_EQ(machine.records().size(), 2u);
}

TEST(LinuxMaintenanceThumbnails, ALinkedCacheFolderIsNeverEntered) {
    LinuxMachine machine;
    writeFile(machine.root() / "elsewhere/normal/a.png", "precious");
    fs::create_directories(machine.cacheHome());
    fs::create_symlink(machine.root() / "elsewhere", machine.cacheHome() / "thumbnails");
    const Snapshot before = snapshot(machine.root(), {"data"});
    EXPECT_EQ(machine.run({Task::quickLook}).at(Task::quickLook), Outcome::done(L("maintenance.quick_look.empty")));
    EXPECT_EQ(snapshot(machine.root(), {"data"}), before);
    EXPECT_TRUE(machine.records().empty());
}

// A bind mount over the thumbnails folder (in the mount table the runner is
// given) shows another folder's files there: nothing of it is deleted.
TEST(LinuxMaintenanceThumbnails, ABindMountedCacheFolderIsNeverEntered) {
    LinuxMachine machine;
    writeFile(machine.cacheHome() / "thumbnails/normal/a.png", "precious");
    const auto thumbnails = fs::canonical(machine.cacheHome() / "thumbnails");
    machine.mountTable =
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n30 1 8:1 /srv/shared " + thumbnails.string() + " rw - ext4 /dev/sda1 rw\n";
    EXPECT_EQ(machine.run({Task::quickLook}).at(Task::quickLook), Outcome::done(L("maintenance.quick_look.empty")));
    EXPECT_TRUE(fs::exists(thumbnails / "normal/a.png"));
    EXPECT_TRUE(machine.records().empty());

    // The same folder without the mount is emptied.
    machine.mountTable.reset();
    machine.run({Task::quickLook});
    EXPECT_FALSE(fs::exists(thumbnails / "normal/a.png"));
}

// The homes named into the program's own folders, or the thumbnails folder
// holding one of them, as the program reads them from its environment:
// nothing of the program's folders is deleted or moved, what lies beside
// them still is.
TEST(LinuxMaintenanceProgramFolders, NothingOfThemGoesWhereverTheHomesLeadBelongsToIt) {
    struct Case {
        const char* name;
        Task task;
        // Below the home folder.
        std::string dataHome;
        std::string cacheHome;
        std::vector<std::string> own;
        std::vector<std::string> removed;
    };
    const std::string broken = "Name=Lost\nExec=lost\n";
    const std::vector<Case> cases{
        {"the cache home inside the program's cache folder",
         Task::quickLook,
         ".local/share",
         ".cache/deruzev",
         {".cache/deruzev/thumbnails/normal/a.png"},
         {}},
        {"the thumbnails folder holding the program's data folder",
         Task::quickLook,
         ".cache/thumbnails",
         ".cache",
         {".cache/thumbnails/deruzev/removals/2024-01-01.json"},
         {".cache/thumbnails/normal/a.png"}},
        {"the data home inside the program's data folder",
         Task::brokenPreferences,
         ".local/share/deruzev",
         ".cache",
         {".local/share/deruzev/applications/lost.desktop", ".config/autostart/agent.desktop"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinuxMachine machine;
        for (const auto& relative : c.own) {
            writeFile(machine.home() / relative, relative.ends_with(".desktop") ? broken : relative);
        }
        for (const auto& relative : c.removed) {
            writeFile(machine.home() / relative, relative.ends_with(".desktop") ? broken : relative);
        }
        // The environment the program starts with, for as long as it reads it.
        const std::map<std::string, fs::path> variables{{"HOME", machine.home()},
                                                        {"XDG_DATA_HOME", machine.home() / c.dataHome},
                                                        {"XDG_CACHE_HOME", machine.home() / c.cacheHome},
                                                        {"XDG_CONFIG_HOME", machine.configHome()},
                                                        {"XDG_STATE_HOME", machine.home() / ".local/state"}};
        std::map<std::string, std::string> saved;
        for (const auto& [name, value] : variables) {
            saved[name] = std::getenv(name.c_str()) != nullptr ? std::getenv(name.c_str()) : "";
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        machine.fromEnvironment = MaintenanceRunner::Linux::live();
        for (const auto& [name, value] : saved) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }

        machine.run({c.task});
        for (const auto& relative : c.own) {
            EXPECT_TRUE(fs::exists(machine.home() / relative)) << relative;
        }
        for (const auto& relative : c.removed) {
            EXPECT_FALSE(fs::exists(machine.home() / relative)) << relative;
        }
        EXPECT_EQ(machine.records().size(), c.removed.size());
    }
}

TEST(LinuxMaintenanceLaunchers, WhichEntriesMoveToTheTrash) {
    LinuxMachine machine;
    const fs::path applications = machine.dataHome() / "applications";
    const fs::path autostart = machine.configHome() / "autostart";
    const std::string valid = "# made by hand\n[Desktop Entry]\nType=Application\nName=Valid\nExec=valid %U\n";
    struct Entry {
        fs::path folder;
        std::string name;
        std::string content;
        bool moves;
    };
    const std::vector<Entry> entries{
        {applications, "valid.desktop", valid, false},
        {applications, "no-group.desktop", "Name=Lost\nExec=lost\n", true},
        {applications, "other-group.desktop", "[Desktop Action new]\nName=New\n", true},
        {applications, "binary.desktop",
         std::string("\x7f"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         true},
        {applications, "latin1.desktop", "[Desktop Entry]\nName=Caf\xe9\n", true},
        {applications, "missing-tryexec.desktop", "[Desktop Entry]\nName=Gone\nTryExec=/opt/gone/bin/gone\n", true},
        {applications, "present-tryexec.desktop", "[Desktop Entry]\nName=Here\nTryExec=/usr/bin/present-program\n",
         false},
        {applications, "tryexec-in-action.desktop", valid + "[Desktop Action x]\nTryExec=/opt/gone\n", false},
        {applications, "empty.desktop", "", false},
        {applications, "notes.txt", "not an entry", false},
        {applications, ".hidden.desktop", "Name=Hidden\n", false},
        // Startup items: the startup module's, left alone here.
        {autostart, "agent.desktop", "[Desktop Entry]\r\nName=Agent\r\nTryExec=gone-agent\r\n", false},
        {autostart, "valid-autostart.desktop", valid + "Hidden=true\n", false},
    };
    for (const auto& entry : entries) {
        writeFile(entry.folder / entry.name, entry.content);
    }
    // A broken entry written just now has not settled yet.
    writeFile(applications / "fresh.desktop", "Name=Fresh\n", false);
    ::utimes((applications / "fresh.desktop").c_str(), nullptr);
    {
        timeval times[2] = {{0, 0}, {0, 0}};
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(linuxClockTime.time_since_epoch()).count();
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(now - 30);
        ::utimes((applications / "fresh.desktop").c_str(), times);
    }
    // A link to a broken outside file, a FIFO and a folder named like entries.
    writeFile(machine.root() / "outside/broken.desktop", "Name=Outside\n");
    fs::create_symlink(machine.root() / "outside/broken.desktop", applications / "link.desktop");
    ASSERT_EQ(::mkfifo((applications / "fifo.desktop").c_str(), 0600), 0);
    fs::create_directories(applications / "folder.desktop");
    // A damaged preference file is still found where such files exist.
    writeFile(machine.home() / "Library/Preferences/org.example.plist", "<?xml version=\"1.0\"?><plist><dict><key>a");

    const Snapshot outside = snapshot(machine.root() / "outside");
    const auto outcomes = machine.run({Task::brokenPreferences});

    EXPECT_EQ(outcomes.at(Task::brokenPreferences),
              Outcome::done(L("maintenance.preferences.moved",
                              "org.example, binary, latin1, missing-tryexec, no-group, other-group")));
    for (const auto& entry : entries) {
        EXPECT_EQ(fs::exists(fs::symlink_status(entry.folder / entry.name)), !entry.moves) << entry.name;
        EXPECT_EQ(fs::exists(machine.dataHome() / "Trash/files" / entry.name), entry.moves) << entry.name;
    }
    for (const auto* name : {"fresh.desktop", "link.desktop", "fifo.desktop", "folder.desktop"}) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(applications / name))) << name;
    }
    EXPECT_EQ(snapshot(machine.root() / "outside"), outside);
    EXPECT_EQ(machine.records().size(), 6u);
}

// "Remove broken launchers and settings" keeps to launchers and settings:
// an autostart entry whose program is gone is a startup item, shown as off
// by the startup module, and stays where the user put it.
TEST(LinuxMaintenanceLaunchers, NewUserAutostartEntriesStayWhateverTheyRun) {
    LinuxMachine machine;
    const fs::path autostart = machine.configHome() / "autostart";
    const std::vector<std::pair<std::string, std::string>> entries{
        {"gone-tool.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nTryExec=gone-tool\nExec=gone-tool\n"},
        {"no-program.desktop", "[Desktop Entry]\nType=Application\nName=Lost\nExec=/opt/lost/run\n"},
        {"damaged.desktop", "Name=No group\n"},
    };
    for (const auto& [name, content] : entries) {
        writeFile(autostart / name, content);
    }
    writeFile(machine.dataHome() / "applications/gone-tool.desktop",
              "[Desktop Entry]\nType=Application\nName=Gone\nTryExec=gone-tool\nExec=gone-tool\n");
    const Snapshot before = snapshot(autostart);

    const auto outcomes = machine.run({Task::brokenPreferences});

    EXPECT_EQ(outcomes.at(Task::brokenPreferences), Outcome::done(L("maintenance.preferences.moved", "gone-tool")));
    EXPECT_EQ(snapshot(autostart), before);
    // The one moved is the launcher of the applications folder.
    EXPECT_FALSE(fs::exists(machine.dataHome() / "applications/gone-tool.desktop"));
    std::ifstream info(machine.dataHome() / "Trash/info/gone-tool.desktop.trashinfo");
    std::stringstream recorded;
    recorded << info.rdbuf();
    EXPECT_NE(recorded.str().find("applications/gone-tool.desktop"), std::string::npos) << recorded.str();
    EXPECT_EQ(snapshot(machine.dataHome() / "Trash/files").size(), 1u);
}

TEST(LinuxMaintenanceLaunchers, NewUserLaunchersWhoseExecProgramIsFoundNowhereAreBroken) {
    LinuxMachine machine;
    const fs::path applications = machine.dataHome() / "applications";
    const std::string head = "[Desktop Entry]\nType=Application\nName=Thing\n";
    struct Entry {
        std::string name;
        std::string content;
        bool moves;
    };
    const std::vector<Entry> entries{
        {"exec-present.desktop", head + "Exec=present-tool %U\n", false},
        {"exec-env-present.desktop", head + "Exec=env LANG=C present-tool\n", false},
        {"exec-quoted-present.desktop", head + "Exec=\"/usr/bin/present-program\" --x\n", false},
        {"exec-gone.desktop", head + "Exec=/opt/gone/bin/gone %F\n", true},
        {"exec-gone-name.desktop", head + "Exec=gone-tool\n", true},
        {"exec-gone-env.desktop", head + "Exec=env A=1 gone-tool --flag\n", true},
        {"exec-gone-hidden.desktop", head + "Exec=gone-tool\nHidden=true\n", false},
        {"exec-gone-dbus.desktop", head + "Exec=gone-tool\nDBusActivatable=true\n", false},
        {"link-entry.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n", false},
        {"exec-relative.desktop", head + "Exec=bin/tool\n", false},
        {"exec-in-action.desktop", head + "Exec=valid\n[Desktop Action x]\nExec=/opt/gone\n", false},
    };
    for (const auto& entry : entries) {
        writeFile(applications / entry.name, entry.content);
    }
    const auto outcomes = machine.run({Task::brokenPreferences});
    EXPECT_EQ(outcomes.at(Task::brokenPreferences),
              Outcome::done(L("maintenance.preferences.moved", "exec-gone-env, exec-gone-name, exec-gone")));
    for (const auto& entry : entries) {
        EXPECT_EQ(fs::exists(applications / entry.name), !entry.moves) << entry.name;
    }

    EXPECT_EQ(BrokenLaunchers::execProgram(head + "Exec=\"/opt/my app/run\" %u\n"), "/opt/my app/run");
    EXPECT_EQ(BrokenLaunchers::execProgram(head + "Exec=env\n"), std::nullopt);
    EXPECT_EQ(BrokenLaunchers::execProgram(head), std::nullopt);
    EXPECT_EQ(BrokenLaunchers::execProgram(head + "Exec=bin/tool\n"), std::nullopt);
}

// Between the search and the move, the folder searched becomes a link to an
// outside folder holding a file of the same name, or the damaged file is
// replaced by a healthy one: nothing outside the plan is touched, and the
// healthy file stays.
TEST(LinuxMaintenanceBrokenPreferences, ReplacementsAfterTheSearchAreNeverMoved) {
    struct Place {
        const char* name;
        std::string folder; // below the home folder
        std::string file;
        std::string damaged;
        std::string healthy;
    };
    const Place places[] = {
        {"preference file", "Library/Preferences", "org.example.plist", "<?xml version=\"1.0\"?><plist><dict><key>a",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>"},
        {"launcher", ".local/share/applications", "example.desktop", "Name=Broken\n",
         "[Desktop Entry]\nName=Fine\nExec=fine\n"},
    };
    enum class Swap { folderForLink, fileForHealthy };
    for (const auto& place : places) {
        for (const auto swap : {Swap::folderForLink, Swap::fileForHealthy}) {
            SCOPED_TRACE(std::string(place.name) + (swap == Swap::folderForLink ? ", folder link" : ", healthy"));
            LinuxMachine machine;
            const fs::path folder = machine.home() / place.folder;
            writeFile(folder / place.file, place.damaged);
            writeFile(machine.root() / "outside" / place.file, place.damaged);
            writeFile(machine.root() / "outside/other.txt", "other");
            Snapshot before;
            int removals = 0;
            machine.beforeRemoval = [&](const ScanIdentity& identity) {
                ++removals;
                EXPECT_EQ(identity.path, folder / place.file);
                if (swap == Swap::folderForLink) {
                    fs::rename(folder, folder.native() + ".moved");
                    fs::create_symlink(machine.root() / "outside", folder);
                } else {
                    // Written beside it and renamed over it, as editors
                    // save: a new entry in the same place.
                    writeFile(folder / "healthy.tmp", place.healthy);
                    fs::rename(folder / "healthy.tmp", folder / place.file);
                }
                before = snapshot(machine.root(), {"data"});
            };

            const auto outcomes = machine.run({Task::brokenPreferences});

            EXPECT_EQ(removals, 1);
            EXPECT_EQ(outcomes.at(Task::brokenPreferences), Outcome::failed(L("maintenance.preferences.not_moved")));
            EXPECT_EQ(snapshot(machine.root(), {"data"}), before);
            EXPECT_TRUE(machine.records().empty());
        }
    }
}

TEST(LinuxMaintenanceTexts, EveryLanguageSaysWhatRunsHere) {
    const std::vector<std::string> facilities{"Spotlight", "Quick Look", "Launch Services", "lsregister", "atsutil"};
    const auto languages = Localization::availableLanguages();
    EXPECT_EQ(languages.size(), 12u);
    for (const auto& language : languages) {
        Localization::setPreferredLanguage(language);
        for (const auto& row : MaintenanceTable::tasks) {
            for (const auto key : {row.titleKey, row.summaryKey}) {
                const std::string text = L(key);
                EXPECT_NE(text, std::string(key)) << language;
                for (const auto& facility : facilities) {
                    EXPECT_EQ(text.find(facility), std::string::npos) << language << ": " << key;
                }
            }
        }
        for (const auto* key :
             {"maintenance.outcome.ran", "maintenance.outcome.not_running", "maintenance.quick_look.done",
              "maintenance.quick_look.empty", "maintenance.quick_look.not_removed",
              "maintenance.launch_services.nothing", "maintenance.spotlight.done"}) {
            EXPECT_NE(L(key), std::string(key)) << language;
            EXPECT_EQ(L(key).find("Spotlight"), std::string::npos) << language << ": " << key;
        }
    }
    Localization::setPreferredLanguage("en");
}

// The installed tools, for real, on a temporary home: the font cache built
// into a cache folder of the test's own, the application and file-type
// databases written into the temporary data folder.
TEST(LinuxMaintenanceRealRun, FontsAndApplicationDatabaseOnATemporaryHome) {
    LinuxMachine machine;
    machine.installed.clear();
    for (const auto* folder : {"/usr/bin/", "/usr/sbin/", "/bin/", "/sbin/"}) {
        for (const auto* name : {"fc-cache", "update-desktop-database", "update-mime-database"}) {
            const fs::path candidate = std::string(folder) + name;
            if (MaintenanceRunner::isExecutableFile(candidate)) {
                machine.installed.insert(candidate.native());
            }
        }
    }
    const bool hasFonts = std::any_of(machine.installed.begin(), machine.installed.end(),
                                      [](const std::string& path) { return path.ends_with("/fc-cache"); });
    const bool hasDesktop =
        std::any_of(machine.installed.begin(), machine.installed.end(),
                    [](const std::string& path) { return path.ends_with("/update-desktop-database"); });
    const bool hasMime = std::any_of(machine.installed.begin(), machine.installed.end(),
                                     [](const std::string& path) { return path.ends_with("/update-mime-database"); });
    if (!hasFonts && !hasDesktop) {
        GTEST_SKIP() << "neither fontconfig nor desktop-file-utils is installed";
    }

    // fontconfig reads its configuration from a file of the test's own, so
    // only a temporary font folder is scanned and only a temporary cache
    // folder is written, whoever runs the test.
    const fs::path fonts = machine.root() / "fonts";
    const fs::path fontCache = machine.root() / "font-cache";
    fs::create_directories(fonts);
    fs::create_directories(fontCache);
    writeFile(machine.root() / "fonts.conf",
              "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
              "<fontconfig><dir>" +
                  fonts.native() + "</dir><cachedir>" + fontCache.native() + "</cachedir></fontconfig>\n",
              false);
    const char* previous = std::getenv("FONTCONFIG_FILE");
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("FONTCONFIG_FILE", (machine.root() / "fonts.conf").c_str(), 1);

    const fs::path applications = machine.dataHome() / "applications";
    writeFile(applications / "example.desktop",
              "[Desktop Entry]\nType=Application\nName=Example\nExec=example %f\nMimeType=text/x-example;\n");
    writeFile(machine.dataHome() / "mime/packages/example.xml",
              "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
              "<mime-type type=\"text/x-example\"><comment>Example</comment><glob pattern=\"*.example\"/>"
              "</mime-type></mime-info>\n");

    std::map<Task, Outcome> outcomes;
    machine.runner(CommandRunner::live())
        .run(
            {Task::fontCache, Task::launchServices}, [](Task) {},
            [&](Task task, const Outcome& outcome) { outcomes.insert_or_assign(task, outcome); });
    if (saved) {
        ::setenv("FONTCONFIG_FILE", saved->c_str(), 1);
    } else {
        ::unsetenv("FONTCONFIG_FILE");
    }

    if (hasFonts) {
        EXPECT_EQ(outcomes.at(Task::fontCache), Outcome::done(ranText("fc-cache")));
        bool cacheWritten = false;
        for (const auto& entry : fs::directory_iterator(fontCache)) {
            cacheWritten = cacheWritten || entry.path().filename().native().find(".cache-") != std::string::npos;
        }
        EXPECT_TRUE(cacheWritten) << "no font cache file in " << fontCache;
    }
    if (hasDesktop) {
        EXPECT_EQ(outcomes.at(Task::launchServices).kind(), Outcome::Kind::done)
            << outcomes.at(Task::launchServices).text().value_or("");
        std::ifstream cache(applications / "mimeinfo.cache");
        std::stringstream text;
        text << cache.rdbuf();
        EXPECT_NE(text.str().find("text/x-example=example.desktop"), std::string::npos) << text.str();
    }
    if (hasMime) {
        EXPECT_TRUE(fs::exists(machine.dataHome() / "mime/mime.cache"));
        EXPECT_TRUE(fs::exists(machine.dataHome() / "mime/text/x-example.xml"));
    }
}

// A folder searched by a maintenance task that is a link leading out of its
// home (or is reached through one) yields nothing: the files it leads to are
// never moved or deleted, whatever they look like.
TEST(RemovalScopeMaintenance, LinkedFoldersAtScanTimeYieldNothing) {
    struct Case {
        const char* linked; // below the home folder: made a link to "outside"
        const char* file;   // what the task would take, in "outside"
        std::string content;
        Task task;
    };
    const Case cases[] = {
        {".local/share/applications", "broken.desktop", "Name=Broken\n", Task::brokenPreferences},
        {".config/autostart", "agent.desktop", "[Desktop Entry]\nName=Agent\nTryExec=gone-agent\n",
         Task::brokenPreferences},
        {"Library/Preferences", "org.example.plist", "<?xml version=\"1.0\"?><plist><dict><key>a",
         Task::brokenPreferences},
        {"Library", "Preferences/org.example.plist", "<?xml version=\"1.0\"?><plist><dict><key>a",
         Task::brokenPreferences},
        {".cache/thumbnails", "normal/a.png", "precious", Task::quickLook},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linked);
        LinuxMachine machine;
        writeFile(machine.root() / "outside" / c.file, c.content);
        const fs::path linked = machine.home() / c.linked;
        fs::create_directories(linked.parent_path());
        fs::create_directory_symlink(machine.root() / "outside", linked);
        const Snapshot before = snapshot(machine.root(), {"data"});

        const auto outcomes = machine.run({c.task});

        EXPECT_EQ(outcomes.at(c.task).kind(), Outcome::Kind::done);
        EXPECT_EQ(snapshot(machine.root(), {"data"}), before);
        EXPECT_TRUE(machine.records().empty());
    }
}
