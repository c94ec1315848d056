#include "Modules/Uninstaller/LinuxApplicationFixture.h"
#include "Modules/Uninstaller/ResidueInventory.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace duruzivoza;
using namespace duruzivoza::test;
namespace fs = std::filesystem;

namespace {

LinuxApplication paint(const LinuxApplicationTree& tree) {
    LinuxApplication application;
    application.desktopID = "org.maker.Paint";
    application.identifier = "org.maker.Paint";
    application.entry = tree.path("~/.local/share/flatpak/exports/share/applications/org.maker.Paint.desktop");
    application.name = application.unlocalizedName = "Maker Paint";
    application.kind = LinuxApplicationKind::flatpak;
    application.program = tree.path("/usr/bin/flatpak");
    application.icon = "org.maker.Paint";
    return application;
}

LinuxApplication viewer(const LinuxApplicationTree& tree) {
    LinuxApplication application;
    application.desktopID = application.identifier = "org.sample.Viewer";
    application.entry = tree.path("/usr/share/applications/org.sample.Viewer.desktop");
    application.name = application.unlocalizedName = "Viewer";
    application.kind = LinuxApplicationKind::package;
    application.packageName = "viewer";
    return application;
}

std::string relative(const LinuxApplicationTree& tree, const fs::path& path) {
    return "~/" + path.lexically_relative(tree.home()).string();
}

} // namespace

TEST(ResidueInventory, LinuxApplicationResidueIsPlacedOnceAndNeverThroughALink) {
    LinuxApplicationTree tree;
    tree.folder().folder("home/user/.config/org.maker.Paint");
    tree.folder().folder("home/user/.var/app/org.maker.Paint");
    tree.folder().folder("home/user/.local/share/makerpaint");
    tree.folder().folder("home/user/.local/state/Maker Paint");
    tree.folder().folder("home/user/.paint");
    tree.folder().folder("home/user/.MakerPaint");
    tree.folder().folder("home/user/.config/gimp");
    tree.write("~/.local/share/applications/org.maker.Paint.desktop", "[Desktop Entry]\nName=Paint\n");
    tree.write("~/.local/share/icons/hicolor/48x48/apps/org.maker.Paint.png", "png");
    tree.write("~/.local/share/icons/hicolor/48x48/apps/org.other.App.png", "png");
    tree.write("~/.config/autostart/paint-tray.desktop",
               "[Desktop Entry]\nExec=/usr/bin/flatpak run org.maker.Paint\nX-Flatpak=org.maker.Paint\n");
    tree.write("~/.config/autostart/other.desktop", "[Desktop Entry]\nExec=/usr/bin/flatpak run org.other.App\n");
    // A link in a slot is never offered, whatever it points to.
    tree.folder().folder("home/user/elsewhere");
    tree.folder().folder("home/user/.cache");
    fs::create_directory_symlink(tree.path("~/elsewhere"), tree.path("~/.cache/org.maker.Paint"));
    fs::create_directory_symlink(tree.path("~/elsewhere"), tree.path("~/.local/share/paint"));
    // Shared: a program on PATH and another package answer for "viewer" and
    // "paint"; another installed application claims a nested identifier.
    tree.folder().folder("home/user/.config/paint");
    tree.program("/usr/bin/paint");
    tree.folder().folder("home/user/.cache/Viewer");
    tree.folder().folder("home/user/.config/org.maker.Paint.Plugins");
    // Claimed by another module.
    tree.folder().folder("home/user/.cache/makerpaint");

    LinuxApplications among;
    among.applications = {paint(tree), viewer(tree)};
    auto plugins = viewer(tree);
    plugins.identifier = plugins.desktopID = "org.maker.Paint.Plugins";
    plugins.name = plugins.unlocalizedName = "Plugins";
    plugins.packageName.clear();
    among.applications.push_back(plugins);
    DebianPackageDatabase packages;
    packages.add({"viewer", "1", "optional", false, 0}, {});

    ResidueInventory inventory(tree.locations(), {tree.path("~/.cache/makerpaint")}, nullptr);
    auto target = paint(tree);
    const auto residue = inventory.residue(target, among, packages);

    std::vector<std::pair<std::string, ResidueMatch::Kind>> findings;
    for (const auto& finding : residue.findings) {
        findings.emplace_back(relative(tree, finding.url), finding.match.kind);
    }
    using Kind = ResidueMatch::Kind;
    EXPECT_EQ(findings, (std::vector<std::pair<std::string, Kind>>{
                            {"~/.config/org.maker.Paint", Kind::identifier},
                            {"~/.var/app/org.maker.Paint", Kind::identifier},
                            {"~/.local/share/applications/org.maker.Paint.desktop", Kind::identifier},
                            {"~/.config/autostart/paint-tray.desktop", Kind::identifier},
                            {"~/.local/share/icons/hicolor/48x48/apps/org.maker.Paint.png", Kind::identifier},
                            {"~/.local/share/makerpaint", Kind::productName},
                            {"~/.local/state/Maker Paint", Kind::productName},
                            {"~/.MakerPaint", Kind::dotDirectory},
                        }));
    EXPECT_EQ(residue.findings[0].kind, ResidueKind::preferences);
    EXPECT_EQ(residue.findings[6].kind, ResidueKind::savedState);
    EXPECT_EQ(residue.claimedElsewhere, (std::vector<fs::path>{tree.path("~/.cache/makerpaint")}));

    std::vector<std::string> shared;
    for (const auto& one : residue.sharedIdentifiers) {
        shared.push_back(relative(tree, one.url));
    }
    // "~/.config/paint" and "~/.paint": a program on PATH is called so too.
    EXPECT_EQ(shared, (std::vector<std::string>{"~/.config/paint", "~/.paint"}));
    EXPECT_EQ(residue.sharedIdentifiers[0].otherApplications, (std::vector<fs::path>{tree.path("/usr/bin/paint")}));

    // The viewer's own folder is shared with nothing: the package is its own.
    const auto viewerResidue = inventory.residue(viewer(tree), among, packages);
    ASSERT_EQ(viewerResidue.findings.size(), 1U);
    EXPECT_EQ(viewerResidue.findings[0].url, tree.path("~/.cache/Viewer"));
}

TEST(ResidueInventory, LinuxApplicationLeftoversAreFoldersNoInstalledApplicationClaims) {
    LinuxApplicationTree tree;
    tree.folder().folder("home/user/.var/app/org.gone.App");
    tree.folder().folder("home/user/.var/app/org.maker.Paint");
    tree.folder().folder("home/user/.config/com.old.Tool");
    tree.folder().folder("home/user/.config/org.maker.Paint.Helper");
    tree.folder().folder("home/user/.config/Foo.Bar.txt");
    tree.folder().folder("home/user/.config/1.2.3");
    tree.folder().folder("home/user/.local/share/io.claimed.App");
    tree.folder().folder("home/user/elsewhere");
    tree.folder().folder("home/user/.cache");
    fs::create_directory_symlink(tree.path("~/elsewhere"), tree.path("~/.cache/io.linked.App"));

    LinuxApplications among;
    among.applications = {paint(tree)};
    ResidueInventory inventory(tree.locations(), {tree.path("~/.local/share/io.claimed.App")}, nullptr);
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& leftover : inventory.leftovers(among)) {
        found.emplace_back(relative(tree, leftover.url), leftover.identifier);
    }
    EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{
                         {"~/.var/app/org.gone.App", "org.gone.App"},
                         {"~/.config/com.old.Tool", "com.old.Tool"},
                     }));
}

TEST(ResidueInventory, LinuxApplicationSlotsOfferedOnlyInsideTheirFolder) {
    LinuxApplicationTree tree;
    const auto folder = tree.folder().folder("home/user/.config");
    tree.folder().folder("home/user/.config/real");
    tree.folder().folder("home/user/outside");
    fs::create_directory_symlink(tree.path("~/outside"), folder / "linked");
    fs::create_symlink(tree.path("~/missing"), folder / "dangling");
    EXPECT_TRUE(ResidueInventory::isOfferable(folder / "real", folder, nullptr));
    EXPECT_FALSE(ResidueInventory::isOfferable(folder / "linked", folder, nullptr));
    EXPECT_FALSE(ResidueInventory::isOfferable(folder / "dangling", folder, nullptr));
    EXPECT_FALSE(ResidueInventory::isOfferable(folder / "absent", folder, nullptr));
    EXPECT_FALSE(ResidueInventory::isOfferable(tree.path("~/outside"), folder, nullptr));
    // A folder reached through a linked home (XDG_CONFIG_HOME set to a link)
    // is judged by where it really lies; a slot is judged only in the folder
    // it was found in, as written.
    fs::create_directory_symlink(tree.path("~/.config"), tree.path("~/config-link"));
    EXPECT_TRUE(ResidueInventory::isOfferable(tree.path("~/config-link/real"), tree.path("~/config-link"), nullptr));
    EXPECT_FALSE(ResidueInventory::isOfferable(tree.path("~/config-link/real"), folder, nullptr));
}

TEST(ResidueInventory, ALinuxApplicationSlotShownThroughABindMountIsNeverOffered) {
    LinuxApplicationTree tree;
    tree.write("~/.config/dev.zed.Zed/settings.json", "{}");
    tree.write("~/.local/share/dev.zed.Zed/db", "data");
    tree.write("~/.local/share/org.gone.Tool/db", "data");
    tree.write("~/.cache/dev.zed.Zed/blob", "data");
    tree.write("~/.config/io.bound.Gone/file", "data");
    tree.program("~/.local/opt/Zed/bin/zed");
    tree.entry("~/.local/share/applications/dev.zed.Zed.desktop",
               "Name=Zed\nExec=" + tree.home().string() + "/.local/opt/Zed/bin/zed");
    const auto installed = tree.scan();
    const auto* zed = installed.application(tree.path("~/.local/share/applications/dev.zed.Zed.desktop"));
    ASSERT_NE(zed, nullptr);

    // The settings folder and a leftover are another folder's files shown
    // here by bind mounts (mountinfo: id parent major:minor root mount-point
    // options - type source super-options); the data folder is a disk mounted
    // on the slot itself, which no removal could take either. The cache
    // folder is plain.
    const auto real = [&](const std::string& place) { return fs::canonical(tree.path(place)).string(); };
    const std::string table = "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                              "30 20 8:1 /srv/shared " +
                              real("~/.config/dev.zed.Zed") +
                              " rw - ext4 /dev/sda1 rw\n"
                              "31 20 8:1 /srv/other " +
                              real("~/.config/io.bound.Gone") +
                              " rw - ext4 /dev/sda1 rw\n"
                              "32 20 8:2 / " +
                              real("~/.local/share/dev.zed.Zed") + " rw - ext4 /dev/sdb1 rw\n";
    const ResidueInventory inventory(tree.locations(), {}, [table] { return std::optional<std::string>(table); });
    const auto residue = inventory.residue(*zed, installed, {});
    std::vector<fs::path> offered;
    for (const auto& finding : residue.findings) {
        offered.push_back(finding.url);
    }
    EXPECT_EQ(std::count(offered.begin(), offered.end(), tree.path("~/.config/dev.zed.Zed")), 0);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), tree.path("~/.local/share/dev.zed.Zed")), 0);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), tree.path("~/.cache/dev.zed.Zed")), 1);

    std::vector<fs::path> leftovers;
    for (const auto& leftover : inventory.leftovers(installed)) {
        leftovers.push_back(leftover.url);
    }
    EXPECT_EQ(leftovers, std::vector<fs::path>{tree.path("~/.local/share/org.gone.Tool")});

    // Without a mount table both are offered as before.
    const ResidueInventory unmounted(tree.locations(), {}, [] { return std::optional<std::string>(); });
    std::vector<fs::path> plain;
    for (const auto& finding : unmounted.residue(*zed, installed, {}).findings) {
        plain.push_back(finding.url);
    }
    EXPECT_EQ(std::count(plain.begin(), plain.end(), tree.path("~/.config/dev.zed.Zed")), 1);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), tree.path("~/.local/share/dev.zed.Zed")), 1);
    EXPECT_EQ(unmounted.leftovers(installed).size(), 2U);
}

TEST(ResidueInventory, AUserLocalLinuxApplicationsPiecesAreItsResidueEachForWhatItIs) {
    LinuxApplicationTree tree;
    // Zed in its own folder, started from a program link on PATH, by a user
    // service and at login; Tool an AppImage with a link in ~/bin.
    const auto zed = tree.program("~/Applications/Zed/bin/zed");
    tree.program("~/Applications/Zed/bin/zed-helper");
    fs::create_directories(tree.path("~/.local/bin"));
    fs::create_symlink(zed, tree.path("~/.local/bin/zed"));
    fs::create_symlink("../../Applications/Zed/bin/zed-helper", tree.path("~/.local/bin/zed-helper"));
    tree.program("~/elsewhere/other");
    fs::create_symlink(tree.path("~/elsewhere/other"), tree.path("~/.local/bin/other"));
    tree.program("~/.local/bin/plain-zed-named");
    const auto image = tree.program("~/Applications/Tool.AppImage");
    fs::create_directories(tree.path("~/bin"));
    fs::create_symlink(image, tree.path("~/bin/tool"));
    tree.entry("~/.local/share/applications/dev.zed.Zed.desktop", "Name=Zed\nExec=zed %U\nIcon=zed");
    tree.entry("~/.local/share/applications/appimagekit-tool.desktop", "Name=Tool\nExec=" + image.string());
    tree.write("~/.config/systemd/user/zed-sync.service",
               "[Unit]\nDescription=sync\n[Service]\nExecStart=-" + zed.string() + " --sync\n");
    tree.write("~/.config/systemd/user/other.service", "[Service]\nExecStart=/usr/bin/true\n");
    fs::create_directories(tree.path("~/.config/systemd/user/default.target.wants"));
    fs::create_symlink("../zed-sync.service",
                       tree.path("~/.config/systemd/user/default.target.wants/zed-sync.service"));
    fs::create_symlink("../other.service", tree.path("~/.config/systemd/user/default.target.wants/other.service"));
    // Bare "zed" is looked up on PATH: ~/.local/bin comes first.
    tree.write("~/.config/autostart/zed-tray.desktop", "[Desktop Entry]\nType=Application\nExec=zed --tray\n");
    tree.write("~/.config/autostart/unrelated.desktop", "[Desktop Entry]\nType=Application\nExec=other\n");
    tree.write("~/.local/share/icons/hicolor/64x64/apps/zed.png", "png");
    const std::map<std::string, std::string> environment{{"PATH", tree.path("~/.local/bin").string() + ":/usr/bin"}};
    const auto installed = tree.scan(environment);
    const auto* application = installed.application(tree.path("~/.local/share/applications/dev.zed.Zed.desktop"));
    ASSERT_NE(application, nullptr);
    // Its program is the link on PATH; the folder it leads into makes it the
    // user's own application.
    EXPECT_EQ(application->kind, LinuxApplicationKind::userLocal);
    EXPECT_EQ(application->location, tree.path("~/Applications/Zed"));

    ResidueInventory inventory(tree.locations(environment), {}, nullptr);
    std::vector<std::pair<std::string, ResidueKind>> found;
    for (const auto& finding : inventory.residue(*application, installed, {}).findings) {
        found.emplace_back(relative(tree, finding.url), finding.kind);
    }
    EXPECT_EQ(found, (std::vector<std::pair<std::string, ResidueKind>>{
                         {"~/.local/share/applications/dev.zed.Zed.desktop", ResidueKind::menuEntry},
                         {"~/.config/autostart/zed-tray.desktop", ResidueKind::autostartEntry},
                         {"~/.local/share/icons/hicolor/64x64/apps/zed.png", ResidueKind::icon},
                         {"~/.local/bin/zed", ResidueKind::programLink},
                         {"~/.local/bin/zed-helper", ResidueKind::programLink},
                         {"~/.config/systemd/user/zed-sync.service", ResidueKind::userService},
                         {"~/.config/systemd/user/default.target.wants/zed-sync.service", ResidueKind::serviceLink},
                     }));

    const auto* tool = installed.application(tree.path("~/.local/share/applications/appimagekit-tool.desktop"));
    ASSERT_NE(tool, nullptr);
    ASSERT_EQ(tool->kind, LinuxApplicationKind::appImage);
    std::vector<std::string> toolPieces;
    for (const auto& finding : inventory.residue(*tool, installed, {}).findings) {
        toolPieces.push_back(relative(tree, finding.url));
    }
    EXPECT_EQ(toolPieces,
              (std::vector<std::string>{"~/.local/share/applications/appimagekit-tool.desktop", "~/bin/tool"}));

    // A folder of links that is itself a link elsewhere offers none of them.
    fs::rename(tree.path("~/bin"), tree.path("~/elsewhere/bin"));
    fs::create_directory_symlink(tree.path("~/elsewhere/bin"), tree.path("~/bin"));
    for (const auto& finding : inventory.residue(*tool, installed, {}).findings) {
        EXPECT_NE(finding.kind, ResidueKind::programLink) << finding.url;
    }
}

namespace {

LinuxApplication maker(const LinuxApplicationTree& tree) {
    LinuxApplication application;
    application.desktopID = application.identifier = "org.maker.Maker";
    application.entry = tree.path("~/.local/share/flatpak/exports/share/applications/org.maker.Maker.desktop");
    application.name = application.unlocalizedName = "Maker";
    application.kind = LinuxApplicationKind::flatpak;
    application.program = tree.path("/usr/bin/flatpak");
    application.icon = "org.maker.Maker";
    return application;
}

std::vector<fs::path> offeredPlaces(const ResidueInventory& inventory, const LinuxApplication& target,
                                    const LinuxApplications& among) {
    std::vector<fs::path> offered;
    for (const auto& finding : inventory.residue(target, among, {}).findings) {
        offered.push_back(finding.url);
    }
    for (const auto& leftover : inventory.leftovers(among)) {
        offered.push_back(leftover.url);
    }
    return offered;
}

} // namespace

// A subfolder of a home that is a link leading out (the user's desktop
// entries, autostart entries, icons, Flatpak data) yields nothing, however
// much of the application's residue the place it leads to holds.
// A unit's values as systemd reads them; a value holding a NUL byte has no
// place in a unit file and is left out.
TEST(ResidueInventory, FuzzFindingsUnitValuesWithNulBytesAreLeftOut) {
    struct Case {
        std::string text;
        std::vector<std::string> values;
    };
    const std::vector<Case> cases{
        {"[Service]\nExecStart=/usr/bin/a\nExecStart=/usr/bin/b\n", {"/usr/bin/a", "/usr/bin/b"}},
        {"[Service]\nExecStart=/home/u/Applications/" + std::string(1, '\0') + "/x\nExecStart=/usr/bin/b\n",
         {"/usr/bin/b"}},
        {"[Service]\nExecStart=/usr/bin/a \\\n  --flag", {"/usr/bin/a    --flag"}},
        {"[Unit]\nExecStart=/usr/bin/no\n[Service]\n#ExecStart=/usr/bin/no\nExecStart = /usr/bin/c", {"/usr/bin/c"}},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(ResidueInventory::unitValues(each.text, "Service", "ExecStart"), each.values) << each.text;
    }
}

// A unit's values as systemd's own parser reads them: blanks around the line,
// the key and the value go; a group header is a whole line; comments may sit
// inside a continued line; an even number of backslashes continues nothing.
TEST(ResidueInventory, UnitValuesAgreesWithTheDesktop) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> values;
    };
    const std::vector<Case> cases{
        {"a trailing blank", "[Service]\nExecStart=-/bin/sh -c \n", {"-/bin/sh -c"}},
        {"blanks and a tab around", "[Service]\n  ExecStart \t=  /usr/bin/a \t\r\n", {"/usr/bin/a"}},
        {"a header with blanks after it", "[Service]  \nExecStart=/usr/bin/a\n", {"/usr/bin/a"}},
        {"a line that only starts like a header", "[Service]junk\nExecStart=/usr/bin/no\n", {}},
        {"a broken header after a good one", "[Service]\nExecStart=/usr/bin/a\n[Install\n", {}},
        {"a comment inside a continued line",
         "[Service]\nExecStart=/usr/bin/a \\\n# note\n; note\n  --flag\n",
         {"/usr/bin/a    --flag"}},
        {"two backslashes continue nothing",
         "[Service]\nExecStart=/usr/bin/a \\\\\nExecStart=/usr/bin/b\n",
         {"/usr/bin/a \\\\", "/usr/bin/b"}},
        {"a continued last line", "[Service]\nExecStart=/usr/bin/a \\", {"/usr/bin/a"}},
        {"another group's key", "[Unit]\nExecStart=/usr/bin/no\n[Service]\nExecStartPre=/usr/bin/no\n", {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        EXPECT_EQ(ResidueInventory::unitValues(each.text, "Service", "ExecStart"), each.values);
    }
}

TEST(RemovalScopeResidue, LinkedSubfoldersOfTheHomesYieldNothing) {
    struct Case {
        const char* linked;
        std::vector<std::string> outside; // made in the folder the link leads to
    };
    const Case cases[] = {
        {"~/.local/share/applications", {"org.maker.Maker.desktop"}},
        {"~/.config/autostart", {"tray.desktop"}},
        {"~/.local/share/icons/hicolor", {"48x48/apps/org.maker.Maker.png"}},
        {"~/.var/app", {"org.maker.Maker/config", "org.gone.App/data"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linked);
        LinuxApplicationTree tree;
        for (const auto& file : c.outside) {
            tree.folder().write(
                "outside/" + file,
                "[Desktop Entry]\nExec=/usr/bin/flatpak run org.maker.Maker\nX-Flatpak=org.maker.Maker\n");
        }
        const auto linked = tree.path(c.linked);
        fs::create_directories(linked.parent_path());
        fs::create_directory_symlink(tree.folder() / "outside", linked);

        LinuxApplications among;
        among.applications = {maker(tree)};
        const ResidueInventory inventory(tree.locations(), {}, nullptr);
        for (const auto& place : offeredPlaces(inventory, maker(tree), among)) {
            ADD_FAILURE() << "offered " << place;
        }
    }
}

// The program's own folders, in every XDG home and by either of their names,
// are no application's residue and no gone application's leftover: not when
// the program runs from a build folder (nothing installed claims them), not
// when an application of the same name is uninstalled.
TEST(RemovalScopeResidue, TheProgramsOwnFoldersAreNeverOffered) {
    LinuxApplicationTree tree;
    for (const auto* home : {"~/.local/share", "~/.config", "~/.local/state", "~/.cache"}) {
        for (const auto* name : {"com.zelbrantovik.deruzev", "deruzev"}) {
            tree.write(std::string(home) + "/" + name + "/kept", "the program's own");
        }
    }
    tree.write("~/.local/share/org.gone.Tool/db", "a real leftover");
    LinuxApplication program;
    program.desktopID = "com.zelbrantovik.deruzev.desktop";
    program.identifier = "com.zelbrantovik.deruzev";
    program.entry = tree.path("~/.local/share/applications/com.zelbrantovik.deruzev.desktop");
    program.name = program.unlocalizedName = "Deruzev";
    program.kind = LinuxApplicationKind::userLocal;
    program.program = tree.path("~/.local/opt/deruzev/bin/deruzev");

    const ResidueInventory inventory(tree.locations(), {}, nullptr);
    EXPECT_EQ(offeredPlaces(inventory, program, LinuxApplications{}),
              std::vector<fs::path>{tree.path("~/.local/share/org.gone.Tool")});
    EXPECT_TRUE(inventory.residue(program, LinuxApplications{}, {}).findings.empty());
}

// An XDG home named by the environment that is the root, the home, a folder
// holding it, a system folder, relative or another user's falls back to its
// default below the home: the home's own folders, the root's and the system's
// are never taken for an application's residue or a leftover.
TEST(RemovalScopeResidue, RefusedXdgHomesFallBackAndOfferNothingOutside) {
    LinuxApplicationTree tree;
    tree.folder().folder("home/user/Maker");
    tree.folder().folder("home/user/org.maker.Gone");
    tree.folder().folder("root/org.maker.Gone");
    tree.folder().folder("root/etc/Maker");
    tree.folder().folder("root/etc/org.maker.Gone");
    tree.folder().folder("home/org.maker.Gone");
    const auto other = tree.folder().folder("root/data/other");
    tree.folder().folder("root/data/other/Maker");
    const bool canChown = ::geteuid() == 0 && ::chown(other.c_str(), 65534, 65534) == 0;
    tree.folder().folder("home/user/.config/Maker");

    struct Variable {
        const char* name;
        fs::path fallback;
    };
    const Variable variables[] = {{"XDG_CONFIG_HOME", tree.home() / ".config"},
                                  {"XDG_DATA_HOME", tree.home() / ".local/share"},
                                  {"XDG_CACHE_HOME", tree.home() / ".cache"},
                                  {"XDG_STATE_HOME", tree.home() / ".local/state"}};
    std::vector<std::string> values{"/", tree.home().string(), tree.home().parent_path().string(), "/etc", "relative"};
    if (canChown) {
        values.push_back("/data/other");
    }
    LinuxApplications among;
    among.applications = {maker(tree)};
    for (const auto& variable : variables) {
        for (const auto& value : values) {
            SCOPED_TRACE(std::string(variable.name) + "=" + value);
            const auto locations = tree.locations({{variable.name, value}});
            const std::map<std::string, fs::path> homes{{"XDG_CONFIG_HOME", locations.configHome()},
                                                        {"XDG_DATA_HOME", locations.dataHome()},
                                                        {"XDG_CACHE_HOME", locations.cacheHome()},
                                                        {"XDG_STATE_HOME", locations.stateHome()}};
            EXPECT_EQ(homes.at(variable.name), variable.fallback);
            const ResidueInventory inventory(locations, {}, nullptr);
            for (const auto& place : offeredPlaces(inventory, maker(tree), among)) {
                EXPECT_EQ(place, tree.path("~/.config/Maker"));
            }
        }
    }
}
