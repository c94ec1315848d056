// The uninstaller as the program makes it, over a generated home folder and
// system root: leftovers of applications removed before the program first
// ran, found by their identifiers and by the package manager's log.
#include "DeruzevApp/Support/MachineStandIns.h"
#include "Store/Modules/ModuleDescriptions.h"
#include "Store/Preferences.h"
#include "Store/UserDefaults.h"
#include "Support/Localization.h"
#include "TestSupport/FakeCommandRunner.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace deruzev;

namespace {

namespace fs = std::filesystem;

struct Machine {
    duruzivoza::test::TemporaryFolder folder;
    fs::path home = folder.folder("home");
    fs::path root = folder.folder("root");

    Machine() {
        folder.write("root/var/lib/dpkg/status",
                     "Package: stillhere\nStatus: install ok installed\nPriority: optional\nVersion: 1.0\n\n");
        folder.write("root/usr/share/applications/stillhere.desktop",
                     "[Desktop Entry]\nType=Application\nName=Still Here\nExec=stillhere\n");
        folder.write("root/var/lib/dpkg/info/stillhere.list", "/usr/share/applications/stillhere.desktop\n");
        std::filesystem::permissions(folder.write("root/usr/bin/git", "#!/bin/sh\n"), fs::perms(0755));
    }

    duruzivoza::ScanResult scan() const {
        ModuleSettings settings;
        settings.home = [home = home] { return home; };
        settings.systemRoot = root;
        settings.environment = [home = home] {
            return std::map<std::string, std::string>{{"HOME", home.native()}, {"PATH", "/usr/bin:/bin"}};
        };
        settings.runner = std::make_shared<duruzivoza::test::FakeCommandRunner>();
        test::giveNoSessionBus(settings);
        test::giveMachineStandIns(settings);
        duruzivoza::test::TemporaryFolder preferencesFolder;
        UserDefaults defaults(preferencesFolder.folder("settings"));
        Preferences preferences(defaults);
        return ModuleDescriptions::uninstaller().make(settings, preferences)->scan(std::stop_token{});
    }
};

std::set<fs::path> leftoverPaths(const duruzivoza::ScanResult& result) {
    std::set<fs::path> paths;
    for (const auto& item : result.items) {
        if (item.id.starts_with("uninstall.leftover.") && item.path) {
            paths.insert(*item.path);
        }
    }
    return paths;
}

const duruzivoza::CleanupItem* findID(const duruzivoza::ScanResult& result, const std::string& id) {
    for (const auto& item : result.items) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

} // namespace

TEST(UninstallerModule, NewUserFindsLeftoversOfApplicationsRemovedBeforeTheProgramFirstRan) {
    Machine machine;
    auto& folder = machine.folder;
    folder.write("root/var/log/dpkg.log", "2024-05-11 08:00:00 startup packages remove\n"
                                          "2024-05-11 08:00:01 remove oldeditor:amd64 1.2-1 <none>\n"
                                          "2024-05-11 08:00:02 remove git:amd64 1:2.39.2-1 <none>\n"
                                          "2024-05-11 08:00:03 remove stillhere:amd64 0.9 <none>\n"
                                          "2024-05-11 08:00:04 purge linkedtool:amd64 1 <none>\n"
                                          "2024-05-11 08:00:05 remove deruzev:amd64 1 <none>\n"
                                          "2024-05-11 08:00:05 remove gizmo:amd64 1 <none>\n"
                                          "2024-05-11 08:00:06 remove broken line\n"
                                          "garbage\n");
    folder.write("root/var/log/dpkg.log.1", "2024-04-01 09:00:00 purge oldviewer:amd64 3.1 <none>\n");
    // Removed, and nothing installed answers for them.
    folder.write("home/.config/oldeditor/settings.ini", "theme=dark\n");
    folder.write("home/.cache/oldeditor/index", std::string(2048, 'i'));
    folder.write("home/.local/share/oldeditor/notes.db", std::string(4096, 'n'));
    folder.write("home/.local/state/OldViewer/recent", "a\n");
    // Named as an application identifier no installed application claims.
    folder.write("home/.local/share/org.gone.Editor/data", "d");
    folder.write("home/.var/app/org.gone.Flat/config/x", "x");
    // Not leftovers: git runs from PATH, stillhere is installed again, the
    // program's own folder, a link out of the home, a name no log names.
    folder.write("home/.config/git/config", "[user]\n");
    folder.write("home/.config/stillhere/prefs", "p");
    folder.write("home/.config/deruzev/settings.json", "{}");
    folder.write("outside/linkedtool/keep", "keep");
    fs::create_directory_symlink(folder / "outside/linkedtool", machine.home / ".config/linkedtool");
    folder.write("home/.config/neverinstalled/x", "x");
    // The package is gone, but an application installed otherwise goes by
    // its name.
    folder.write("home/.local/share/applications/gizmo.desktop",
                 "[Desktop Entry]\nType=Application\nName=Gizmo\nExec=gizmo-app\n");
    std::filesystem::permissions(folder.write("root/usr/bin/gizmo-app", "#!/bin/sh\n"), fs::perms(0755));
    folder.write("home/.config/Gizmo/settings", "s");

    const auto result = machine.scan();
    const auto& home = machine.home;
    EXPECT_EQ(leftoverPaths(result), (std::set<fs::path>{
                                         home / ".cache/oldeditor",
                                         home / ".config/oldeditor",
                                         home / ".local/share/oldeditor",
                                         home / ".local/share/org.gone.Editor",
                                         home / ".local/state/OldViewer",
                                         home / ".var/app/org.gone.Flat",
                                     }));
    for (const auto& item : result.items) {
        if (item.path && *item.path == home / ".config/oldeditor") {
            EXPECT_EQ(item.warning, duruzivoza::L("uninstall.leftover.warning", std::string("oldeditor")));
            EXPECT_EQ(item.risk, duruzivoza::RiskTier::off);
        }
    }
    EXPECT_EQ(findID(result, "uninstall.note.package-log"), nullptr);
    EXPECT_EQ(findID(result, "uninstall.note.swept"), nullptr);
}

TEST(UninstallerModule, NewUserWithAnUnreadablePackageLogGetsANoteAndTheRestOfTheSweep) {
    Machine machine;
    auto& folder = machine.folder;
    folder.write("root/var/log/dpkg.log", "2024-05-11 08:00:01 remove oldeditor:amd64 1.2-1 <none>\n");
    // A rotation that is no file.
    folder.folder("root/var/log/dpkg.log.2.gz");
    folder.write("home/.config/oldeditor/settings.ini", "theme=dark\n");

    const auto result = machine.scan();
    EXPECT_EQ(leftoverPaths(result), (std::set<fs::path>{machine.home / ".config/oldeditor"}));
    const auto* note = findID(result, "uninstall.note.package-log");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->risk, duruzivoza::RiskTier::info);
    EXPECT_EQ(note->title, duruzivoza::L("uninstall.note.package_log.title"));
    ASSERT_TRUE(note->warning);
    EXPECT_NE(note->warning->find("dpkg.log.2.gz"), std::string::npos) << *note->warning;
}

TEST(UninstallerModule, NewUserWithoutAPackageDatabaseGetsNoPackageLeftovers) {
    // Nobody can tell whether a logged package is installed again.
    Machine machine;
    auto& folder = machine.folder;
    fs::remove(folder / "root/var/lib/dpkg/status");
    folder.write("root/var/log/dpkg.log", "2024-05-11 08:00:01 remove oldeditor:amd64 1.2-1 <none>\n");
    folder.write("home/.config/oldeditor/settings.ini", "theme=dark\n");
    EXPECT_TRUE(leftoverPaths(machine.scan()).empty());
}
