// The user's own folders as "user-dirs.dirs" names them, and what follows
// them: the protected folders and the downloads the user-junk cleaner lists.
#include "Measurement/ProtectedFolders.h"
#include "Modules/UserJunk/UserJunkCleaner.h"
#include "Platform/UserFolders.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace duruzivoza;
using duruzivoza::test::TemporaryFolder;
using namespace std::string_literals;

namespace {
namespace fs = std::filesystem;

// A Trash inventory of the home that knows no mounted volume.
TrashInventory noTrash(const fs::path& home) {
    return TrashInventory(home, 0, home / ".local/share", [] { return std::vector<ListedVolume>{}; });
}
} // namespace

TEST(LinuxMaintenanceUserDirs, LinesInTheFilesOwnFormOnly) {
    const fs::path home = "/home/ada";
    struct Case {
        const char* name;
        std::string line;
        std::optional<fs::path> expected; // for the key "DOWNLOAD"
    };
    const Case cases[] = {
        {"English", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"", home / "Downloads"},
        {"translated", "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"", home / "Téléchargements"},
        {"spaces and an escaped quote", "XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Files\\\"\"", home / "My \"Files\""},
        {"absolute", "XDG_DOWNLOAD_DIR=\"/data/ada/dl/\"", fs::path("/data/ada/dl")},
        {"indented, CR LF", "  XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\r", home / "Downloads"},
        {"no quotes", "XDG_DOWNLOAD_DIR=$HOME/Downloads", std::nullopt},
        {"one quote", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads", std::nullopt},
        {"relative", "XDG_DOWNLOAD_DIR=\"Downloads\"", std::nullopt},
        {"$HOME not at the start", "XDG_DOWNLOAD_DIR=\"/x/$HOME/Downloads\"", std::nullopt},
        {"another variable", "XDG_DOWNLOAD_DIR=\"$HOMEDIR/Downloads\"", std::nullopt},
        {"command substitution", "XDG_DOWNLOAD_DIR=\"$HOME/`id`\"", std::nullopt},
        {"dot dot", "XDG_DOWNLOAD_DIR=\"$HOME/../../etc\"", std::nullopt},
        {"the home folder itself (switched off)", "XDG_DOWNLOAD_DIR=\"$HOME/\"", std::nullopt},
        {"the root folder", "XDG_DOWNLOAD_DIR=\"/\"", std::nullopt},
        {"a folder holding the home", "XDG_DOWNLOAD_DIR=\"/home\"", std::nullopt},
        {"commented out", "# XDG_DOWNLOAD_DIR=\"$HOME/Old\"", std::nullopt},
        {"no equals sign", "XDG_DOWNLOAD_DIR", std::nullopt},
        {"another key", "XDG_MUSIC_DIR=\"$HOME/Musik\"", std::nullopt},
        // A NUL byte would cut the path to the home folder itself.
        {"a NUL byte after $HOME/", "XDG_DOWNLOAD_DIR=\"$HOME/\0x\""s, std::nullopt},
        {"a NUL byte in an absolute path", "XDG_DOWNLOAD_DIR=\"/data/\0/dl\""s, std::nullopt},
        {"an escaped NUL byte", "XDG_DOWNLOAD_DIR=\"$HOME/a\\\0\""s, std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto folders =
            UserFolders::parseUserDirs("# written by xdg-user-dirs-update\n" + testCase.line + "\n", home);
        const auto found = folders.find("DOWNLOAD");
        if (testCase.expected) {
            ASSERT_NE(found, folders.end());
            EXPECT_EQ(found->second, *testCase.expected);
        } else {
            EXPECT_EQ(found, folders.end());
        }
    }
    // The last line of a key counts; a malformed later one leaves the earlier.
    auto folders = UserFolders::parseUserDirs(
        "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\nXDG_DOCUMENTS_DIR=B\n", home);
    EXPECT_EQ(folders.at("DOCUMENTS"), home / "B");
}

TEST(LinuxMaintenanceUserDirs, FoldersFollowTheFileAndFallBackToEnglishNames) {
    TemporaryFolder home;
    // No file: the English names.
    EXPECT_EQ(UserFolders::userDirectory(home.path(), "DOWNLOAD", "Downloads"), home / "Downloads");
    EXPECT_TRUE(UserFolders::declaredUserDirectories(home.path()).empty());
    EXPECT_EQ(ProtectedFolders::folders(home.path()).size(), ProtectedFolders::folderNames.size());

    home.write(".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                         "XDG_DOWNLOAD_DIR=\"$HOME/Downloads/Neu\"\n"
                                         "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n"
                                         "XDG_PICTURES_DIR=\"$HOME/../elsewhere\"\n");
    EXPECT_EQ(UserFolders::userDirectory(home.path(), "DOWNLOAD", "Downloads"), home / "Downloads/Neu");
    EXPECT_EQ(UserFolders::userDirectory(home.path(), "DESKTOP", "Desktop"), home / "Schreibtisch");
    // The access page and onboarding show one folder per kind, the user's.
    EXPECT_EQ(ProtectedFolders::personalFolders(home.path()),
              (std::vector<std::filesystem::path>{home / "Documents", home / "Schreibtisch", home / "Downloads/Neu",
                                                  home / "Music", home / "Pictures", home / "Videos"}));
    // A missing key and a malformed line: the English name.
    EXPECT_EQ(UserFolders::userDirectory(home.path(), "MUSIC", "Music"), home / "Music");
    EXPECT_EQ(UserFolders::userDirectory(home.path(), "PICTURES", "Pictures"), home / "Pictures");

    // The protected folders hold the named ones besides the six.
    ProtectedFolders folders(home.path());
    EXPECT_TRUE(folders.contains(home / "Schreibtisch/brief.txt"));
    EXPECT_TRUE(folders.contains(home / "Videos/clip.mkv"));
    EXPECT_TRUE(folders.contains(home / "Documents/a.txt"));
    EXPECT_FALSE(folders.contains(home / "elsewhere/a.txt"));
    EXPECT_FALSE(folders.contains(home / "Projects/a.txt"));

    // The user-junk cleaner lists the downloads of the named folder.
    UserJunkCleaner cleaner(home.path(), UserJunkSections::all(), noTrash(home.path()));
    EXPECT_EQ(cleaner.downloads().directory(), home / "Downloads/Neu");
}

// A value holding a NUL byte falls back as a missing one does: the downloads
// and the protected folders are the English ones, never the home itself.
TEST(LinuxMaintenanceUserDirs, FuzzFindingANulByteNeverNamesTheHome) {
    TemporaryFolder home;
    home.write(".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/\0x\"\n"
                                         "XDG_DOCUMENTS_DIR=\"$HOME/\0Documents\"\n"s);
    EXPECT_EQ(UserFolders::userDirectory(home.path(), "DOWNLOAD", "Downloads"), home / "Downloads");
    EXPECT_EQ(UserFolders::userDirectory(home.path(), "DOCUMENTS", "Documents"), home / "Documents");
    EXPECT_TRUE(UserFolders::declaredUserDirectories(home.path()).empty());
    UserJunkCleaner cleaner(home.path(), UserJunkSections::all(), noTrash(home.path()));
    EXPECT_EQ(cleaner.downloads().directory(), home / "Downloads");
    EXPECT_FALSE(ProtectedFolders(home.path()).contains(home / "notes.txt"));
}

// A line as the shell that reads the file (xdg-user-dir) and GLib take it:
// a comment may follow the value after blanks; anything else after the
// closing quote leaves the line out. What is refused on purpose stays refused.
TEST(LinuxMaintenanceUserDirs, CommentsAfterTheValueAgreesWithTheDesktop) {
    struct Case {
        const char* name;
        std::string line;
        std::optional<std::string> below; // the Downloads folder below the home, or the English default
    };
    const Case cases[] = {
        {"a comment after the value", "XDG_DOWNLOAD_DIR=\"$HOME/D\" # comment", "D"},
        {"a comment after a tab", "XDG_DOWNLOAD_DIR=\"$HOME/D\"\t#comment", "D"},
        {"a comment naming quotes", "XDG_DOWNLOAD_DIR=\"$HOME/a \\\"b\\\"\"   # \"c\"", "a \"b\""},
        {"a hash joined to the value is part of the word", "XDG_DOWNLOAD_DIR=\"$HOME/D\"# comment", std::nullopt},
        {"a word after the value runs a command", "XDG_DOWNLOAD_DIR=\"$HOME/D\" junk", std::nullopt},
        {"a comment after a value going up", "XDG_DOWNLOAD_DIR=\"$HOME/../x\" # up", std::nullopt},
        {"a comment after a folder of another place", "XDG_DOWNLOAD_DIR=\"/srv/downloads\" # shared", std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TemporaryFolder home;
        home.write(".config/user-dirs.dirs", "# written by hand\n" + testCase.line + "\n");
        EXPECT_EQ(UserFolders::userDirectory(home.path(), "DOWNLOAD", "Downloads"),
                  home / testCase.below.value_or("Downloads"));
    }
}
