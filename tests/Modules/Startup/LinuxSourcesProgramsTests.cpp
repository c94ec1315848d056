// Programs named without a folder in the entries this system reads: found on
// the session's PATH (autostart) or systemd's search path (units), with the
// merged-/usr interpreters in front; and the startup module of this system,
// which reads no launchd folder and runs no crontab that is not installed.
#include "Modules/Startup/StartupCleaner.h"
#include "Platform/CodeSigning.h"
#include "Services/StartupReaders/LinuxStartupSources.h"
#include "Services/StartupReaders/ProgramSearch.h"
#include "Services/StartupReaders/ProgramSignatureProbe.h"
#include "StartupFixtures.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace duruzivoza;
using duruzivoza::test::TemporaryFolder;

namespace {

namespace fs = std::filesystem;

struct ProgramsMachine {
    TemporaryFolder folder;
    fs::path home = folder.folder("home");
    fs::path root = folder.folder("root");

    fs::path program(const std::string& relative, fs::perms permissions = fs::perms(0755)) const {
        auto path = folder.write(relative, "#!/bin/sh\n");
        fs::permissions(path, permissions);
        return path;
    }
    LinuxStartupSources sources(const std::map<std::string, std::string>& environment = {}) const {
        auto places = LinuxStartupSources::places(home, root, environment);
        return LinuxStartupSources(
            places,
            [](const fs::path& path) {
                std::error_code error;
                return fs::exists(path, error) ? ProgramSignature::unreadable(CodeSigning::unimplementedStatus)
                                               : ProgramSignature::missing();
            },
            [](const std::vector<std::string>&) { return std::map<std::string, std::string>{}; });
    }
};

} // namespace

TEST(LinuxSourcesPrograms, ABareNameIsLookedForOnTheSearchPathWithMergedUsrInterpreters) {
    ProgramsMachine machine;
    const auto updater = machine.program("root/usr/bin/xdg-user-dirs-update");
    const auto bash = machine.program("root/usr/bin/bash");
    const auto env = machine.program("root/usr/bin/env");
    const auto tool = machine.program("root/usr/bin/tool");
    const auto local = machine.program("root/usr/local/bin/tool");
    const auto mine = machine.program("home/.local/bin/mine");
    machine.program("root/usr/bin/data", fs::perms(0644));
    machine.folder.folder("root/usr/bin/folder");
    const auto script = machine.program("home/jobs/sync.sh").native();

    const ProgramSearch search(
        ProgramSearch::sessionFolders(
            {{"PATH", (machine.home / ".local/bin").native() + ":/usr/local/bin:relative:/usr/bin:/usr/bin"}},
            machine.home, machine.root),
        machine.root);
    EXPECT_EQ(search.folders(), (std::vector<fs::path>{machine.home / ".local/bin", machine.root / "usr/local/bin",
                                                       machine.root / "usr/bin"}));
    using Command = std::vector<std::string>;
    struct Case {
        const char* name;
        Command command;
        std::optional<std::string> subject;
    };
    const Case cases[] = {
        {"found", {"xdg-user-dirs-update"}, updater.native()},
        {"the first folder of PATH wins", {"tool", "--now"}, local.native()},
        {"a folder of the home on PATH", {"mine"}, mine.native()},
        {"not found: the name as written", {"gone-program"}, "gone-program"},
        {"not executable", {"data"}, "data"},
        {"a folder is no program", {"folder"}, "folder"},
        {"bash in front judges the script", {"bash", script}, script},
        {"a merged-/usr interpreter in front", {"/usr/bin/bash", script}, script},
        {"/usr/bin/sh in front", {"/usr/bin/sh", "-c", script}, script},
        {"env, a setting, then a bare program", {"env", "LANG=C", "tool"}, local.native()},
        {"an interpreter alone", {"bash", "-c", "echo hi"}, bash.native()},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(search.subject(each.command), each.subject) << each.name;
    }
    EXPECT_EQ(search.installed(env), "/usr/bin/env");
    EXPECT_EQ(search.installed("/usr/bin/env"), "/usr/bin/env");

    // No PATH: the default one; systemd's fixed folders.
    EXPECT_EQ(ProgramSearch::sessionFolders({}, machine.home, machine.root),
              (std::vector<fs::path>{machine.root / "usr/local/bin", machine.root / "usr/bin", machine.root / "bin"}));
    EXPECT_EQ(ProgramSearch::systemdFolders(machine.root).size(), 6u);
    EXPECT_EQ(ProgramSearch::systemdFolders(machine.root).front(), machine.root / "usr/local/sbin");
}

TEST(LinuxSourcesPrograms, AutostartExecAndTryExecAndUnitsFindTheirBareProgram) {
    ProgramsMachine machine;
    const auto updater = machine.program("root/usr/bin/xdg-user-dirs-update");
    const auto daemon = machine.program("root/usr/sbin/mirrord");
    auto write = [&](const std::string& relative, const std::string& text) { machine.folder.write(relative, text); };
    // The packaged entry as Debian ships it.
    write("root/etc/xdg/autostart/xdg-user-dirs.desktop",
          test::desktopEntry("xdg-user-dirs-update", "TryExec=xdg-user-dirs-update\nNoDisplay=true\n"));
    write("home/.config/autostart/gone.desktop", test::desktopEntry("gone-program"));
    write("home/.config/autostart/try-gone.desktop",
          test::desktopEntry("xdg-user-dirs-update", "TryExec=gone-helper\n"));
    write("home/.config/autostart/try-absolute.desktop",
          test::desktopEntry("xdg-user-dirs-update", "TryExec=" + (machine.root / "opt/none/run").native() + "\n"));
    write("home/.config/systemd/user/mirror.service", "[Service]\nExecStart=mirrord --watch\n");
    write("home/.config/systemd/user/lost.service", "[Service]\nExecStart=lostd\n");

    const auto result = machine.sources({{"PATH", "/usr/bin:/bin"}}).scan();
    struct Expected {
        const char* label;
        std::optional<std::string> signedPath;
        bool missing;
    };
    const Expected expected[] = {
        {"xdg-user-dirs.desktop", updater.native(), false},
        {"gone.desktop", "gone-program", true},
        {"try-gone.desktop", "gone-helper", true},
        {"try-absolute.desktop", (machine.root / "opt/none/run").native(), true},
        // systemd looks in sbin too, whatever the session's PATH.
        {"mirror.service", daemon.native(), false},
        {"lost.service", "lostd", true},
    };
    for (const auto& each : expected) {
        const auto* item = test::itemLabelled(result.items, each.label);
        ASSERT_NE(item, nullptr) << each.label;
        EXPECT_EQ(item->signedPath, each.signedPath) << each.label;
        EXPECT_EQ(item->signature.kind() == ProgramSignature::Kind::missing, each.missing) << each.label;
        EXPECT_EQ(item->isLeftover(), each.missing) << each.label;
        if (!each.missing) {
            EXPECT_EQ(StartupCleaner::group(*item), StartupGroup::session) << each.label;
            EXPECT_EQ(label(item->signature), L("startup.signature.unavailable")) << each.label;
        }
    }
    // The command shown stays as the entry wrote it.
    EXPECT_EQ(test::itemLabelled(result.items, "xdg-user-dirs.desktop")->job.command,
              std::vector<std::string>{"xdg-user-dirs-update"});
}

TEST(LinuxSourcesPrograms, TheModuleOfThisSystemReadsNoLaunchdFolderAndRunsNoMissingCrontab) {
    ProgramsMachine machine;
    // launchd's places, were they there, are not read.
    machine.folder.write("home/Library/LaunchAgents/com.example.agent.plist",
                         test::plistDict("<key>Label</key><string>com.example.agent</string>"
                                         "<key>Program</key><string>/bin/true</string>"));
    machine.folder.write("root/var/db/com.apple.xpc.launchd/disabled.501.plist", "not a list");
    machine.program("root/usr/bin/xdg-user-dirs-update");
    machine.folder.write("root/etc/xdg/autostart/xdg-user-dirs.desktop", test::desktopEntry("xdg-user-dirs-update"));
    machine.folder.write("root/etc/crontab", "0 * * * * root run-parts /etc/cron.hourly\n");

    auto runner = std::make_shared<test::RecordingRunner>();
    runner->answer = test::exited(1, "", "no crontab for user\n");
    auto scan = [&] {
        StartupCleaner cleaner(machine.home, machine.root, 501,
                               LinuxStartupSources(LinuxStartupSources::places(machine.home, machine.root, {}),
                                                   ProgramSignatureProbe::reader(machine.home, CodeSigning::live())),
                               runner);
        return cleaner.scan(std::stop_token{}, {});
    };
    auto ids = [](const ScanResult& result) {
        std::vector<std::string> found;
        for (const auto& item : result.items) {
            found.push_back(item.id);
        }
        return found;
    };

    // No crontab program: nothing run, no failure, a note.
    auto without = scan();
    EXPECT_TRUE(runner->runs.empty());
    EXPECT_TRUE(without.failures.empty());
    const auto found = ids(without);
    EXPECT_NE(std::find(found.begin(), found.end(), "startup.note.no-crontab"), found.end());
    for (const auto& item : without.items) {
        EXPECT_NE(item.title, "com.example.agent");
        EXPECT_FALSE(item.id.starts_with("startup.switched-off.")) << item.id;
    }
    const auto row = std::find_if(without.items.begin(), without.items.end(),
                                  [](const CleanupItem& item) { return item.title == "xdg-user-dirs.desktop"; });
    ASSERT_NE(row, without.items.end());
    EXPECT_EQ(row->groupID, StartupGroup::session);
    EXPECT_EQ(std::count_if(without.items.begin(), without.items.end(),
                            [](const CleanupItem& item) { return item.groupID == StartupGroup::scheduled; }),
              1);

    // With crontab installed it is run, and a user without a crontab has no note.
    machine.program("root/usr/bin/crontab");
    auto with = scan();
    ASSERT_EQ(runner->runs.size(), 1u);
    EXPECT_EQ(runner->runs[0].executable, "/usr/bin/crontab");
    EXPECT_EQ(runner->runs[0].arguments, std::vector<std::string>{"-l"});
    const auto withIDs = ids(with);
    EXPECT_EQ(std::find(withIDs.begin(), withIDs.end(), "startup.note.no-crontab"), withIDs.end());
    EXPECT_TRUE(with.failures.empty());
}

// $PATH and $XDG_CONFIG_DIRS as the startup module reads them: each folder in its normal form first, so a ".."
// never carries the search out of the system root ("/usr/../../outside/bin"
// below the root once named the folder beside it).
TEST(LinuxSourcesPrograms, ShippedPathSearchListsWithDotDotNeverLeaveTheSystemRoot) {
    ProgramsMachine machine;
    const auto outside = machine.program("outside/bin/tool");
    machine.folder.write("outside/xdg/autostart/planted.desktop", test::desktopEntry("tool"));
    const auto inside = machine.program("root/usr/bin/tool");
    machine.folder.write("root/etc/xdg/autostart/packaged.desktop", test::desktopEntry("tool"));
    const std::map<std::string, std::string> environment{
        {"PATH", "/usr/../../outside/bin:/../outside/bin:/usr/lib/../bin"},
        {"XDG_CONFIG_DIRS", "/etc/xdg/../../../outside/xdg:/etc/./xdg/"},
    };

    const auto programs = ProgramSearch::sessionFolders(environment, machine.home, machine.root);
    EXPECT_EQ(programs, std::vector<fs::path>{machine.root / "usr/bin"});
    EXPECT_EQ(ProgramSearch(programs, machine.root).find("tool"), inside);
    const auto places = LinuxStartupSources::places(machine.home, machine.root, environment);
    EXPECT_EQ(places.configDirs, std::vector<fs::path>{machine.root / "etc/xdg"});

    // The scan sees the packaged entry only, and finds its program below the root.
    const auto result = machine.sources(environment).scan();
    EXPECT_EQ(test::itemLabelled(result.items, "planted.desktop"), nullptr);
    const auto* packaged = test::itemLabelled(result.items, "packaged.desktop");
    ASSERT_NE(packaged, nullptr);
    EXPECT_EQ(packaged->signedPath, inside.native());
    for (const auto& item : result.items) {
        EXPECT_FALSE(item.job.url.native().starts_with((machine.folder / "outside").native())) << item.job.url;
        EXPECT_NE(item.signedPath, outside.native());
    }
}
