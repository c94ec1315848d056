#include "Measurement/PathContainment.h"
#include "Measurement/ScanContainment.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace duruzivoza;
namespace fs = std::filesystem;

namespace {

using Verdict = PathContainment::Verdict;

// A searched folder "home" with an outside folder beside it, and links of
// every kind between them.
struct ContainmentTree {
    test::TemporaryFolder folder;
    fs::path home;
    fs::path outside;

    ContainmentTree() {
        home = folder.folder("real-home");
        outside = folder.folder("outside");
        folder.write("outside/secret.txt", "outside");
        folder.write("outside/inner/file", "outside");
        folder.write("real-home/cache/file", "inside");
        folder.write("real-home/data/file", "inside");
        folder.write("real-home/name..with..dots", "inside");
        fs::create_symlink(outside, home / "linked-out");
        fs::create_symlink(home / "data", home / "linked-in");
        fs::create_symlink(outside / "secret.txt", home / "file-link");
        // The home itself reached through a link, as with "/home -> /data/home".
        fs::create_symlink(home, folder / "home-link");
    }
};

std::optional<std::string> noMounts() { return std::string(); }

} // namespace

TEST(PathContainment, TellsWhetherAPlaceReallyLiesInsideTheSearchedFolder) {
    ContainmentTree tree;
    const fs::path home = tree.home;
    const fs::path viaLink = tree.folder / "home-link";
    struct Case {
        const char* what;
        fs::path searched;
        fs::path place;
        Verdict verdict;
    };
    const std::vector<Case> cases{
        {"a plain file inside", home, home / "cache/file", Verdict::inside},
        {"a plain folder inside", home, home / "cache", Verdict::inside},
        {"a trailing slash changes nothing", home, fs::path(home.string() + "/cache/"), Verdict::inside},
        {"the slot itself is a link to a folder", home, home / "linked-out", Verdict::placeIsLink},
        {"the slot itself is a link to a file", home, home / "file-link", Verdict::placeIsLink},
        {"a linked ancestor below the searched folder leads out", home, home / "linked-out/secret.txt",
         Verdict::leadsOut},
        {"deeper through the same link", home, home / "linked-out/inner/file", Verdict::leadsOut},
        {"a linked ancestor that stays inside", home, home / "linked-in/file", Verdict::inside},
        {"a link above the searched folder", viaLink, viaLink / "cache/file", Verdict::inside},
        {"the searched folder reached through a link, the place written plainly", viaLink, home / "cache/file",
         Verdict::notBelow},
        {"dots inside a name are a name", home, home / "name..with..dots", Verdict::inside},
        {"a .. component", home, home / "cache/../../outside/secret.txt", Verdict::notBelow},
        {"a . component", home, home / "./cache/file", Verdict::notBelow},
        {"a relative place", home, fs::path("cache/file"), Verdict::notBelow},
        {"the searched folder itself", home, home, Verdict::notBelow},
        {"a sibling whose name starts like the folder", home, fs::path(home.string() + "-other/x"), Verdict::notBelow},
        {"outside altogether", home, tree.outside / "secret.txt", Verdict::notBelow},
        {"nothing there", home, home / "cache/gone", Verdict::missing},
    };
    for (const auto& c : cases) {
        PathContainment containment(c.searched, noMounts);
        EXPECT_EQ(PathContainment::name(containment.check(c.place)), PathContainment::name(c.verdict)) << c.what;
    }
}

TEST(PathContainment, ABindMountBelowTheSearchedFolderLeadsOutAWholeFileSystemDoesNot) {
    ContainmentTree tree;
    const fs::path real = fs::canonical(tree.home);
    tree.folder.write("real-home/bound/file", "shown from elsewhere");
    tree.folder.write("real-home/disk/file", "on its own disk");
    // mountinfo lines: id parent major:minor root mount-point options - type source super-options.
    const std::string table = "20 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                              "30 20 8:1 /srv/elsewhere " +
                              (real / "bound").string() +
                              " rw - ext4 /dev/sda1 rw\n"
                              "31 20 8:2 / " +
                              (real / "disk").string() +
                              " rw - ext4 /dev/sdb1 rw\n"
                              "32 20 0:40 / " +
                              (real / "cache/file").string() + " rw - tmpfs tmpfs rw\n";
    PathContainment containment(tree.home, [table] { return std::optional<std::string>(table); });
    EXPECT_EQ(containment.check(tree.home / "bound/file"), Verdict::throughMount);
    EXPECT_EQ(containment.check(tree.home / "bound"), Verdict::throughMount);
    EXPECT_EQ(containment.check(tree.home / "disk/file"), Verdict::inside);
    EXPECT_EQ(containment.check(tree.home / "cache/file"), Verdict::throughMount);
    EXPECT_EQ(containment.check(tree.home / "data/file"), Verdict::inside);

    // A bind mount above the searched folder is the folder's own business.
    const std::string above = "30 20 8:1 /data/home " + real.parent_path().string() + " rw - ext4 /dev/sda1 rw\n";
    PathContainment under(tree.home, [above] { return std::optional<std::string>(above); });
    EXPECT_EQ(under.check(tree.home / "data/file"), Verdict::inside);
}

TEST(ScanContainment, RowsThatLeadOutArePassedOverAndKeptRowsCarryTheirIdentities) {
    ContainmentTree tree;
    auto row = [](std::string id, std::optional<fs::path> path, RemovalMethod method = RemovalMethod::trash()) {
        CleanupItem item;
        item.id = std::move(id);
        item.path = std::move(path);
        item.risk = RiskTier::on;
        item.method = std::move(method);
        return item;
    };
    ScanResult result;
    result.items.push_back(row("inside", tree.home / "cache/file"));
    result.items.push_back(row("link", tree.home / "linked-out", RemovalMethod::permanent()));
    result.items.push_back(row("through", tree.home / "linked-out/secret.txt"));
    auto twoPaths = row("two", std::nullopt);
    twoPaths.removalPaths = {tree.home / "data/file", tree.home / "linked-out/inner"};
    result.items.push_back(twoPaths);
    auto info = row("info", tree.home / "linked-out/secret.txt");
    info.risk = RiskTier::info;
    result.items.push_back(info);
    result.items.push_back(row("gone", tree.home / "cache/gone"));

    ScanContainment containment({tree.home}, noMounts, {}, ScanContainment::measuring(tree.home));
    const auto passed = containment.apply(result);

    std::vector<std::string> kept;
    for (const auto& item : result.items) {
        kept.push_back(item.id);
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"inside", "two", "info", "gone"}));
    ASSERT_EQ(passed.size(), 3u);
    EXPECT_EQ(passed[0].itemID, "link");
    EXPECT_EQ(passed[0].verdict, PathContainment::Verdict::placeIsLink);
    EXPECT_EQ(passed[1].verdict, PathContainment::Verdict::leadsOut);
    EXPECT_EQ(passed[2].itemID, "two");
    EXPECT_EQ(passed[2].path, tree.home / "linked-out/inner");

    ASSERT_EQ(result.items[0].scanIdentities.size(), 1u);
    const auto& identity = result.items[0].scanIdentities[0];
    EXPECT_EQ(identity.path, tree.home / "cache/file");
    EXPECT_EQ(identity.kind, ScanIdentity::Kind::file);
    EXPECT_TRUE(identity.changeTime.has_value());
    // A row of several places keeps those inside.
    EXPECT_EQ(result.items[1].removalPaths, std::vector<fs::path>{tree.home / "data/file"});
    ASSERT_EQ(result.items[1].scanIdentities.size(), 1u);
    // A place gone since the module found it has nothing to identify.
    EXPECT_TRUE(result.items[3].scanIdentities.empty());

    // A row whose places all lead out goes.
    ScanResult allOut;
    auto outward = row("out", std::nullopt);
    outward.removalPaths = {tree.home / "linked-out/inner", tree.home / "file-link"};
    allOut.items.push_back(outward);
    EXPECT_EQ(containment.apply(allOut).size(), 2u);
    EXPECT_TRUE(allOut.items.empty());
}

TEST(ScanContainment, TheDeepestSearchedFolderDecides) {
    ContainmentTree tree;
    // The cache folder is searched in its own right: a link above it is its
    // owner's choice, so the rows below a linked cache folder stay.
    fs::create_symlink(tree.outside, tree.home / "linked-cache");
    auto item = CleanupItem();
    item.id = "cache-row";
    item.path = tree.home / "linked-cache/inner/file";
    item.risk = RiskTier::on;
    item.method = RemovalMethod::trash();
    ScanResult result;
    result.items.push_back(item);
    ScanContainment homeOnly({tree.home}, noMounts, {}, ScanContainment::measuring(tree.home));
    auto copy = result;
    EXPECT_EQ(homeOnly.apply(copy).size(), 1u);
    ScanContainment withCache({tree.home, tree.home / "linked-cache"}, noMounts, {},
                              ScanContainment::measuring(tree.home));
    EXPECT_TRUE(withCache.apply(result).empty());
    EXPECT_EQ(result.items.size(), 1u);
}

TEST(ScanContainment, ALinuxApplicationsProgramLinkIsKeptAsTheLinkOnlyInsideItsFolder) {
    ContainmentTree tree;
    tree.folder.folder("real-home/.local/bin");
    fs::create_symlink(tree.outside / "secret.txt", tree.home / ".local/bin/tool");
    // A folder of links that is itself a link elsewhere holds none of them.
    tree.folder.folder("outside/bin");
    fs::create_symlink(tree.outside / "secret.txt", tree.outside / "bin/other");
    fs::create_symlink(tree.outside / "bin", tree.home / "bin");
    auto row = [](std::string id, fs::path path, bool linkItself) {
        CleanupItem item;
        item.id = std::move(id);
        item.path = std::move(path);
        item.risk = RiskTier::on;
        item.method = RemovalMethod::trash();
        item.removesLinkItself = linkItself;
        return item;
    };
    ScanResult result;
    result.items.push_back(row("the-link", tree.home / ".local/bin/tool", true));
    result.items.push_back(row("not-said", tree.home / ".local/bin/tool", false));
    result.items.push_back(row("linked-folder", tree.home / "bin/other", true));
    ScanContainment containment({tree.home}, noMounts, {}, ScanContainment::measuring(tree.home));
    containment.apply(result);
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_EQ(result.items[0].id, "the-link");
    // The identity is the link's own, so the removal acts on the link.
    ASSERT_EQ(result.items[0].scanIdentities.size(), 1u);
    EXPECT_EQ(result.items[0].scanIdentities[0].kind, ScanIdentity::Kind::link);
}

// A Trash row deletes its items that are links as the links: each is kept
// while the Trash folder holding it lies inside the searched folder, beside
// the row's other items. A row without the mark still loses its links, and a
// Trash folder reached through a link holds none.
TEST(ScanContainment, ShippedPathATrashRowKeepsItsLinkItemsAsEntries) {
    ContainmentTree tree;
    tree.folder.write("real-home/.local/share/Trash/files/note.txt", "x");
    tree.folder.write("real-home/.local/share/Trash/info/note.txt.trashinfo", "[Trash Info]\n");
    fs::create_symlink(tree.outside / "inner", tree.home / ".local/share/Trash/files/folder-link");
    fs::create_symlink(tree.outside / "secret.txt", tree.home / ".local/share/Trash/files/file-link");
    tree.folder.folder("outside/other-trash/files");
    fs::create_symlink(tree.outside / "secret.txt", tree.outside / "other-trash/files/far-link");
    fs::create_symlink(tree.outside / "other-trash", tree.home / "linked-trash");
    const fs::path files = tree.home / ".local/share/Trash/files";
    auto row = [&](std::string id, bool asEntries, std::vector<fs::path> paths) {
        CleanupItem item;
        item.id = std::move(id);
        item.path = tree.home / ".local/share/Trash";
        item.risk = RiskTier::off;
        item.method = RemovalMethod::permanent();
        item.removalPaths = std::move(paths);
        item.removesLinksAsEntries = asEntries;
        return item;
    };
    const std::vector<fs::path> items{files / "file-link", files / "folder-link", files / "note.txt",
                                      tree.home / ".local/share/Trash/info/note.txt.trashinfo"};
    ScanResult result;
    result.items.push_back(row("trash", true, items));
    result.items.push_back(row("not-a-trash", false, items));
    result.items.push_back(row("linked-trash", true, {tree.home / "linked-trash/files/far-link"}));
    ScanContainment containment({tree.home}, noMounts, {}, ScanContainment::measuring(tree.home));
    containment.apply(result);
    ASSERT_EQ(result.items.size(), 2u);
    EXPECT_EQ(result.items[0].id, "trash");
    EXPECT_EQ(result.items[0].removalPaths, items);
    for (const auto& path : {files / "file-link", files / "folder-link"}) {
        const auto identity = ScanIdentity::find(result.items[0].scanIdentities, path);
        ASSERT_TRUE(identity) << path;
        EXPECT_EQ(identity->kind, ScanIdentity::Kind::link) << "the link's own identity: " << path;
    }
    EXPECT_EQ(result.items[1].id, "not-a-trash");
    EXPECT_EQ(result.items[1].removalPaths,
              (std::vector<fs::path>{files / "note.txt", tree.home / ".local/share/Trash/info/note.txt.trashinfo"}));
}
