#include "Measurement/PersonalFolderAccess.h"
#include "Measurement/PrivacyGate.h"
#include "Measurement/ProtectedFolders.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace duruzivoza;
namespace fs = std::filesystem;

TEST(PathText, LiesInComparesWholeComponents) {
    struct Case {
        const char* path;
        const char* folder;
        bool expected;
    };
    const Case cases[] = {
        {"/Users/a/Documents", "/Users/a/Documents", true},     {"/Users/a/Documents/x/y", "/Users/a/Documents", true},
        {"/Users/a/DocumentsOld", "/Users/a/Documents", false}, {"/Users/a", "/Users/a/Documents", false},
        {"/Users/a/documents", "/Users/a/Documents", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathText::liesIn(c.path, c.folder), c.expected) << c.path << " in " << c.folder;
    }
    EXPECT_EQ(PathText::standardized("/Users/a/./b/../Documents/"), "/Users/a/Documents");
}

TEST(ProtectedFolders, PersonalFoldersOfTheGivenHome) {
    ProtectedFolders folders("/Users/a");
    EXPECT_TRUE(folders.contains(fs::path("/Users/a/Documents")));
    EXPECT_TRUE(folders.contains(fs::path("/Users/a/Documents/x/y")));
    EXPECT_TRUE(folders.contains(fs::path("/Users/a/Movies/../Music/z")));
    EXPECT_FALSE(folders.contains(fs::path("/Users/a/DocumentsOld")));
    EXPECT_FALSE(folders.contains(fs::path("/Users/a/Documents2/x")));
    EXPECT_FALSE(folders.contains(fs::path("/Users/a")));
    EXPECT_FALSE(folders.contains(fs::path("/Users/b/Documents")));

    EXPECT_EQ(ProtectedFolders::folders("/Users/a/"),
              (std::vector<fs::path>{"/Users/a/Documents", "/Users/a/Desktop", "/Users/a/Downloads", "/Users/a/Music",
                                     "/Users/a/Pictures", "/Users/a/Movies", "/Users/a/Videos"}));
    EXPECT_EQ(ProtectedFolders::root("/Users/a/Pictures/x.jpg", "/Users/a"), fs::path("/Users/a/Pictures"));
    EXPECT_EQ(ProtectedFolders::root("/Users/a/Library", "/Users/a"), std::nullopt);
    EXPECT_TRUE(ProtectedFolders::contains("/Users/a/Downloads/file.dmg", "/Users/a"));
    EXPECT_FALSE(ProtectedFolders::contains("/Users/a/DownloadsArchive", "/Users/a"));
}

TEST(ProtectedFolders, LiveFoldersDescribeTheLiveHome) {
    // The test runner points HOME into a sandbox.
    fs::path home = std::getenv("HOME");
    EXPECT_EQ(ProtectedFolders::live().home(), home);
    EXPECT_TRUE(ProtectedFolders::live().contains(home / "Desktop" / "note.txt"));
    EXPECT_TRUE(PrivacyGate::live().isGated(home / "Pictures"));
}

TEST(ProtectedFolders, LinkIntoAPersonalFolderIsProtectedThroughItsResolvedSpelling) {
    test::TemporaryFolder home;
    home.folder("Documents/work");
    fs::create_directory_symlink(home / "Documents/work", home / "work");
    ProtectedFolders folders(home.path());
    EXPECT_TRUE(folders.contains(home / "work"));
    EXPECT_TRUE(folders.contains(home / "work/file.txt"));
    EXPECT_EQ(ProtectedFolders::root(home / "work", home.path()), home / "Documents");
    EXPECT_FALSE(folders.contains(home / "Library"));
}

TEST(ProtectedFolders, HomeBehindALinkHasBothSpellingsAsRoots) {
    test::TemporaryFolder base;
    base.folder("real/Documents");
    fs::create_directory_symlink(base / "real", base / "home");
    ProtectedFolders folders(base / "home");
    EXPECT_TRUE(folders.contains(base / "real/Documents/x"));
    EXPECT_TRUE(folders.contains(base / "home/Documents/x"));
    EXPECT_EQ(ProtectedFolders::root(base / "real/Documents/x", base / "home"), base / "home/Documents");
}

TEST(PrivacyGate, WalkFromOutsideNeverEntersAGatedPlace) {
    PrivacyGate gate("/Users/a");
    struct Case {
        const char* entry;
        const char* root;
        bool expected;
    };
    const Case cases[] = {
        {"/Users/a/Documents/x", "/Users/a", false},
        {"/Users/a/Documents", "/Users/a", false},
        {"/Users/a/Documents/x", "/Users/a/Documents", true},
        {"/Users/a/Documents/x/y", "/Users/a/Documents/x", true},
        {"/Users/a/Pictures/x", "/Users/a/Documents", false},
        // The other platform's media caches are ordinary folders here.
        {"/Users/a/Library/Caches/com.apple.Music/x", "/Users/a/Library/Caches", true},
        {"/Users/a/Documents1/x", "/Users/a", true},
        {"/Users/a/Library/Caches/org.example/x", "/Users/a/Documents", true},
        {"/tmp/x", "/Users/a/Pictures", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gate.mayDescend(fs::path(c.entry), fs::path(c.root)), c.expected) << c.entry << " from " << c.root;
        auto entry = PathSpellings::of(c.entry);
        auto root = PathSpellings::of(c.root);
        EXPECT_EQ(gate.mayDescend(PathSpellingsView(entry), PathSpellingsView(root)), c.expected);
    }
}

TEST(PrivacyGate, LinkToAnotherGatedPlaceIsRefusedEvenFromInsideAGatedRoot) {
    test::TemporaryFolder home;
    home.folder("Documents/project");
    home.folder("Pictures/album");
    fs::create_directory_symlink(home / "Pictures/album", home / "Documents/project/album");
    fs::create_directory_symlink(home / "Documents/project", home / "Desktop-link");
    PrivacyGate gate(home.path());

    // From inside Documents, a link leading into Pictures is another gated place.
    EXPECT_FALSE(gate.mayDescend(home / "Documents/project/album", home / "Documents"));
    EXPECT_TRUE(gate.mayDescend(home / "Documents/project/notes.txt", home / "Documents"));
    // A link in the home pointing into Documents is gated from the home.
    EXPECT_FALSE(gate.mayDescend(home / "Desktop-link", home.path()));
    // A root spelled through that link still measures what lies below it.
    EXPECT_TRUE(gate.mayDescend(home / "Desktop-link/notes.txt", home / "Desktop-link"));
}

TEST(PrivacyGate, GateBelongsToItsOwnHome) {
    PrivacyGate other("/Users/b");
    EXPECT_FALSE(other.isGated(fs::path("/Users/a/Documents/x")));
    EXPECT_TRUE(other.isGated(fs::path("/Users/b/Documents/x")));
    EXPECT_FALSE(other.isGated(fs::path("/Users/a/Library/Caches/com.apple.TV")));
}

TEST(PersonalFolderAccess, RequestReadsTheSixFoldersInOrder) {
    std::vector<fs::path> seen;
    PersonalFolderAccess access("/Users/a", [&](const fs::path& folder) { seen.push_back(folder); });
    access.request();
    EXPECT_EQ(seen, (std::vector<fs::path>{"/Users/a/Documents", "/Users/a/Desktop", "/Users/a/Downloads",
                                           "/Users/a/Music", "/Users/a/Pictures", "/Users/a/Videos"}));
    EXPECT_EQ(access.folders(), seen);
}

TEST(PersonalFolderAccess, DefaultReadSwallowsEveryFailure) {
    test::TemporaryFolder home;
    home.write("Documents/a.txt", "x");
    home.write("Desktop", "a file, not a folder");
    PersonalFolderAccess access(home.path());
    access.request(); // Missing folders and a file in a folder's place: nothing escapes.
    SUCCEED();
}
