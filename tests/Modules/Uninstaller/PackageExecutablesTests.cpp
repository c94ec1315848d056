// Which package's own file a real child of the test runs, over a generated
// root with dpkg's file lists: the program a launcher script starts, by the
// file itself rather than its name.
#include "Live/Live.h"
#include "Modules/Uninstaller/LinuxApplicationFixture.h"
#include "Services/LinuxApplications/PackageExecutables.h"
#include "TestSupport/ProgramChild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

using namespace duruzivoza;
using namespace duruzivoza::test;
namespace fs = std::filesystem;

namespace {

// A browser's package with its launcher script, its program and helper, and
// an interpreter it happens to own; its dependency's helper; a tool listed
// under the merged /usr's other spelling; programs of the same name that no
// package lists.
struct PackagedMachine : LinuxApplicationTree {
    fs::path browser = copyOfSleep(path("/usr/lib/chromium/chromium"));
    fs::path crashHandler = copyOfSleep(path("/usr/lib/chromium/chrome_crashpad_handler"));
    fs::path interpreter = copyOfSleep(path("/usr/bin/python3.11"));
    fs::path launcher = launcherScript(path("/usr/bin/chromium"), browser);
    fs::path commonHelper = copyOfSleep(path("/usr/lib/chromium/common-helper"));
    fs::path mergedTool = copyOfSleep(path("/usr/bin/mtool"));
    fs::path stranger = copyOfSleep(path("/opt/chromium/chromium"));
    fs::path linkedAway = copyOfSleep(path("/opt/elsewhere/helper"));

    PackagedMachine() {
        fs::create_directory_symlink("usr/bin", root() / "bin");
        fs::create_symlink(linkedAway, path("/usr/lib/chromium/chromium-link"));
        package("chromium", "120",
                {"/usr", "/usr/bin", "/usr/bin/chromium", "/usr/lib/chromium", "/usr/lib/chromium/chromium",
                 "/usr/lib/chromium/chrome_crashpad_handler", "/usr/lib/chromium/chromium-link",
                 "/usr/bin/python3.11"});
        package("chromium-common", "120", {"/usr/lib/chromium/common-helper"});
        package("mergedtool", "1", {"/bin", "/bin/mtool"});
    }

    // Lists the package again the way dpkg does: a new list renamed over the old.
    void relist(const std::string& name, const std::vector<std::string>& files) const {
        const auto list = root() / "var/lib/dpkg/info" / (name + ".list");
        std::ofstream(list.string() + "-new") << "/.\n";
        for (const auto& file : files) {
            std::ofstream(list.string() + "-new", std::ios::app) << file << "\n";
        }
        fs::rename(list.string() + "-new", list);
    }
};

// The children as the live process table reads them, once each runs the
// program it was started with (a launcher's child by its parent).
std::vector<RunningProcess> tableOf(const std::map<pid_t, fs::path>& running) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
        auto table = Live::processList().snapshot();
        std::erase_if(table, [&](const RunningProcess& process) {
            return !running.contains(process.pid) && !running.contains(process.parentPID);
        });
        bool all = true;
        for (const auto& child : running) {
            all = all && std::any_of(table.begin(), table.end(), [&](const RunningProcess& process) {
                      return (process.pid == child.first || process.parentPID == child.first) &&
                             process.path == child.second.string();
                  });
        }
        if (all || std::chrono::steady_clock::now() > deadline) {
            return table;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The package each process of the table runs a file of, by executable path.
std::map<std::string, std::string> ownersByPath(const PackageExecutables& files,
                                                const std::vector<RunningProcess>& table,
                                                const std::vector<std::string>& packages) {
    const auto owners = files.owners(table, packages);
    std::map<std::string, std::string> found;
    for (std::size_t index = 0; index < table.size(); ++index) {
        found[table[index].path] = owners[index] ? packages[*owners[index]] : "-";
    }
    return found;
}

} // namespace

TEST(PackageExecutables, RealDesktopAChildRunsItsPackagesOwnFileNotItsLauncherInterpreterOrNamesake) {
    PackagedMachine machine;
    ProgramChild launched(machine.launcher, {});
    ProgramChild helper(machine.crashHandler, {"300"});
    ProgramChild interpreter(machine.interpreter, {"300"});
    ProgramChild common(machine.commonHelper, {"300"});
    ProgramChild merged(machine.mergedTool, {"300"});
    ProgramChild namesake(machine.stranger, {"300"});
    ProgramChild linked(machine.path("/usr/lib/chromium/chromium-link"), {"300"});
    const auto table = tableOf({{launched.pid(), machine.browser},
                                {helper.pid(), machine.crashHandler},
                                {interpreter.pid(), machine.interpreter},
                                {common.pid(), machine.commonHelper},
                                {merged.pid(), machine.mergedTool},
                                {namesake.pid(), machine.stranger},
                                {linked.pid(), machine.linkedAway}});
    const PackageExecutables files(machine.root(), "/proc");
    auto found = ownersByPath(files, table, {"chromium", "mergedtool"});
    std::string shell;
    for (const auto& process : table) {
        if (process.pid == launched.pid()) {
            shell = process.path;
        }
    }
    ASSERT_FALSE(shell.empty());
    const std::map<std::string, std::string> expected{
        {shell, "-"}, // the launcher's shell is no file of the package
        {machine.browser.string(), "chromium"},
        {machine.crashHandler.string(), "chromium"},
        {machine.interpreter.string(), "-"},  // an interpreter it owns runs anyone's programs
        {machine.commonHelper.string(), "-"}, // its dependency's file
        {machine.mergedTool.string(), "mergedtool"},
        {machine.stranger.string(), "-"},
        {machine.linkedAway.string(), "-"}, // the package lists the link, not the file it leads to
    };
    EXPECT_EQ(found, expected);

    // Another user's process is never a package's.
    auto others = table;
    for (auto& process : others) {
        process.ownedByAnotherUser = true;
    }
    for (const auto& owner : files.owners(others, {"chromium", "mergedtool"})) {
        EXPECT_FALSE(owner);
    }
}

TEST(PackageExecutables, RealDesktopAnUpgradedProgramStillCountsAndAFileTheListNoLongerNamesDoesNot) {
    PackagedMachine machine;
    ProgramChild browser(machine.browser, {"300"});
    ProgramChild helper(machine.crashHandler, {"300"});
    const auto before = tableOf({{browser.pid(), machine.browser}, {helper.pid(), machine.crashHandler}});
    const PackageExecutables files(machine.root(), "/proc");
    ASSERT_EQ(ownersByPath(files, before, {"chromium"}),
              (std::map<std::string, std::string>{{machine.browser.string(), "chromium"},
                                                  {machine.crashHandler.string(), "chromium"}}));

    // An upgrade puts new files in place: the running browser's file has no
    // name left, and it is still the package's program. The helper's file
    // still exists under another name: the listed path now names another
    // file, not the one it runs.
    fs::create_directories(machine.path("/opt/kept"));
    fs::create_hard_link(machine.crashHandler, machine.path("/opt/kept/handler"));
    for (const auto& file : {machine.browser, machine.crashHandler}) {
        const auto fresh = copyOfSleep(file.string() + ".dpkg-new");
        fs::rename(fresh, file);
    }
    const auto after = tableOf({{browser.pid(), machine.browser}, {helper.pid(), machine.crashHandler}});
    EXPECT_EQ(ownersByPath(files, after, {"chromium"}),
              (std::map<std::string, std::string>{{machine.browser.string(), "chromium"},
                                                  {machine.crashHandler.string(), "-"}}));

    // A package that lists a program only later: the lists are read again
    // once dpkg changed them.
    const auto late = copyOfSleep(machine.path("/usr/lib/chromium/late-helper"));
    ProgramChild lateChild(late, {"300"});
    const auto withLate = tableOf({{lateChild.pid(), late}});
    EXPECT_EQ(ownersByPath(files, withLate, {"chromium"}).at(late.string()), "-");
    machine.relist("chromium", {"/usr/lib/chromium/chromium", "/usr/lib/chromium/late-helper"});
    EXPECT_EQ(ownersByPath(files, withLate, {"chromium"}).at(late.string()), "chromium");
}

TEST(PackageExecutables, RealDesktopTheCheckBeforeRemovalFailsClosed) {
    PackagedMachine machine;
    const PackageExecutables files(machine.root(), "/proc");
    ProgramChild browser(machine.launcher, {});
    const auto table = tableOf({{browser.pid(), machine.browser}});
    EXPECT_EQ(files.status("chromium", table), RunningStatus::running("chromium"));

    // Nothing of it runs; a process whose executable cannot be read might be
    // it when it carries one of its programs' names (cut to 15 bytes).
    auto hidden = [](std::string name, bool anotherUser = false) {
        RunningProcess process(4'000'000, std::move(name), "", {}, 0, true, false, 1);
        process.executableUnreadable = true;
        process.ownedByAnotherUser = anotherUser;
        return process;
    };
    struct Case {
        const char* what;
        std::string package;
        std::vector<RunningProcess> table;
        RunningStatus expected;
    };
    const std::vector<Case> cases{
        {"nothing runs", "chromium", {}, RunningStatus::notRunning()},
        {"the session's key agent", "chromium", {hidden("ssh-agent")}, RunningStatus::notRunning()},
        {"a hidden process of its program's name", "chromium", {hidden("chromium")}, RunningStatus::unknown()},
        {"a hidden helper, its name cut", "chromium", {hidden("chrome_crashpad")}, RunningStatus::unknown()},
        {"a hidden interpreter it owns", "chromium", {hidden("python3.11")}, RunningStatus::notRunning()},
        {"another user's hidden process", "chromium", {hidden("chromium", true)}, RunningStatus::notRunning()},
        {"a package without a list", "gone", {}, RunningStatus::unknown()},
        {"a name that is no package's", "../../../etc/passwd", {}, RunningStatus::unknown()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(files.status(c.package, c.table), c.expected);
    }
    EXPECT_EQ(PackageExecutables().status("chromium", {}), RunningStatus::unknown()) << "reading nothing tells nothing";
}

TEST(PackageExecutables, InterpretersAreKnownWhateverVersionTheirNameCarries) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"python3", true},
        {"python3.11", true},
        {"perl5.36.0", true},
        {"lua5.4", true},
        {"nodejs", true},
        {"java", true},
        {"sh", true},
        {"wine64", true},
        {"gjs-console", true},
        {"chromium", false},
        {"firefox-esr", false},
        {"vim.gtk3", false},
        {"chrome_crashpad_handler", false},
        {"python3-tool", false},
    };
    for (const auto& [name, interpreter] : cases) {
        EXPECT_EQ(PackageExecutables::isInterpreter(name), interpreter) << name;
    }
}
