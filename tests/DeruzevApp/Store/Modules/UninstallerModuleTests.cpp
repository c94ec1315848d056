// The uninstaller as the program makes it, over a generated home folder and
// system root: leftovers of applications removed before the program first
// ran, found by their identifiers and by the package manager's log; and what
// a chosen application is offered, only by what it is.
#include "DeruzevApp/Support/MachineStandIns.h"
#include "Modules/Uninstaller/InstalledApplications.h"
#include "Store/Modules/ModuleDescriptions.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"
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

    // The applications chosen for uninstalling.
    std::vector<fs::path> targets;

    fs::path program(const std::string& relative) {
        const auto file = folder.write(relative, "#!/bin/sh\n");
        fs::permissions(file, fs::perms(0755));
        return file;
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
        preferences.setUninstallTargets(targets);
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
    folder.write("home/.local/state/oldviewer/recent", "a\n");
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
                                         home / ".local/state/oldviewer",
                                         home / ".var/app/org.gone.Flat",
                                     }));
    for (const auto& item : result.items) {
        if (item.path && *item.path == home / ".config/oldeditor") {
            EXPECT_EQ(item.warning, duruzivoza::L("uninstall.leftover.warning.name_only", std::string("oldeditor")));
            EXPECT_EQ(item.risk, duruzivoza::RiskTier::off);
            EXPECT_EQ(item.evidence, duruzivoza::EvidenceLevel::nameOnly);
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

namespace {

// The rows that would act on `place`: a removable row whose paths are it, hold
// it or lie inside it.
std::vector<std::string> rowsActingOn(const duruzivoza::ScanResult& result, const fs::path& place) {
    std::vector<std::string> ids;
    for (const auto& item : result.items) {
        if (item.method.notRemovableReason()) {
            continue;
        }
        for (const auto& path : item.effectiveRemovalPaths()) {
            const auto inside = place.lexically_relative(path);
            const auto holds = path.lexically_relative(place);
            if ((!inside.empty() && *inside.begin() != "..") || (!holds.empty() && *holds.begin() != "..")) {
                ids.push_back(item.id);
            }
        }
    }
    return ids;
}

std::string rowID(std::string_view prefix, const fs::path& place) {
    return std::string(prefix) + duruzivoza::PathIdentity::slug(duruzivoza::InstalledApplications::locationKey(place));
}

// The desktop's own places in the XDG homes, each holding something.
const std::vector<std::string> wellKnownPlaces{
    ".local/share/applications/editor.desktop",
    ".config/autostart/tray.desktop",
    ".local/share/keyrings/login.keyring",
    ".local/share/fonts/Sans.ttf",
    ".local/share/icons/hicolor/48x48/apps/editor.png",
    ".local/share/mime/packages/x.xml",
    ".config/systemd/user/sync.service",
    ".local/share/systemd/timers/stamp",
    ".config/dconf/user",
    ".cache/dconf/user",
    ".local/share/Trash/files/old.txt",
    ".local/share/desktop-directories/office.directory",
    ".local/share/recently-used.xbel",
    ".config/user-dirs.dirs",
    ".config/user-dirs.locale",
};

// The well-known place (the entry directly in its XDG home) of a written file.
fs::path wellKnownPlace(const fs::path& home, const std::string& written) {
    const fs::path relative(written);
    auto parts = relative.begin();
    fs::path place = home / *parts++;
    if (place.filename() == ".local") {
        place /= *parts++;
    }
    return place / *parts;
}

} // namespace

TEST(UninstallerModule, AnAppImagesFileNameNeverReachesTheHomesWellKnownPlacesBelongsToIt) {
    Machine machine;
    for (const auto& written : wellKnownPlaces) {
        machine.folder.write("home/" + written, "kept");
    }
    // A folder named as the AppImage is found, by its name only.
    machine.folder.write("home/.config/Gizmo/settings.ini", "s");
    const auto& home = machine.home;
    const std::vector<std::string> images{
        "applications-1.0-x86_64.AppImage", "autostart-1.0-x86_64.AppImage", "keyrings-1.0-x86_64.AppImage",
        "fonts-2.1-x86_64.AppImage",        "icons-3-x86_64.AppImage",       "mime-1.0-x86_64.AppImage",
        "systemd-255-x86_64.AppImage",      "dconf-0.40-x86_64.AppImage",    "Trash-1.0-x86_64.AppImage",
        "desktop-directories-1.AppImage",   "recently-used.xbel-1.AppImage", "user-dirs.dirs-1.AppImage",
        "user-dirs.locale-1.AppImage",      "Gizmo-0.9-x86_64.AppImage",
    };
    for (const auto& name : images) {
        SCOPED_TRACE(name);
        const auto image = machine.folder.write("home/Downloads/" + name, "image");
        machine.targets = {image};
        const auto result = machine.scan();
        // The AppImage itself is offered, ticked: it is the file chosen.
        const auto* bundle = findID(result, rowID("uninstall.bundle.", image));
        ASSERT_NE(bundle, nullptr);
        EXPECT_EQ(bundle->risk, duruzivoza::RiskTier::on);
        for (const auto& written : wellKnownPlaces) {
            const auto place = wellKnownPlace(home, written);
            EXPECT_EQ(rowsActingOn(result, place), std::vector<std::string>{}) << place;
        }
        // Nothing but the AppImage is chosen for the user: its name is no
        // identity.
        for (const auto& item : result.items) {
            if (item.id != bundle->id) {
                EXPECT_NE(item.risk, duruzivoza::RiskTier::on) << item.id;
            }
        }
        const auto* gizmo = findID(result, rowID("uninstall.residue.", home / ".config/Gizmo"));
        if (name.starts_with("Gizmo")) {
            ASSERT_NE(gizmo, nullptr);
            EXPECT_EQ(gizmo->risk, duruzivoza::RiskTier::off);
            EXPECT_EQ(gizmo->evidence, duruzivoza::EvidenceLevel::nameOnly);
            ASSERT_TRUE(gizmo->warning);
            EXPECT_NE(gizmo->warning->find(duruzivoza::L("uninstall.residue.match.name_only", std::string("Gizmo"))),
                      std::string::npos)
                << *gizmo->warning;
        } else {
            EXPECT_EQ(gizmo, nullptr);
        }
        fs::remove(image);
    }
}

TEST(UninstallerModule, AnAppImageNamedLikeAnInstalledPackageLeavesItsSettingsBelongsToIt) {
    // GIMP from its package, and a GIMP AppImage downloaded beside it, once
    // bare and once with a desktop entry of its own (desktop id "GIMP").
    Machine machine;
    auto& folder = machine.folder;
    folder.write("root/var/lib/dpkg/status", "Package: gimp\nStatus: install ok installed\nPriority: optional\n"
                                             "Version: 2.10.34-1\n\n");
    folder.write("root/usr/share/applications/gimp.desktop",
                 "[Desktop Entry]\nType=Application\nName=GNU Image Manipulation Program\nExec=gimp-2.10 %U\n");
    machine.program("root/usr/bin/gimp-2.10");
    folder.write("root/var/lib/dpkg/info/gimp.list", "/usr/bin/gimp-2.10\n/usr/share/applications/gimp.desktop\n");
    folder.write("home/.config/GIMP/2.10/gimprc", "(theme \"Dark\")\n");
    const auto image = machine.program("home/Downloads/GIMP-2.10.38-x86_64.AppImage");
    const auto entry = machine.home / ".local/share/applications/GIMP.desktop";
    const auto settings = machine.home / ".config/GIMP";
    for (const auto& target : {image, entry}) {
        SCOPED_TRACE(target.string());
        if (target == entry) {
            folder.write("home/.local/share/applications/GIMP.desktop",
                         "[Desktop Entry]\nType=Application\nName=GIMP\nExec=" + image.string() + "\n");
        }
        machine.targets = {target};
        const auto result = machine.scan();
        ASSERT_NE(findID(result, rowID("uninstall.bundle.", image)), nullptr);
        EXPECT_EQ(rowsActingOn(result, settings), std::vector<std::string>{});
        // Shown as what the installed GIMP answers for too.
        const auto* shared = findID(result, rowID("uninstall.shared-identifier.", settings));
        ASSERT_NE(shared, nullptr);
        ASSERT_TRUE(shared->warning);
        EXPECT_NE(shared->warning->find("gimp"), std::string::npos) << *shared->warning;
    }
}

TEST(UninstallerModule, RemovedPackagesNamedLikeTheHomesPlacesLeaveNothingBelongsToIt) {
    Machine machine;
    auto& folder = machine.folder;
    for (const auto& written : wellKnownPlaces) {
        folder.write("home/" + written, "kept");
    }
    std::string log;
    for (const char* package : {"fonts", "applications", "autostart", "keyrings", "systemd", "mime", "icons", "trash",
                                "dconf", "desktop-directories", "oldeditor", "oldtool"}) {
        log += std::string("2024-05-11 08:00:01 remove ") + package + ":amd64 1.0 <none>\n";
    }
    folder.write("root/var/log/dpkg.log", log);
    // oldtool was removed with its configuration kept: dpkg keeps what its
    // list still names. "/etc" is an installed package's too.
    folder.write("root/var/lib/dpkg/info/stillhere.list", "/.\n/etc\n/usr/share/applications/stillhere.desktop\n");
    folder.write("root/var/lib/dpkg/info/oldtool:amd64.list",
                 "/.\n/etc\n/etc/oldtool-settings\n/etc/oldtool-settings/main.conf\n");
    folder.write("home/.config/oldeditor/settings.ini", "theme=dark\n");
    folder.write("home/.config/oldtool-settings/state", "s");
    // Not the packages': another case, a shared folder's name, one named by
    // nothing removed.
    folder.write("home/.local/share/OldEditor/notes", "n");
    folder.write("home/.config/etc/x", "x");
    folder.write("home/.config/main.conf", "c");

    const auto result = machine.scan();
    const auto& home = machine.home;
    EXPECT_EQ(leftoverPaths(result),
              (std::set<fs::path>{home / ".config/oldeditor", home / ".config/oldtool-settings"}));
    for (const auto& written : wellKnownPlaces) {
        const auto place = wellKnownPlace(home, written);
        EXPECT_EQ(rowsActingOn(result, place), std::vector<std::string>{}) << place;
    }
    // A name is a hint: never chosen, and the row says why it is there.
    const auto* settings = findID(result, rowID("uninstall.leftover.", home / ".config/oldtool-settings"));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->risk, duruzivoza::RiskTier::off);
    EXPECT_EQ(settings->evidence, duruzivoza::EvidenceLevel::nameOnly);
    EXPECT_EQ(settings->warning, duruzivoza::L("uninstall.leftover.warning.name_only", std::string("oldtool")));
}

TEST(UninstallerModule, PlugInsGoWithTheApplicationTheirNameIsOfNeverWithOneWordBelongsToIt) {
    Machine machine;
    auto& folder = machine.folder;
    machine.program("root/usr/bin/flatpak");
    folder.write("home/.local/share/flatpak/exports/share/applications/com.obsproject.Studio.desktop",
                 "[Desktop Entry]\nType=Application\nName=OBS Studio\nExec=/usr/bin/flatpak run "
                 "com.obsproject.Studio\nX-Flatpak=com.obsproject.Studio\n");
    folder.write("root/var/lib/dpkg/status", "Package: gnome-music\nStatus: install ok installed\n"
                                             "Priority: optional\nVersion: 45\n\n");
    folder.write("root/usr/share/applications/org.gnome.Music.desktop",
                 "[Desktop Entry]\nType=Application\nName=Music\nExec=gnome-music\n");
    machine.program("root/usr/bin/gnome-music");
    folder.write("root/var/lib/dpkg/info/gnome-music.list",
                 "/usr/bin/gnome-music\n/usr/share/applications/org.gnome.Music.desktop\n");
    const auto& home = machine.home;
    const auto plugIn = [&](const std::string& relative) {
        folder.write("home/" + relative + "/manifest.ttl", "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n");
        return home / relative;
    };
    const auto reverb = plugIn(".vst3/Studio Reverb.vst3");
    const auto delay = plugIn(".lv2/studio-delay.lv2");
    const auto synth = plugIn(".lv2/Music-Box-Synth.lv2");
    const auto monitor = plugIn(".vst3/OBS Studio Monitor.vst3");
    const auto claimed = plugIn(".clap/com.obsproject.Studio.Filters.clap");
    const auto visualizer = plugIn(".lv2/gnome-music-visualizer.lv2");
    const auto obs = home / ".local/share/flatpak/exports/share/applications/com.obsproject.Studio.desktop";
    const auto music = machine.root / "usr/share/applications/org.gnome.Music.desktop";
    struct Case {
        fs::path target;
        std::vector<fs::path> theirs;
    };
    const std::vector<Case> cases{
        {obs, {monitor, claimed}},
        {music, {visualizer}},
    };
    const std::vector<fs::path> all{reverb, delay, synth, monitor, claimed, visualizer};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.string());
        machine.targets = {c.target};
        const auto result = machine.scan();
        for (const auto& place : all) {
            const bool theirs = std::find(c.theirs.begin(), c.theirs.end(), place) != c.theirs.end();
            const auto* row = findID(result, rowID("uninstall.plugin.", place));
            EXPECT_EQ(row != nullptr, theirs) << place;
            if (row != nullptr) {
                EXPECT_FALSE(row->method.notRemovableReason()) << place;
                EXPECT_EQ(row->risk, duruzivoza::RiskTier::off) << place;
            }
        }
    }
}

TEST(UninstallerModule, AnAppImageChosenInsideTheProgramsOwnFoldersStaysAndSaysWhyBelongsToIt) {
    // The file chosen lies in the program's data folder, beside its removal
    // log: the application's row names it and says why it stays.
    Machine machine;
    machine.folder.write("home/.local/share/deruzev/removals/2024-01-01.json", "[]");
    const auto image = machine.program("home/.local/share/deruzev/Tool-1.0-x86_64.AppImage");
    machine.targets = {image};
    const auto result = machine.scan();

    const auto* kept = findID(result, rowID("uninstall.kept.", image));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->risk, duruzivoza::RiskTier::info);
    EXPECT_EQ(kept->path, image);
    EXPECT_EQ(kept->warning, duruzivoza::L("uninstall.bundle.kept.warning.own"));
    EXPECT_EQ(findID(result, rowID("uninstall.bundle.", image)), nullptr);
    EXPECT_EQ(rowsActingOn(result, machine.home / ".local/share/deruzev"), std::vector<std::string>{});
}
