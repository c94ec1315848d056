#include "Removal/RemovalGuard.h"
#include "RemovalFakes.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace duruzivoza;
using duruzivoza::test::ScriptedFileSystemCalls;
using duruzivoza::test::TemporaryFolder;

namespace {

namespace fs = std::filesystem;
using Reason = RemovalRefusal::Reason;

TEST(RemovalGuard, RefusesTheRootHomeItsAncestorsAndSystemFolders) {
    TemporaryFolder folder;
    auto home = folder.folder("home/ayse");
    auto systemRoot = folder.folder("root");
    RemovalGuard guard(home, systemRoot);

    struct Case {
        fs::path path;
        std::optional<Reason> reason;
    };
    const Case cases[] = {
        {"/", Reason::systemRoot},
        {"//", Reason::systemRoot},
        {"", Reason::notPlain},
        {"relative/path", Reason::notPlain},
        {home / ".." / "ayse", Reason::notPlain},
        {home / "." / "x", Reason::notPlain},
        {home, Reason::homeFolder},
        {home.native() + "/", Reason::homeFolder},
        {home.native() + "//", Reason::homeFolder},
        {home.parent_path(), Reason::homeAncestor},
        {folder.path(), Reason::homeAncestor},
        {"/tmp", Reason::homeAncestor}, // the test home lies in the temporary folder
        {systemRoot, Reason::systemRoot},
        {"/usr", Reason::systemFolder},
        {"//usr/", Reason::systemFolder},
        {"/etc", Reason::systemFolder},
        {"/var", Reason::systemFolder},
        {"/lib64", Reason::systemFolder},
        {"/System", Reason::systemFolder},
        {"/Users", Reason::systemFolder},
        {systemRoot / "Library", Reason::systemFolder},
        {systemRoot / "Applications", Reason::systemFolder},
        {home / ".cache", std::nullopt},
        {home / ".cache/app", std::nullopt},
        {systemRoot / "Library/Caches/app", std::nullopt},
        {"/var/tmp/x", std::nullopt},
        {"/usr/local/share/x", std::nullopt},
    };
    for (const auto& c : cases) {
        auto refusal = guard.refusal(c.path);
        if (c.reason) {
            ASSERT_TRUE(refusal.has_value()) << c.path;
            EXPECT_EQ(refusal->reason, *c.reason) << c.path;
            EXPECT_EQ(refusal->path, c.path);
        } else {
            EXPECT_FALSE(refusal.has_value()) << c.path << " refused as " << static_cast<int>(refusal->reason);
        }
    }
}

TEST(RemovalGuard, ALinkAboveThePathCannotLeadIntoAProtectedFolder) {
    TemporaryFolder folder;
    auto home = folder.folder("home/ayse");
    fs::create_directory_symlink("/", home / "to-root");
    fs::create_directory_symlink(folder / "home", home / "to-home-parent");
    RemovalGuard guard(home, "/");
    auto usr = guard.refusal(home / "to-root/usr");
    ASSERT_TRUE(usr);
    EXPECT_EQ(usr->reason, Reason::systemFolder);
    auto self = guard.refusal(home / "to-home-parent/ayse");
    ASSERT_TRUE(self);
    EXPECT_EQ(self->reason, Reason::homeFolder);
    // The link itself may go: removing it removes only the link.
    EXPECT_FALSE(guard.refusal(home / "to-root"));
}

TEST(RemovalGuard, AFolderThatIsAProtectedFolderUnderAnotherNameIsRefused) {
    TemporaryFolder folder;
    auto home = folder.folder("home/ayse");
    auto bound = folder.folder("home/ayse/bound-home");
    auto calls = std::make_shared<ScriptedFileSystemCalls>();
    EntryStatus homeStatus;
    ASSERT_EQ(calls->statFollowing(home.c_str(), homeStatus), 0);
    // As a bind mount of the home folder would show it.
    calls->adjustStatus = [&](const fs::path& path, EntryStatus& status) {
        if (path == bound) {
            status.device = homeStatus.device;
            status.inode = homeStatus.inode;
        }
    };
    RemovalGuard guard(home, "/", calls);
    auto refusal = guard.refusal(bound);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->reason, Reason::homeFolder);
}

TEST(RemovalGuard, ReasonsAreLocalizedAndNameThePath) {
    EXPECT_EQ((RemovalRefusal{"/", Reason::systemRoot}.description()),
              "/ is the root of the file system and is never removed.");
    EXPECT_EQ((RemovalRefusal{"/home/ayse", Reason::homeFolder}.description()),
              "/home/ayse is your home folder and is never removed.");
    EXPECT_EQ((RemovalRefusal{"/home", Reason::homeAncestor}.description()),
              "/home holds your home folder and is never removed.");
    EXPECT_EQ((RemovalRefusal{"/usr", Reason::systemFolder}.description()),
              "/usr is a system folder and is never removed.");
    EXPECT_EQ((RemovalRefusal{"a/../b", Reason::notPlain}.description()),
              "a/../b is not a plain full path, so it is never removed.");
}

// The place an entry really lies at (its recorded folder with every link
// resolved) is held to the home the plan names it in: a path in the home
// whose entry lies outside it is refused, unless one of the user's own
// folders below the home holding the path leads there.
TEST(RemovalGuard, BelongsToItAPathInTheHomeIsActedOnOnlyInsideTheHome) {
    TemporaryFolder folder;
    const auto real = fs::canonical(folder.path());
    const auto home = folder.folder("home/ayse");
    folder.folder("home/ayse/dups");
    folder.folder("outside/dups");
    folder.folder("data/cache/pip");
    folder.folder("data/other");
    fs::create_directory_symlink(real / "data/cache", home / ".cache");
    fs::create_directory_symlink(real / "home", folder / "home-link");
    RemovalGuard guard(home, "/", FileSystemCalls::shared(), {},
                       std::vector<fs::path>{home / ".cache", home / "Documents", "/tmp"});

    struct Case {
        const char* name;
        fs::path path;
        fs::path place;
        std::optional<Reason> reason;
    };
    const Case cases[] = {
        {"in the home", home / "dups/copy.bin", real / "home/ayse/dups/copy.bin", std::nullopt},
        {"a folder of the home swapped for a link out", home / "dups/copy.bin", real / "outside/dups/copy.bin",
         Reason::outsideHome},
        {"a user's folder kept elsewhere through a link", home / ".cache/pip/wheel", real / "data/cache/pip/wheel",
         std::nullopt},
        {"below that folder, but led elsewhere", home / ".cache/pip/wheel", real / "data/other/wheel",
         Reason::outsideHome},
        {"the home named through a link above it", folder / "home-link/ayse/dups/copy.bin",
         real / "home/ayse/dups/copy.bin", std::nullopt},
        {"the home named through a link, the place out", folder / "home-link/ayse/dups/copy.bin",
         real / "outside/dups/copy.bin", Reason::outsideHome},
        {"outside the home", real / "outside/dups/copy.bin", real / "data/other/copy.bin", std::nullopt},
        {"a system folder as the place", home / "dups/usr", "/usr", Reason::systemFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refusal = guard.placeRefusal(c.path, c.place);
        EXPECT_EQ(refusal ? std::optional<Reason>(refusal->reason) : std::nullopt, c.reason);
        if (refusal) {
            EXPECT_EQ(refusal->path, c.path) << "the refusal names the planned path";
        }
    }
    EXPECT_EQ((RemovalRefusal{"/home/ayse/dups/copy.bin", Reason::outsideHome}.description()),
              "/home/ayse/dups/copy.bin is named inside your home folder but really lies outside it, so it was left "
              "alone.");
}

TEST(RemovalGuard, PlainPaths) {
    EXPECT_EQ(RemovalGuard::plainPath("/a//b/"), fs::path("/a/b"));
    EXPECT_EQ(RemovalGuard::plainPath("/a/b"), fs::path("/a/b"));
    EXPECT_FALSE(RemovalGuard::plainPath("/"));
    EXPECT_FALSE(RemovalGuard::plainPath("a/b"));
    EXPECT_FALSE(RemovalGuard::plainPath("/a/./b"));
    EXPECT_FALSE(RemovalGuard::plainPath("/a/.."));
    EXPECT_EQ(RemovalGuard::plainPath("/a/..b"), fs::path("/a/..b"));
}

} // namespace
