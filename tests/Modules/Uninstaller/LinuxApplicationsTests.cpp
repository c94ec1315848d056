#include "Modules/Uninstaller/LinuxApplicationFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace duruzivoza;
using namespace duruzivoza::test;
namespace fs = std::filesystem;

namespace {

const LinuxApplication* find(const LinuxApplications& installed, const std::string& desktopID) {
    for (const auto& application : installed.applications) {
        if (application.desktopID == desktopID) {
            return &application;
        }
    }
    return nullptr;
}

std::vector<std::string> ids(const std::vector<LinuxApplication>& applications) {
    std::vector<std::string> result;
    for (const auto& application : applications) {
        result.push_back(application.desktopID);
    }
    return result;
}

// One application of every kind, and entries that are no application.
struct EveryKind : LinuxApplicationTree {
    EveryKind() {
        // A package: its entry and program are in its file list.
        program("/usr/bin/gnome-text-editor");
        entry("/usr/share/applications/org.gnome.TextEditor.desktop",
              "Name=Text Editor\nName[de]=Texteditor\nExec=gnome-text-editor %U\nIcon=org.gnome.TextEditor\n"
              "StartupWMClass=gnome-text-editor");
        package("gnome-text-editor", "46.3-1",
                {"/usr", "/usr/bin", "/usr/bin/gnome-text-editor", "/usr/share/applications",
                 "/usr/share/applications/org.gnome.TextEditor.desktop"},
                "Priority: optional\n");
        // A package that only lists the program, under the unmerged /bin.
        program("/usr/bin/xterm");
        entry("/usr/share/applications/debian-xterm.desktop", "Name=XTerm\nExec=xterm");
        package("xterm", "390-1", {"/bin/xterm"}, {}, "xterm:amd64");
        // Nothing owns it.
        program("/usr/local/bin/handmade");
        entry("/usr/local/share/applications/handmade.desktop", "Name=Handmade\nExec=/usr/local/bin/handmade");
        // The user's Flatpak, named by X-Flatpak, with its release.
        entry("~/.local/share/flatpak/exports/share/applications/org.maker.Paint.desktop",
              "Name=Paint\nExec=/usr/bin/flatpak run --branch=stable --command=paint org.maker.Paint %F\n"
              "X-Flatpak=org.maker.Paint");
        write("~/.local/share/flatpak/app/org.maker.Paint/current/active/files/share/metainfo/"
              "org.maker.Paint.metainfo.xml",
              "<component><releases><release date=\"2024\" version=\"2.1.0\"/><release version=\"2.0\"/>"
              "</releases></component>");
        // The system's Flatpak, known by its export folder only.
        entry("/var/lib/flatpak/exports/share/applications/org.sample.Viewer.desktop",
              "Name=Viewer\nExec=/usr/bin/flatpak run org.sample.Viewer");
        // Snaps: by X-SnapInstanceName, and by snapd's folder.
        entry("/var/lib/snapd/desktop/applications/code_code.desktop",
              "Name=Code\nExec=env BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/code_code.desktop "
              "/snap/bin/code --force-user-env %F\nX-SnapInstanceName=code");
        write("/snap/code/current/meta/snap.yaml", "name: code\nversion: '1.90'\n");
        entry("/var/lib/snapd/desktop/applications/spotify_spotify.desktop", "Name=Spotify\nExec=/snap/bin/spotify");
        // An AppImage with its integration entry.
        program("~/Applications/Tool-1.2-x86_64.AppImage");
        entry("~/.local/share/applications/appimagekit-tool.desktop",
              "Name=Tool\nExec=\"" + home().string() +
                  "/Applications/Tool-1.2-x86_64.AppImage\" %U\n"
                  "X-AppImage-Version=1.2");
        // A user-local folder.
        program("~/.local/opt/Zed Editor/bin/zed");
        entry("~/.local/share/applications/dev.zed.Zed.desktop",
              "Name=Zed\nExec=\"" + home().string() + "/.local/opt/Zed Editor/bin/zed\" %U");
        // A program directly in ~/Applications has no folder of its own.
        program("~/Applications/loose");
        entry("~/.local/share/applications/loose.desktop",
              "Name=Loose\nExec=" + home().string() + "/Applications/loose");
        // Not applications, or not shown.
        entry("/usr/share/applications/hidden.desktop", "Name=Hidden\nExec=xterm\nNoDisplay=true");
        entry("/usr/share/applications/removed.desktop", "Name=Removed\nExec=xterm\nHidden=true");
        write("/usr/share/applications/link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://x\n");
        entry("/usr/share/applications/nameless.desktop", "Exec=xterm");
        entry("/usr/share/applications/absent.desktop", "Name=Absent\nTryExec=not-installed\nExec=not-installed");
        write("/usr/share/applications/garbage.desktop", std::string("\x7f"
                                                                     "ELF\x01\x02\x00\xff",
                                                                     9));
        write("/usr/share/applications/notes.txt", "[Desktop Entry]\nType=Application\nName=Notes\n");
    }
};

} // namespace

TEST(LinuxApplications, LinuxApplicationKindsIdsVersionsAndLocationsOfEveryOwner) {
    EveryKind tree;
    const auto installed = tree.scan({{"LANG", "de_DE.UTF-8"}});
    EXPECT_TRUE(installed.isComplete());
    // User entries first, then the data folders in order; by desktop id within one.
    EXPECT_EQ(ids(installed.applications),
              (std::vector<std::string>{"appimagekit-tool", "dev.zed.Zed", "loose", "handmade", "debian-xterm",
                                        "org.gnome.TextEditor", "org.maker.Paint", "org.sample.Viewer", "code_code",
                                        "spotify_spotify"}));

    struct Case {
        std::string desktopID;
        LinuxApplicationKind kind;
        std::string identifier;
        std::string version;
        std::string packageName;
        fs::path location{};
        bool systemInstallation = false;
    };
    const std::vector<Case> cases{
        {"org.gnome.TextEditor", LinuxApplicationKind::package, "org.gnome.TextEditor", "46.3-1", "gnome-text-editor"},
        {"debian-xterm", LinuxApplicationKind::package, "debian-xterm", "390-1", "xterm"},
        {"handmade", LinuxApplicationKind::unknown, "handmade", "", ""},
        {"org.maker.Paint", LinuxApplicationKind::flatpak, "org.maker.Paint", "2.1.0", ""},
        {"org.sample.Viewer", LinuxApplicationKind::flatpak, "org.sample.Viewer", "", "", {}, true},
        {"code_code", LinuxApplicationKind::snap, "code", "1.90", ""},
        {"spotify_spotify", LinuxApplicationKind::snap, "spotify", "", ""},
        {"appimagekit-tool", LinuxApplicationKind::appImage, "appimagekit-tool", "1.2", "",
         tree.path("~/Applications/Tool-1.2-x86_64.AppImage")},
        {"dev.zed.Zed", LinuxApplicationKind::userLocal, "dev.zed.Zed", "", "", tree.path("~/.local/opt/Zed Editor")},
        {"loose", LinuxApplicationKind::unknown, "loose", "", ""},
    };
    for (const auto& expected : cases) {
        const auto* application = find(installed, expected.desktopID);
        ASSERT_TRUE(application) << expected.desktopID;
        EXPECT_EQ(rawValue(application->kind), rawValue(expected.kind)) << expected.desktopID;
        EXPECT_EQ(application->identifier, expected.identifier) << expected.desktopID;
        EXPECT_EQ(application->version, expected.version) << expected.desktopID;
        EXPECT_EQ(application->packageName, expected.packageName) << expected.desktopID;
        EXPECT_EQ(application->location, expected.location) << expected.desktopID;
        EXPECT_EQ(application->systemInstallation, expected.systemInstallation) << expected.desktopID;
    }

    const auto* editor = find(installed, "org.gnome.TextEditor");
    EXPECT_EQ(editor->name, "Texteditor");
    EXPECT_EQ(editor->unlocalizedName, "Text Editor");
    EXPECT_EQ(editor->program, tree.path("/usr/bin/gnome-text-editor"));
    EXPECT_EQ(editor->exec, (std::vector<std::string>{"gnome-text-editor"}));
    EXPECT_EQ(editor->icon, "org.gnome.TextEditor");
    EXPECT_EQ(editor->entry, tree.path("/usr/share/applications/org.gnome.TextEditor.desktop"));
    EXPECT_TRUE(find(installed, "org.maker.Paint")->program.empty()); // no flatpak program in this tree
    EXPECT_EQ(find(installed, "code_code")->exec.at(2), "/snap/bin/code");

    EXPECT_EQ(installed.claimant("org.maker.Paint.Helper")->desktopID, "org.maker.Paint");
    EXPECT_EQ(installed.claimant("org.maker.Painter"), nullptr);
    EXPECT_EQ(installed.application(tree.path("~/.local/opt/Zed Editor"))->desktopID, "dev.zed.Zed");
    EXPECT_EQ(installed.application(tree.path("/usr/share/applications/debian-xterm.desktop"))->desktopID,
              "debian-xterm");
    EXPECT_EQ(installed.application(tree.path("/usr/share/applications/hidden.desktop")), nullptr);

    const auto bundle = editor->bundle();
    EXPECT_EQ(bundle.url, editor->entry);
    EXPECT_EQ(bundle.name, "Texteditor");
    EXPECT_EQ(bundle.bundleID, "org.gnome.TextEditor");
    EXPECT_TRUE(bundle.nestedIDs.empty());
    EXPECT_EQ(find(installed, "code_code")->bundle().nestedIDs, (std::vector<std::string>{"code_code"}));
}

TEST(LinuxApplications, TheUsersLinuxApplicationShadowsTheSystemsAndAHiddenCopyHidesIt) {
    LinuxApplicationTree tree;
    tree.entry("~/.local/share/flatpak/exports/share/applications/org.maker.Paint.desktop",
               "Name=Paint (user)\nX-Flatpak=org.maker.Paint\nExec=/usr/bin/flatpak run org.maker.Paint");
    tree.entry("/var/lib/flatpak/exports/share/applications/org.maker.Paint.desktop",
               "Name=Paint (system)\nX-Flatpak=org.maker.Paint\nExec=/usr/bin/flatpak run org.maker.Paint");
    tree.program("/usr/bin/editor");
    tree.entry("/usr/share/applications/editor.desktop", "Name=System Editor\nExec=editor");
    tree.entry("~/.local/share/applications/editor.desktop", "Name=My Editor\nExec=editor --mine");
    tree.entry("/usr/share/applications/gone.desktop", "Name=Gone\nExec=editor");
    tree.entry("~/.local/share/applications/gone.desktop", "Name=Gone\nHidden=true");
    // An entry in a subfolder gets the folder in its desktop id.
    tree.entry("/usr/share/applications/kde4/okular.desktop", "Name=Okular\nExec=editor");

    const auto installed = tree.scan();
    EXPECT_EQ(ids(installed.applications), (std::vector<std::string>{"editor", "kde4-okular", "org.maker.Paint"}));
    EXPECT_EQ(installed.applications[0].name, "My Editor");
    EXPECT_EQ(installed.applications[2].name, "Paint (user)");
    EXPECT_FALSE(installed.applications[2].systemInstallation);
    // The system's installation of the same Flatpak is another copy; the system
    // entry the user's copy overrides, and the one the user hid, are not.
    ASSERT_EQ(installed.shadowed.size(), 1U);
    const auto elsewhere = installed.elsewhere(installed.applications[2]);
    ASSERT_EQ(elsewhere.size(), 1U);
    EXPECT_EQ(elsewhere[0].name, "Paint (system)");
    EXPECT_TRUE(elsewhere[0].systemInstallation);
    EXPECT_TRUE(installed.elsewhere(installed.applications[1]).empty());
}

TEST(LinuxApplications, LinuxApplicationDataFoldersFollowTheEnvironment) {
    LinuxApplicationTree tree;
    tree.program("/opt/custom/bin/tool");
    tree.entry("/opt/share/applications/tool.desktop", "Name=Tool\nExec=tool");
    tree.entry("/usr/share/applications/default.desktop", "Name=Default\nExec=tool");
    tree.entry("~/data/applications/mine.desktop", "Name=Mine\nTryExec=tool\nExec=tool");
    const std::map<std::string, std::string> environment{{"XDG_DATA_DIRS", "/opt/share:relative/share"},
                                                         {"XDG_DATA_HOME", tree.path("~/data").string()},
                                                         {"PATH", "/opt/custom/bin"}};
    const auto locations = tree.locations(environment);
    EXPECT_EQ(locations.dataHome(), tree.path("~/data"));
    EXPECT_EQ(locations.configHome(), tree.path("~/.config"));
    EXPECT_EQ(locations.programFolders(), (std::vector<fs::path>{tree.path("/opt/custom/bin")}));
    const auto installed = tree.scan(environment);
    EXPECT_EQ(ids(installed.applications), (std::vector<std::string>{"mine", "tool"}));
    EXPECT_EQ(installed.applications[1].program, tree.path("/opt/custom/bin/tool"));

    // Defaults: /usr/local/share and /usr/share, then the Flatpak and snap exports.
    const auto defaults = tree.locations().dataDirs();
    EXPECT_EQ(defaults, (std::vector<fs::path>{tree.path("/usr/local/share"), tree.path("/usr/share"),
                                               tree.path("~/.local/share/flatpak/exports/share"),
                                               tree.path("/var/lib/flatpak/exports/share"),
                                               tree.path("/var/lib/snapd/desktop")}));
}

TEST(LinuxApplications, LinuxApplicationNamesThatAreNotUtf8NeverThrow) {
    LinuxApplicationTree tree;
    tree.program("/usr/bin/caf\xe9");
    tree.entry("/usr/share/applications/caf\xe9.desktop", "Name=Caf\xe9 \xff\nExec=caf\xe9\nIcon=\xfe");
    tree.package("caf\xe9", "1", {"/usr/bin/caf\xe9"});
    const auto installed = tree.scan();
    ASSERT_EQ(installed.applications.size(), 1U);
    const auto& application = installed.applications[0];
    EXPECT_EQ(application.desktopID, "caf\xe9");
    EXPECT_EQ(application.kind, LinuxApplicationKind::package);
    EXPECT_EQ(application.packageName, "caf\xe9");
    EXPECT_NO_THROW((void)application.tokens());
    EXPECT_EQ(application.tokens(), (std::vector<std::string>{"caf"}));
}

TEST(LinuxApplications, LinuxApplicationTokensFollowTheBundleRules) {
    struct Case {
        std::string identifier;
        std::string name;
        std::string wmClass;
        std::string program;
        std::string packageName;
        std::vector<std::string> tokens;
    };
    const std::vector<Case> cases{
        {"org.gnome.TextEditor",
         "Text Editor",
         "gnome-text-editor",
         "/usr/bin/gnome-text-editor",
         "gnome-text-editor",
         {"texteditor", "gnometexteditor"}},
        {"org.maker.Paint", "Maker Paint", "", "/usr/bin/flatpak", "", {"paint", "makerpaint"}},
        {"code", "Visual Studio Code", "Code", "/snap/bin/code", "", {"code", "visualstudiocode"}},
        {"firefox-esr", "Firefox ESR", "firefox-esr", "/usr/bin/firefox-esr", "firefox-esr", {"firefoxesr"}},
        {"tool", "Tool", "", "/usr/bin/python3", "", {"tool"}},
        {"org.maker.maker", "Maker", "", "", "", {"maker"}},
        {"--", "--", "", "", "", {}},
    };
    for (const auto& expected : cases) {
        LinuxApplication application;
        application.identifier = expected.identifier;
        application.desktopID = expected.identifier;
        application.unlocalizedName = expected.name;
        application.startupWMClass = expected.wmClass;
        application.program = expected.program;
        application.packageName = expected.packageName;
        EXPECT_EQ(application.tokens(), expected.tokens) << expected.identifier;
    }
    LinuxApplication application;
    application.identifier = "org.gnome.TextEditor";
    EXPECT_EQ(application.vendorToken(), "gnome");
    EXPECT_TRUE(application.claims("org.gnome.TextEditor.SearchProvider"));
    EXPECT_FALSE(application.claims("org.gnome.TextEditors"));
    application.identifier = "single";
    EXPECT_FALSE(application.vendorToken());
}

TEST(LinuxApplications, LinuxApplicationPackageDatabaseReadsInstalledPackagesOnce) {
    const auto packages = DebianPackageDatabase::parseStatus("Package: kept\n"
                                                             "Status: install ok installed\n"
                                                             "Priority: required\n"
                                                             "Essential: yes\n"
                                                             "Version: 1:2.3-4\n"
                                                             "Installed-Size: 1234\n"
                                                             "Description: first\n"
                                                             " more\n"
                                                             "\n"
                                                             "Package: configured-only\n"
                                                             "Status: deinstall ok config-files\n"
                                                             "Version: 1\n"
                                                             "\n\n"
                                                             "Package: important\n"
                                                             "Status: install ok installed\n"
                                                             "Priority: important\n"
                                                             "Installed-Size: -12\n"
                                                             "Version: 7");
    ASSERT_EQ(packages.size(), 2U);
    EXPECT_EQ(packages[0], (DebianPackage{"kept", "1:2.3-4", "required", true, 1234}));
    EXPECT_TRUE(packages[0].isProtected());
    EXPECT_TRUE(packages[1].isProtected());
    EXPECT_EQ(packages[1].installedKilobytes, 0); // a negative size is no size
    EXPECT_FALSE((DebianPackage{"plain", "1", "optional", false, 0}).isProtected());

    LinuxApplicationTree tree;
    EXPECT_FALSE(DebianPackageDatabase::read(tree.root()).isAvailable());
    tree.package("alpha", "1.0", {"/usr/bin/alpha", "/usr/share/doc"});
    tree.package("beta", "2.0", {"/usr/bin/beta", "/usr/share/doc"}, {}, "beta:i386");
    tree.write("/var/lib/dpkg/info/removed.list", "/usr/bin/removed\n"); // configuration kept only
    const auto database = DebianPackageDatabase::read(tree.root());
    EXPECT_TRUE(database.isAvailable());
    EXPECT_EQ(database.owner("/usr/bin/alpha"), "alpha");
    EXPECT_EQ(database.owner("/usr/bin/beta"), "beta");
    EXPECT_EQ(database.owner("/usr/share/doc"), "alpha");
    EXPECT_FALSE(database.owner("/usr/bin/removed"));
    EXPECT_FALSE(database.owner("/."));
    EXPECT_EQ(database.package("beta")->version, "2.0");
    EXPECT_FALSE(database.package("removed"));
}

namespace {

// One record as a line of text, with the tree's folder (however spelled)
// shown as "<tree>", so that whole records can be compared in tables.
std::string describe(const LinuxApplication& application, const std::vector<std::string>& treeSpellings) {
    auto place = [&](const fs::path& path) {
        std::string text = path.native();
        for (const auto& spelling : treeSpellings) {
            if (!spelling.empty() && text.starts_with(spelling)) {
                return "<tree>" + text.substr(spelling.size());
            }
        }
        return text;
    };
    std::string exec;
    for (const auto& argument : application.exec) {
        exec += (exec.empty() ? "" : " ") + place(argument);
    }
    return application.desktopID + " | " + application.name + " | " + application.unlocalizedName + " | " +
           std::string(rawValue(application.kind)) + " | " + application.identifier + " | " + application.packageName +
           " | " + application.version + " | " + (application.systemInstallation ? "system" : "user") + " | " +
           place(application.entry) + " | " + place(application.program) + " | " + place(application.location) + " | " +
           application.icon + " | " + application.startupWMClass + " | " + exec;
}

std::vector<std::string> describe(const std::vector<LinuxApplication>& applications,
                                  const std::vector<std::string>& treeSpellings) {
    std::vector<std::string> lines;
    for (const auto& application : applications) {
        lines.push_back(describe(application, treeSpellings));
    }
    return lines;
}

// Entries whose file names, folders and links test how entries are found and
// named: subfolders of vendors, the depth limit, names that only look like
// entries, and the user's copies of entries in and out of subfolders.
struct OddEntries : LinuxApplicationTree {
    OddEntries() {
        program("/usr/bin/tool");
        const std::string system = "/usr/share/applications/";
        entry(system + ".desktop", "Name=Only An Extension");
        entry(system + "..desktop", "Name=Two Dots\nExec=tool");
        entry(system + "Upper.DESKTOP", "Name=Upper Case\nExec=tool");
        entry(system + "folder.desktop/inner.desktop", "Name=Inner\nExec=tool");
        entry(system + "vendor/app.desktop", "Name=Vendor Folder\nExec=tool");
        entry(system + "vendor-app.desktop", "Name=Vendor Dash\nExec=tool --dash");
        entry(system + "a/b/c/d/deep.desktop", "Name=Deep\nExec=tool");
        entry(system + "a/b/c/d/e/deeper.desktop", "Name=Deeper\nExec=tool");
        entry(system + "kde4/okular.desktop", "Name=Okular\nExec=tool");
        entry(system + "kde4-other.desktop", "Name=Other\nExec=tool");
        entry("/opt/elsewhere/target.desktop", "Name=Linked\nExec=tool");
        fs::create_symlink(path("/opt/elsewhere/target.desktop"), path(system + "linked.desktop"));
        fs::create_directories(path("/opt/folder"));
        fs::create_symlink(path("/opt/folder"), path(system + "folderlink.desktop"));
        entry("~/.local/share/applications/kde4-okular.desktop", "Name=My Okular\nExec=tool --mine");
        entry("~/.local/share/applications/kde4/other.desktop", "Name=My Other\nExec=tool --mine");
        package("tool", "3", {"/usr/bin/tool"});
        package("dash-owner", "1.5", {"/usr/share/applications/vendor-app.desktop"});
    }
};

} // namespace

// The status file in dpkg's own form: a last stanza whose last line continues
// a field and has no line feed still counts, and a size too large to be a
// byte count saturates rather than turning negative.
TEST(LinuxApplications, FuzzFindingsPackageStatusLastStanzaAndSizes) {
    struct Case {
        std::string name;
        std::string status;
        std::vector<std::string> packages;
        std::int64_t lastKilobytes;
        std::int64_t lastBytes;
    };
    const std::string head = "Package: a\nStatus: install ok installed\nVersion: 1\n";
    const std::vector<Case> cases{
        {"a continuation line without a line feed", head + "Description: x\n continued", {"a"}, 0, 0},
        {"a field without a line feed", head + "Installed-Size: 7", {"a"}, 7, 7 * 1024},
        {"blank lines before and after", "\n\n" + head + "\n\n", {"a"}, 0, 0},
        {"two stanzas, the last cut short",
         head + "\nPackage: b\nStatus: install ok installed\n Version: 2",
         {"a", "b"},
         0,
         0},
        {"a size whose bytes overflow",
         head + "Installed-Size: 9007199254740992\n",
         {"a"},
         9007199254740992,
         std::numeric_limits<std::int64_t>::max()},
        {"the largest size that fits",
         head + "Installed-Size: 9007199254740991\n",
         {"a"},
         9007199254740991,
         9007199254740991 * 1024},
        {"a size beyond 64 bits", head + "Installed-Size: 99999999999999999999\n", {"a"}, 0, 0},
        {"a size with a sign", head + "Installed-Size: +5\n", {"a"}, 0, 0},
        {"a size with a fraction", head + "Installed-Size: 5.5\n", {"a"}, 0, 0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto packages = DebianPackageDatabase::parseStatus(each.status);
        std::vector<std::string> names;
        for (const auto& package : packages) {
            names.push_back(package.name);
        }
        EXPECT_EQ(names, each.packages);
        ASSERT_FALSE(packages.empty());
        EXPECT_EQ(packages.back().installedKilobytes, each.lastKilobytes);
        EXPECT_EQ(packages.back().installedBytes(), each.lastBytes);
    }
}

// A path read from an entry never holds a NUL byte, and only a program that is
// there makes an application an AppImage or a user-local one.
TEST(LinuxApplications, FuzzFindingsNulBytesAndMissingProgramsNeverNameAFolder) {
    LinuxApplicationTree tree;
    const auto home = tree.home().string();
    tree.program("~/Applications/Real/real");
    tree.entry("~/.local/share/applications/nul.desktop",
               "Name=Nul\nExec=\"" + home + "/Applications/" + std::string(1, '\0') + "/x\"");
    tree.entry("~/.local/share/applications/nul-image.desktop",
               "Name=Nul image\nExec=" + home + "/Applications/a.AppImage" + std::string(1, '\0') + "x");
    tree.entry("~/.local/share/applications/gone-image.desktop",
               "Name=Gone image\nExec=" + home + "/Applications/Gone.AppImage");
    tree.entry("~/.local/share/applications/gone-folder.desktop",
               "Name=Gone folder\nExec=" + home + "/Applications/Gone/run");
    tree.entry("~/.local/share/applications/real.desktop", "Name=Real\nExec=" + home + "/Applications/Real/real");
    tree.entry("~/.local/share/applications/empty.desktop", "Name=Empty\nExec=\"\" --flag");
    const auto installed = tree.scan();
    struct Case {
        std::string desktopID;
        LinuxApplicationKind kind;
        fs::path location{};
    };
    const std::vector<Case> cases{
        {"nul", LinuxApplicationKind::unknown},
        {"nul-image", LinuxApplicationKind::unknown},
        {"real", LinuxApplicationKind::userLocal, tree.path("~/Applications/Real")},
        {"empty", LinuxApplicationKind::unknown},
    };
    // The user's own launcher whose program is gone is a broken launcher, not
    // an installed application (and so never names a folder either).
    EXPECT_FALSE(find(installed, "gone-image"));
    EXPECT_FALSE(find(installed, "gone-folder"));
    for (const auto& expected : cases) {
        const auto* application = find(installed, expected.desktopID);
        ASSERT_TRUE(application) << expected.desktopID;
        EXPECT_EQ(rawValue(application->kind), rawValue(expected.kind)) << expected.desktopID;
        EXPECT_EQ(application->location, expected.location) << expected.desktopID;
        EXPECT_EQ(application->program.native().find('\0'), std::string::npos) << expected.desktopID;
    }
    EXPECT_TRUE(find(installed, "nul")->exec.empty());
    EXPECT_TRUE(find(installed, "empty")->exec.empty());
}

TEST(LinuxApplications, EntriesAreFoundAndNamedByTheirPlaceBelowTheApplicationsFolder) {
    OddEntries tree;
    const auto installed = tree.scan();
    const std::vector<std::string> spellings{tree.folder().path().string()};
    // The user's copies come first and hide the system's (in or out of a
    // subfolder alike). "..desktop" is an entry, ".desktop" and "Upper.DESKTOP"
    // are not; a folder named like an entry is looked into; a link is followed
    // to its entry, not into its folder; four folders down is as deep as it goes.
    // Of two entries with one desktop id in one folder, the one in the
    // subfolder comes first; the other, owned by another package, is shadowed.
    EXPECT_EQ(describe(installed.applications, spellings),
              (std::vector<std::string>{
                  "kde4-okular | My Okular | My Okular | package | kde4-okular | tool | 3 | user | "
                  "<tree>/home/user/.local/share/applications/kde4-okular.desktop | <tree>/root/usr/bin/tool |  |  "
                  "|  | tool --mine",
                  "kde4-other | My Other | My Other | package | kde4-other | tool | 3 | user | "
                  "<tree>/home/user/.local/share/applications/kde4/other.desktop | <tree>/root/usr/bin/tool |  |  |  "
                  "| tool --mine",
                  ". | Two Dots | Two Dots | package | . | tool | 3 | user | "
                  "<tree>/root/usr/share/applications/..desktop | <tree>/root/usr/bin/tool |  |  |  | tool",
                  "a-b-c-d-deep | Deep | Deep | package | a-b-c-d-deep | tool | 3 | user | "
                  "<tree>/root/usr/share/applications/a/b/c/d/deep.desktop | <tree>/root/usr/bin/tool |  |  |  | tool",
                  "folder.desktop-inner | Inner | Inner | package | folder.desktop-inner | tool | 3 | user | "
                  "<tree>/root/usr/share/applications/folder.desktop/inner.desktop | <tree>/root/usr/bin/tool |  |  "
                  "|  | tool",
                  "linked | Linked | Linked | package | linked | tool | 3 | user | "
                  "<tree>/root/usr/share/applications/linked.desktop | <tree>/root/usr/bin/tool |  |  |  | tool",
                  "vendor-app | Vendor Folder | Vendor Folder | package | vendor-app | tool | 3 | user | "
                  "<tree>/root/usr/share/applications/vendor/app.desktop | <tree>/root/usr/bin/tool |  |  |  | tool",
              }));
    EXPECT_EQ(describe(installed.shadowed, spellings),
              (std::vector<std::string>{
                  "vendor-app | Vendor Dash | Vendor Dash | package | vendor-app | dash-owner | 1.5 | user | "
                  "<tree>/root/usr/share/applications/vendor-app.desktop | <tree>/root/usr/bin/tool |  |  |  | tool "
                  "--dash",
              }));
}

// The same tree read through a home and a root given with a trailing slash,
// with "." and ".." parts, or relative to the working folder. Paths found
// below the data folders keep that spelling; a program named by an absolute
// path in the home folder is only found when the home is absolute (a
// relative home never holds an absolute path, so it is looked for below the
// root).
TEST(LinuxApplications, TheRecordsOfATreeDependOnlyOnHowItsRootAndHomeAreSpelled) {
    EveryKind tree;
    const auto base = tree.folder().path();
    const auto relative = base.lexically_relative(fs::current_path());
    const std::vector<std::string> absolute{
        "appimagekit-tool | Tool | Tool | appImage | appimagekit-tool |  | 1.2 | user | "
        "<tree>/home/user/.local/share/applications/appimagekit-tool.desktop | "
        "<tree>/home/user/Applications/Tool-1.2-x86_64.AppImage | "
        "<tree>/home/user/Applications/Tool-1.2-x86_64.AppImage |  |  | "
        "<tree>/home/user/Applications/Tool-1.2-x86_64.AppImage",
        "dev.zed.Zed | Zed | Zed | userLocal | dev.zed.Zed |  |  | user | "
        "<tree>/home/user/.local/share/applications/dev.zed.Zed.desktop | "
        "<tree>/home/user/.local/opt/Zed Editor/bin/zed | <tree>/home/user/.local/opt/Zed Editor |  |  | "
        "<tree>/home/user/.local/opt/Zed Editor/bin/zed",
        "loose | Loose | Loose | unknown | loose |  |  | user | "
        "<tree>/home/user/.local/share/applications/loose.desktop | <tree>/home/user/Applications/loose |  |  "
        "|  | <tree>/home/user/Applications/loose",
        "handmade | Handmade | Handmade | unknown | handmade |  |  | user | "
        "<tree>/root/usr/local/share/applications/handmade.desktop | <tree>/root/usr/local/bin/handmade |  |  "
        "|  | /usr/local/bin/handmade",
        "debian-xterm | XTerm | XTerm | package | debian-xterm | xterm | 390-1 | user | "
        "<tree>/root/usr/share/applications/debian-xterm.desktop | <tree>/root/usr/bin/xterm |  |  |  | xterm",
        "org.gnome.TextEditor | Texteditor | Text Editor | package | org.gnome.TextEditor | gnome-text-editor | "
        "46.3-1 | user | <tree>/root/usr/share/applications/org.gnome.TextEditor.desktop | "
        "<tree>/root/usr/bin/gnome-text-editor |  | org.gnome.TextEditor | gnome-text-editor | gnome-text-editor",
        "org.maker.Paint | Paint | Paint | flatpak | org.maker.Paint |  | 2.1.0 | user | "
        "<tree>/home/user/.local/share/flatpak/exports/share/applications/org.maker.Paint.desktop |  |  |  |  | "
        "/usr/bin/flatpak run --branch=stable --command=paint org.maker.Paint",
        "org.sample.Viewer | Viewer | Viewer | flatpak | org.sample.Viewer |  |  | system | "
        "<tree>/root/var/lib/flatpak/exports/share/applications/org.sample.Viewer.desktop |  |  |  |  | "
        "/usr/bin/flatpak run org.sample.Viewer",
        "code_code | Code | Code | snap | code |  | 1.90 | user | "
        "<tree>/root/var/lib/snapd/desktop/applications/code_code.desktop |  |  |  |  | "
        "env BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/code_code.desktop /snap/bin/code "
        "--force-user-env",
        "spotify_spotify | Spotify | Spotify | snap | spotify |  |  | user | "
        "<tree>/root/var/lib/snapd/desktop/applications/spotify_spotify.desktop |  |  |  |  | /snap/bin/spotify",
    };
    auto relativeRecords = absolute;
    // Spelled relative to the working folder, the home no longer holds the
    // absolute paths the user's three entries run, so their programs are
    // found nowhere: the user's own entries are broken launchers, not listed.
    relativeRecords.erase(relativeRecords.begin(), relativeRecords.begin() + 3);
    struct Case {
        fs::path home;
        fs::path root;
        const std::vector<std::string>& records;
    };
    const std::vector<Case> cases{
        {tree.home(), tree.root(), absolute},
        {tree.home().string() + "/", tree.root().string() + "/", absolute},
        {base / "home/./user", base / "root/../root", absolute},
        {base / "home//user", base / "./root", absolute},
        {relative / "home/user", relative / "root", relativeRecords},
        {relative / "home/user/", relative / "root/", relativeRecords},
    };
    for (const auto& expected : cases) {
        const auto packages = DebianPackageDatabase::read(expected.root);
        const XdgLocations locations(expected.home, expected.root, {{"LANG", "de_DE.UTF-8"}});
        const auto installed = LinuxApplications::scan(locations, packages);
        EXPECT_EQ(describe(installed.applications, {base.string(), relative.string()}), expected.records)
            << expected.home << " " << expected.root;
        EXPECT_TRUE(installed.shadowed.empty());
        EXPECT_TRUE(installed.isComplete());
    }
}

// Programs named by Exec and TryExec are looked for as the system would run
// them: the first folder of PATH holding an executable file of that name, an
// absolute path below the root. Several entries name the same programs, and
// one entry's TryExec names another program than its Exec.
TEST(LinuxApplications, NewUserBrokenLauncherOfTheUserIsNoInstalledApplication) {
    LinuxApplicationTree tree;
    tree.program("/usr/bin/present");
    tree.entry("~/.local/share/applications/old-editor.desktop", "Name=Old Editor\nExec=old-editor-gone %F");
    tree.entry("~/.local/share/applications/gone-path.desktop", "Name=Gone Path\nExec=/opt/gone/bin/tool");
    tree.entry("~/.local/share/applications/env-gone.desktop", "Name=Env Gone\nExec=env A=1 gone-tool");
    tree.entry("~/.local/share/applications/notes.desktop", "Name=Notes\nExec=present --notes");
    tree.entry("~/.local/share/applications/portal.desktop", "Name=Portal\nExec=gone-tool\nDBusActivatable=true");
    tree.entry("~/.local/share/applications/relative.desktop", "Name=Relative\nExec=bin/tool");
    // A system entry is the package's to mend: it stays listed as before.
    tree.entry("/usr/share/applications/packaged.desktop", "Name=Packaged\nExec=packaged-gone");
    const auto installed = tree.scan({{"PATH", "/usr/bin"}});
    EXPECT_EQ(ids(installed.applications), (std::vector<std::string>{"notes", "portal", "relative", "packaged"}));
}

TEST(LinuxApplications, ProgramsOfExecAndTryExecAreFoundOnThePathOrBelowTheRoot) {
    LinuxApplicationTree tree;
    tree.program("/first/both");
    tree.program("/second/both");
    tree.program("/first/one");
    tree.program("/second/two");
    tree.program("/usr/bin/absolute");
    tree.write("/first/plain", "not a program");
    tree.folder().folder("root/first/folder");
    struct Case {
        std::string id;
        std::string lines;
        bool listed;
        std::string program; // below the root; empty when not found
    };
    const std::vector<Case> cases{
        {"a-both", "Exec=both", true, "/first/both"},
        {"b-two", "Exec=two --flag", true, "/second/two"},
        {"c-two-again", "TryExec=two\nExec=two", true, "/second/two"},
        {"d-env", "Exec=env A=1 -i one %U", true, "/first/one"},
        {"e-absolute", "TryExec=/usr/bin/absolute\nExec=/usr/bin/absolute", true, "/usr/bin/absolute"},
        {"f-tries-another", "TryExec=two\nExec=missing", true, ""},
        {"g-missing-try", "TryExec=missing\nExec=one", false, ""},
        {"h-absolute-missing", "TryExec=/usr/bin/missing\nExec=one", false, ""},
        {"i-plain-file", "Exec=plain", true, ""},
        {"j-folder", "Exec=folder", true, ""},
        {"k-relative", "Exec=first/one", true, ""},
        {"l-try-plain", "TryExec=plain\nExec=one", false, ""},
        {"m-one-again", "Exec=one", true, "/first/one"},
        {"n-no-exec", "", true, ""},
        {"o-absolute-folder", "Exec=/first/folder", true, ""},
        {"p-tries-absolute", "TryExec=/first/one\nExec=two", true, "/second/two"},
        {"q-trailing-slash", "Exec=/first/one/", true, ""},
        {"r-dots", "Exec=..", true, ""},
        {"s-dot-dot-path", "Exec=/usr/bin/../../first/one", true, "/first/one"},
        {"t-try-dot-dot-path", "TryExec=/first/folder/../one\nExec=one", true, "/first/one"},
        {"u-try-folder", "TryExec=/first/folder/\nExec=one", false, ""},
    };
    for (const auto& expected : cases) {
        tree.entry("/usr/share/applications/" + expected.id + ".desktop",
                   "Name=" + expected.id + "\n" + expected.lines);
    }
    const auto installed = tree.scan({{"PATH", "/first:/second"}});
    std::vector<std::string> listed;
    for (const auto& expected : cases) {
        const auto* application = find(installed, expected.id);
        EXPECT_EQ(application != nullptr, expected.listed) << expected.id;
        if (expected.listed) {
            listed.push_back(expected.id);
        }
        if (application != nullptr) {
            EXPECT_EQ(application->program.native(),
                      expected.program.empty() ? std::string() : tree.path(expected.program).native())
                << expected.id;
        }
    }
    EXPECT_EQ(ids(installed.applications), listed);
}

// Installed applications' entries as the desktop reads them: "NoDisplay=1"
// hides, the last of two names counts, and Exec is split as the desktop
// launches it (an unclosed quote runs nothing).
TEST(LinuxApplications, EntriesAreReadAsTheDesktopReadsThemAgreesWithTheDesktop) {
    LinuxApplicationTree tree;
    tree.program("/usr/bin/xterm");
    tree.entry("/usr/share/applications/not-shown.desktop", "Name=Not Shown\nExec=xterm\nNoDisplay=1");
    tree.entry("/usr/share/applications/twice.desktop", "Name=First\nName=Second\nExec=xterm");
    tree.entry("/usr/share/applications/open-quote.desktop", "Name=Open Quote\nExec=\"xterm");
    tree.entry("/usr/share/applications/single.desktop", "Name=Single\nExec=xterm -e 'top -d 1' %U");
    const auto installed = tree.scan({{"LANG", "C"}});
    EXPECT_EQ(ids(installed.applications), (std::vector<std::string>{"open-quote", "single", "twice"}));
    EXPECT_EQ(find(installed, "twice")->name, "Second");
    EXPECT_TRUE(find(installed, "open-quote")->exec.empty());
    EXPECT_EQ(find(installed, "single")->exec, (std::vector<std::string>{"xterm", "-e", "top -d 1"}));
}

TEST(LinuxApplications, NewUserAnAppImagesFileNameGivesItsNameAndVersion) {
    struct Case {
        const char* file;
        const char* name;
        const char* version;
    };
    const Case cases[] = {
        {"Gizmo-0.9-x86_64.AppImage", "Gizmo", "0.9"},
        {"Gizmo-0.9-x86_64.appimage", "Gizmo", "0.9"},
        {"Foo_Bar-v2.1.3-aarch64.AppImage", "Foo_Bar", "2.1.3"},
        {"Editor_1.4_amd64.AppImage", "Editor", "1.4"},
        {"Tool-x86_64.AppImage", "Tool", ""},
        {"Tool.AppImage", "Tool", ""},
        {"Tool2-3.AppImage", "Tool2", "3"},
        {"My-App-2024.01.AppImage", "My-App", "2024.01"},
        {"v2.AppImage", "v2", ""},
        {"-1.0.AppImage", "-1.0", ""},
        {"gizmo", "gizmo", ""},
        // A name that would be a path part: the file name stands for it.
        {"..-1.AppImage", "..-1.AppImage", ""},
        {".-2_x86_64.AppImage", ".-2_x86_64.AppImage", ""},
        {"...AppImage", "...AppImage", ""},
        {"..AppImage", "..AppImage", ""},
        {".AppImage", ".AppImage", ""},
    };
    for (const auto& c : cases) {
        const auto named = LinuxApplication::appImageName(c.file);
        EXPECT_EQ(named.name, c.name) << c.file;
        EXPECT_EQ(named.version, c.version) << c.file;
        EXPECT_EQ(LinuxApplication::fromAppImage(std::string("/home/user/Downloads/") + c.file).name, c.name) << c.file;
    }
}

TEST(LinuxApplications, NewUserAnAppImageWithoutAnEntryIsAnApplicationAndRememberedOnceGone) {
    TemporaryFolder folder;
    const auto image = folder.write("Downloads/Gizmo-0.9-x86_64.AppImage", "image");
    const auto marked = folder.write("Downloads/gizmo", std::string("\x7f"
                                                                    "ELF\x02\x01\x01\x00"
                                                                    "AI\x02",
                                                                    11));
    const auto plain = folder.write("Downloads/notes", std::string("\x7f"
                                                                   "ELF\x02\x01\x01\x00\x00\x00\x00",
                                                                   11));
    EXPECT_TRUE(LinuxApplication::isAppImage(image));
    EXPECT_TRUE(LinuxApplication::isAppImage(marked));
    EXPECT_FALSE(LinuxApplication::isAppImage(plain));
    EXPECT_FALSE(LinuxApplication::isAppImage(folder / "Missing"));

    const auto application = LinuxApplication::fromAppImage(image);
    EXPECT_EQ(application.kind, LinuxApplicationKind::appImage);
    EXPECT_EQ(application.name, "Gizmo");
    EXPECT_EQ(application.version, "0.9");
    EXPECT_EQ(application.location, image);
    EXPECT_EQ(application.program, image);
    EXPECT_EQ(application.entry, image);
    EXPECT_TRUE(application.desktopID.empty());
    // A file's name is no identity: only a hint, by its tokens.
    EXPECT_TRUE(application.identifier.empty());
    EXPECT_EQ(application.identifiers(), std::vector<std::string>{});
    EXPECT_FALSE(application.claims("Gizmo"));
    const auto tokens = application.tokens();
    EXPECT_NE(std::find(tokens.begin(), tokens.end(), "gizmo"), tokens.end());

    // Gone (moved to the Trash), it is the same application from what was
    // remembered, and without a memory what its file name says.
    auto gone = LinuxApplication::fromRemembered(image, application.remembered());
    EXPECT_EQ(gone, application);
    const auto bare = LinuxApplication::fromRemembered(image, {});
    EXPECT_TRUE(bare.desktopID.empty());
    EXPECT_TRUE(bare.identifier.empty());
    EXPECT_EQ(bare.name, "Gizmo");
}

TEST(LinuxApplications, AnAppImagesNameRememberedAsItsIdentifierIsReadAsANameBelongsToIt) {
    // Earlier versions remembered the name an AppImage's file name carries
    // first, as its identifier.
    const std::filesystem::path image = "/home/user/Downloads/Gizmo-0.9-x86_64.AppImage";
    const auto older = LinuxApplication::fromRemembered(image, {"Gizmo", "kind/appImage", "name/Gizmo"});
    EXPECT_TRUE(older.identifier.empty());
    EXPECT_EQ(older.name, "Gizmo");
    EXPECT_EQ(older.kind, LinuxApplicationKind::appImage);
    // A desktop entry's remembered identifier stays what it is.
    const auto entry =
        LinuxApplication::fromRemembered("/home/user/.local/share/applications/gizmo.desktop", {"Gizmo", "name/Gizmo"});
    EXPECT_EQ(entry.identifier, "Gizmo");
}
