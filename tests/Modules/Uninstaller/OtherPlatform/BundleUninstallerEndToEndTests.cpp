// The uninstaller through the whole removal road: a scan over a generated
// home, the rows the store preselects, the real planner and runner moving them
// to a test Trash, and the removal log.
#include "Live/Live.h"
#include "Measurement/VolumeProbe.h"
#include "Modules/Uninstaller/OtherPlatform/BundleUninstallerFixture.h"
#include "Platform/ProcessProbe.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalPlanner.h"
#include "Removal/RemovalRunner.h"
#include "Services/Processes/RunningPrograms.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>
#include <unordered_set>

using namespace duruzivoza;
using namespace duruzivoza::test;
namespace fs = std::filesystem;

extern char** environ;

namespace {

// What lies under a folder: each entry's kind and, for files, contents.
std::map<std::string, std::string> snapshot(const fs::path& root, const std::vector<fs::path>& leftOut) {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const auto& path = it->path();
        if (std::find(leftOut.begin(), leftOut.end(), path) != leftOut.end()) {
            it.disable_recursion_pending();
            continue;
        }
        const auto relative = fs::relative(path, root).string();
        if (it->is_symlink()) {
            tree[relative] = "link:" + fs::read_symlink(path).string();
        } else if (it->is_directory()) {
            tree[relative] = "folder";
        } else {
            tree[relative] = "file:" + std::to_string(it->file_size());
        }
    }
    return tree;
}

class ScopedDataHome {
public:
    explicit ScopedDataHome(const fs::path& path) {
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            old_ = old;
        }
        ::setenv("XDG_DATA_HOME", path.c_str(), 1);
    }
    ~ScopedDataHome() {
        if (old_) {
            ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;

private:
    std::optional<std::string> old_;
};

} // namespace

TEST(UninstallerEndToEnd, ExactlyTheBundleAndItsCertainResidueGoToTheTrash) {
    UninstallerMachine m;
    ScopedDataHome data(m.folder / "data");
    const auto app = m.install("Maker App", "com.maker.app");
    m.folder.write("root/Applications/Maker App.app/Contents/MacOS/Maker App", "binary");
    const auto installedOther = m.install("Other", "org.other.app");
    m.folder.write("home/Library/Application Support/com.maker.app/state.db", "state");
    m.folder.write("home/Library/Preferences/com.maker.app.plist", "<plist/>");
    m.folder.write("home/Library/Application Support/Maker App/name-only.txt", "maybe");
    m.folder.write("home/Library/Application Support/Maker/App/inside.txt", "maybe");
    m.folder.write("home/Library/Application Support/Maker/Other/shared.txt", "not ours");
    m.folder.write("home/.maker-app/config", "maybe");
    m.folder.write("home/Library/Application Support/org.other.app/own.txt", "installed");
    m.folder.write("home/Library/Application Support/com.gone.tool/left.txt", "leftover");
    m.folder.write("home/Documents/letter.txt", "personal");

    // What runs from a folder, by the live process table. A process whose
    // executable cannot be read at all (a sandbox's own init) would keep the
    // bundle blocked, as it should; this test is about what goes where.
    const auto runningFromFolder = [](const fs::path& folder) {
        const auto found = RunningPrograms(ProcessList("/proc", ProcessProbe::live())).processes(folder);
        if (!found) {
            return RunningStatus::unknown();
        }
        return found->empty() ? RunningStatus::notRunning() : RunningStatus::running(found->front().name);
    };
    m.useLiveProcesses = false;
    m.running = runningFromFolder(app);
    const auto result = m.cleaner({app}).scan({});
    std::unordered_set<std::string> preselected;
    for (const auto& item : result.items) {
        if (item.risk == RiskTier::on) {
            preselected.insert(item.id);
        }
    }
    const std::unordered_set<std::string> expected{
        "uninstall.bundle." + slugOf(app),
        "uninstall.residue." + slugOf(m.support / "com.maker.app"),
        "uninstall.residue." + slugOf(m.home / "Library/Preferences/com.maker.app.plist"),
    };
    ASSERT_EQ(preselected, expected);
    ASSERT_NE(findRow(result, "uninstall.leftover." + slugOf(m.support / "com.gone.tool")), nullptr);
    ASSERT_NE(findRow(result, "uninstall.shared." + slugOf(m.support / "Maker")), nullptr);

    const auto removed =
        std::vector<fs::path>{app, m.support / "com.maker.app", m.home / "Library/Preferences/com.maker.app.plist"};
    auto leftOut = removed;
    leftOut.push_back(m.folder / "data");
    leftOut.push_back(m.folder / "log");
    const auto before = snapshot(m.folder.path(), leftOut);

    const auto now = std::chrono::system_clock::now();
    const auto plan = RemovalPlanner::plan(result.items, preselected, m.home, RemovalPreference::trash, now);
    auto log = std::make_shared<RemovalLog>(m.folder / "log", DayFormatter::shared(), systemClock());
    auto parts = Live::removalRunnerParts();
    parts.programsUnder = runningFromFolder;
    RemovalRunner runner(
        log, [now] { return now; }, VolumeProbe::over(VolumeSource::live()), nullptr, Live::trashRoute(), parts);
    const auto run = runner.run(plan);
    EXPECT_EQ(run.removedCount(), 3);
    for (const auto& item : run.items) {
        for (const auto& attempt : item.attempts) {
            EXPECT_EQ(attempt.outcome.kind(), RemovalOutcome::Kind::removed)
                << item.itemID << ": " << attempt.outcome.reason();
        }
    }
    EXPECT_EQ(run.failedCount(), 0);

    for (const auto& path : removed) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
    }
    EXPECT_EQ(snapshot(m.folder.path(), leftOut), before);
    EXPECT_TRUE(fs::exists(installedOther));

    std::set<std::string> logged;
    for (const auto& day : log->history(RemovalLog::allDays)) {
        for (const auto& record : day.records) {
            logged.insert(record.path);
            EXPECT_EQ(record.method, RemovalRecord::trashMethod) << record.path;
            ASSERT_TRUE(record.trashedURL) << record.path;
            EXPECT_TRUE(fs::exists(*record.trashedURL)) << record.path;
            EXPECT_TRUE(InstalledApplications::isInside(InstalledApplications::locationKey(*record.trashedURL),
                                                        InstalledApplications::locationKey(m.folder / "data")));
        }
    }
    std::set<std::string> expectedPaths;
    for (const auto& path : removed) {
        expectedPaths.insert(path.string());
    }
    EXPECT_EQ(logged, expectedPaths);
}

// A program started from inside the bundle blocks it: the precondition is
// false when the row is built.
TEST(BundleUninstallerCleanerLive, AChildRunningFromTheBundleLeavesThePreconditionUnsatisfied) {
    UninstallerMachine m;
    m.useLiveProcesses = true;
    const auto app = m.install("Sleeper", "com.maker.sleeper");
    const auto program = app / "Contents/MacOS/Sleeper";
    fs::create_directories(program.parent_path());
    fs::copy_file(fs::canonical("/usr/bin/sleep"), program);
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

    const auto bundleRow = [&] {
        const auto result = m.cleaner({app}).scan({});
        return rowWith(result, "uninstall.bundle." + slugOf(app));
    };

    pid_t child = 0;
    std::string programText = program.string();
    std::string seconds = "60";
    char* arguments[] = {programText.data(), seconds.data(), nullptr};
    ASSERT_EQ(::posix_spawn(&child, programText.c_str(), nullptr, nullptr, arguments, environ), 0);
    // Wait until the process table shows the child running from the bundle.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (RunningPrograms(ProcessList("/proc", ProcessProbe::live())).status(app).kind() !=
               RunningStatus::Kind::running &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    const auto seen = RunningPrograms(ProcessList("/proc", ProcessProbe::live())).status(app);
    const auto row = bundleRow();
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    EXPECT_EQ(seen, RunningStatus::running("Sleeper"));
    ASSERT_EQ(row.preconditions.size(), 1u);
    EXPECT_FALSE(row.preconditions[0].isSatisfied);
    EXPECT_EQ(row.preconditions[0].statement, L("uninstall.bundle.precondition", "Sleeper"));
}
