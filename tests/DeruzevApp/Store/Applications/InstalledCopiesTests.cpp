#include "Modules/Uninstaller/LinuxApplicationFixture.h"
#include "Store/Applications/InstalledCopies.h"

#include <gtest/gtest.h>

using namespace deruzev;
using duruzivoza::test::LinuxApplicationTree;
namespace fs = std::filesystem;

TEST(InstalledCopiesLinuxApplication, OtherInstallationsWithTheSameIdAreTheCopies) {
    LinuxApplicationTree tree;
    tree.program("/usr/bin/paint");
    const auto package = tree.entry("/usr/share/applications/org.maker.Paint.desktop", "Name=Paint\nExec=paint");
    tree.package("paint", "1.0", {"/usr/bin/paint", "/usr/share/applications/org.maker.Paint.desktop"});
    const auto user = tree.entry("~/.local/share/flatpak/exports/share/applications/org.maker.Paint.desktop",
                                 "Name=Paint\nExec=/usr/bin/flatpak run org.maker.Paint\nX-Flatpak=org.maker.Paint");
    const auto system = tree.entry("/var/lib/flatpak/exports/share/applications/org.maker.Paint.desktop",
                                   "Name=Paint\nExec=/usr/bin/flatpak run org.maker.Paint\nX-Flatpak=org.maker.Paint");
    const auto image = tree.program("~/Apps/Paint.AppImage");
    const auto trashed = tree.entry("/trash/Trash/files/share/applications/org.maker.Paint.desktop",
                                    "Name=Paint\nExec=" + image.string());
    tree.entry("/usr/share/applications/org.other.Draw.desktop", "Name=Draw\nExec=paint");
    const auto gone =
        tree.entry("/opt/share/applications/org.maker.Paint.desktop", "Name=Paint\nExec=/opt/paint/paint");
    // The user's installation reached through a link to its folder.
    fs::create_directory_symlink(user.parent_path(), tree.path("~/linked"));

    auto installed =
        tree.scan({{"XDG_DATA_DIRS", tree.root().string() + "/usr/share:" + tree.root().string() +
                                         "/trash/Trash/files/share:" + tree.root().string() + "/opt/share"}});
    fs::remove(gone);

    struct Case {
        const char* title;
        std::string identifier;
        fs::path besides;
        std::vector<fs::path> expected;
    };
    const std::vector<Case> cases{
        {"the user's Flatpak: the package and the system's Flatpak", "org.maker.Paint", user, {package, system}},
        {"the same through a linked folder",
         "org.maker.Paint",
         tree.path("~/linked/org.maker.Paint.desktop"),
         {package, system}},
        {"the package: both Flatpaks", "org.maker.Paint", package, {user, system}},
        {"a gone target: every copy",
         "org.maker.Paint",
         tree.path("~/Applications/Paint.AppImage"),
         {user, package, system}},
        {"an id nobody has", "org.nobody.App", package, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto copies = InstalledCopies::elsewhere(c.identifier, c.besides, installed);
        std::sort(copies.begin(), copies.end());
        auto expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(copies, expected);
        EXPECT_EQ(std::count(copies.begin(), copies.end(), trashed), 0);
    }
    EXPECT_TRUE(InstalledCopies::over({})("org.maker.Paint", user).empty());
    auto shared = std::make_shared<const duruzivoza::LinuxApplications>(installed);
    EXPECT_EQ(InstalledCopies::over([shared] { return shared; })("org.maker.Paint", package).size(), 2u);
}
