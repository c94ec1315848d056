#include "Removal/DeletionError.h"
#include "Removal/PermanentDeletion.h"
#include "RemovalFakes.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

using namespace duruzivoza;
using duruzivoza::test::entryExists;
using duruzivoza::test::ScriptedFileSystemCalls;
using duruzivoza::test::snapshot;
using duruzivoza::test::TemporaryFolder;
using duruzivoza::test::without;

namespace {

namespace fs = std::filesystem;

class PermanentDeletionTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    std::shared_ptr<ScriptedFileSystemCalls> calls = std::make_shared<ScriptedFileSystemCalls>();

    // A tree with everything a folder may hold: nested folders, a link to a
    // folder outside, a link to a file outside, a dangling link, a FIFO, a
    // file and a folder without any permissions, a hard link to a file
    // outside.
    void buildTree() {
        folder.write("outside/keep/file", "keep");
        folder.write("outside/linked", "linked");
        folder.write("plan/a/b/c/deep", "deep");
        folder.write("plan/a/file", "file");
        folder.write("plan/closed/secret", "secret");
        folder.write("plan/locked", "locked");
        fs::create_directory_symlink(folder / "outside/keep", folder / "plan/a/to-outside");
        fs::create_symlink(folder / "outside/keep/file", folder / "plan/to-file");
        fs::create_symlink(folder / "nowhere", folder / "plan/dangling");
        fs::create_hard_link(folder / "outside/linked", folder / "plan/hard");
        ASSERT_EQ(::mkfifo((folder / "plan/a/fifo").c_str(), 0600), 0);
        ::chmod((folder / "plan/locked").c_str(), 0);
        ::chmod((folder / "plan/closed").c_str(), 0);
        folder.write("sibling/stays", "stays");
    }
};

TEST_F(PermanentDeletionTest, RemovesExactlyThePathWithoutFollowingAnyLink) {
    buildTree();
    auto before = snapshot(folder.path());
    auto report = PermanentDeletion(calls).remove(folder / "plan");
    EXPECT_TRUE(report.removed);
    EXPECT_EQ(report.leftCount, 0);
    EXPECT_EQ(snapshot(folder.path()), without(before, {"plan"}));
}

TEST_F(PermanentDeletionTest, SingleEntriesAreRemovedAsThemselves) {
    buildTree();
    auto before = snapshot(folder.path());
    PermanentDeletion deletion(calls);
    for (const char* entry :
         {"plan/to-file", "plan/a/to-outside", "plan/dangling", "plan/a/fifo", "plan/locked", "plan/hard"}) {
        auto report = deletion.remove(folder / entry);
        EXPECT_TRUE(report.removed) << entry;
    }
    EXPECT_EQ(snapshot(folder.path()), without(before, {"plan/to-file", "plan/a/to-outside", "plan/dangling",
                                                        "plan/a/fifo", "plan/locked", "plan/hard"}));
}

TEST_F(PermanentDeletionTest, APathThatBecameALinkIsRemovedAsTheLink) {
    folder.write("real/content", "content");
    fs::create_directory_symlink(folder / "real", folder / "was-a-folder");
    auto report = PermanentDeletion(calls).remove(folder / "was-a-folder/");
    EXPECT_TRUE(report.removed);
    EXPECT_FALSE(entryExists(folder / "was-a-folder"));
    EXPECT_TRUE(entryExists(folder / "real/content"));
}

TEST_F(PermanentDeletionTest, AFolderTurnedIntoALinkWhileBeingDeletedIsRemovedAsTheLink) {
    folder.write("plan/sub/inner", "inner");
    folder.write("target/precious", "precious");
    calls->beforeOpen = [&](const fs::path& path) {
        if (path.filename() == "sub") {
            // Swapped for a link to another folder between its examination
            // and its opening.
            fs::rename(folder / "plan/sub", folder / "moved-away");
            fs::create_directory_symlink(folder / "target", folder / "plan/sub");
        }
        return 0;
    };
    auto report = PermanentDeletion(calls).remove(folder / "plan");
    EXPECT_TRUE(report.removed);
    EXPECT_TRUE(entryExists(folder / "target/precious"));
    EXPECT_TRUE(entryExists(folder / "moved-away/inner"));
}

TEST_F(PermanentDeletionTest, AnotherFileSystemBelowIsLeftInPlaceAndReported) {
    buildTree();
    folder.write("plan/a/mnt/volume-data", "volume");
    auto mount = folder / "plan/a/mnt";
    calls->adjustStatus = [mount](const fs::path& path, EntryStatus& status) {
        if (path == mount || path.native().starts_with(mount.native() + "/")) {
            status.device += 7;
        }
    };
    auto before = snapshot(folder.path());
    auto report = PermanentDeletion(calls).remove(folder / "plan");

    EXPECT_FALSE(report.removed);
    ASSERT_EQ(report.left.size(), 1u);
    EXPECT_EQ(report.left[0].path, mount);
    EXPECT_EQ(report.left[0].reason, LeftEntry::Reason::otherFileSystem);
    // The mounted file system and the folders holding it stay; everything
    // else of the plan is gone.
    auto after = snapshot(folder.path());
    EXPECT_EQ(after.count("plan/a/mnt/volume-data"), 1u);
    EXPECT_EQ(after.count("plan/a/file"), 0u);
    EXPECT_EQ(after.count("plan/closed"), 0u);
    auto expected = without(before, {"plan"});
    expected["plan"] = before["plan"];
    expected["plan/a"] = before["plan/a"];
    expected["plan/a/mnt"] = before["plan/a/mnt"];
    expected["plan/a/mnt/volume-data"] = before["plan/a/mnt/volume-data"];
    EXPECT_EQ(after, expected);

    DeletionError error(folder / "plan", report);
    EXPECT_FALSE(error.leftWhole());
    EXPECT_NE(error.description().find("another file system is mounted there"), std::string::npos);
    EXPECT_NE(error.description().find(mount.native()), std::string::npos);
}

TEST_F(PermanentDeletionTest, ABindMountIsToldApartByItsMountID) {
    folder.write("plan/bound/data", "data");
    folder.write("plan/other", "other");
    auto bound = folder / "plan/bound";
    calls->adjustStatus = [bound](const fs::path& path, EntryStatus& status) {
        status.mountID = path == bound || path.native().starts_with(bound.native() + "/") ? 2 : 1;
    };
    auto report = PermanentDeletion(calls).remove(folder / "plan");
    EXPECT_FALSE(report.removed);
    EXPECT_TRUE(entryExists(folder / "plan/bound/data"));
    EXPECT_FALSE(entryExists(folder / "plan/other"));
}

TEST_F(PermanentDeletionTest, AMountPointItselfIsNotEmptied) {
    folder.write("mnt/data", "data");
    auto mount = folder / "mnt";
    calls->adjustStatus = [mount](const fs::path& path, EntryStatus& status) {
        if (path == mount || path.native().starts_with(mount.native() + "/")) {
            status.device += 7;
        }
    };
    auto report = PermanentDeletion(calls).remove(mount);
    EXPECT_FALSE(report.removed);
    EXPECT_TRUE(entryExists(folder / "mnt/data"));
    DeletionError error(mount, report);
    EXPECT_TRUE(error.leftWhole());
    EXPECT_EQ(error.description(), mount.native() + " could not be deleted: another file system is mounted there");
}

TEST_F(PermanentDeletionTest, RefusedCallsLeaveTheirEntriesAndTheRestGoesOn) {
    folder.write("plan/one", "1");
    folder.write("plan/sub/two", "2");
    folder.write("plan/sub/three", "3");
    folder.write("plan/unlistable/four", "4");
    calls->beforeUnlink = [](const fs::path& path) { return path.filename() == "two" ? -EACCES : 0; };
    calls->beforeList = [](const fs::path& path) { return path.filename() == "unlistable" ? -EACCES : 0; };
    auto report = PermanentDeletion(calls).remove(folder / "plan");
    EXPECT_FALSE(report.removed);
    EXPECT_EQ(report.leftCount, 2);
    ASSERT_EQ(report.left.size(), 2u);
    EXPECT_EQ(report.left[0].errnoValue, EACCES);
    EXPECT_FALSE(entryExists(folder / "plan/one"));
    EXPECT_FALSE(entryExists(folder / "plan/sub/three"));
    EXPECT_TRUE(entryExists(folder / "plan/sub/two"));
    EXPECT_TRUE(entryExists(folder / "plan/unlistable/four"));
    DeletionError error(folder / "plan", report);
    EXPECT_NE(error.description().find("Left in place: 2"), std::string::npos);
    EXPECT_NE(error.description().find("Permission denied"), std::string::npos);
}

TEST_F(PermanentDeletionTest, EntriesThatVanishMeanwhileAreNoFailure) {
    folder.write("plan/a", "a");
    folder.write("plan/b/c", "c");
    calls->beforeStat = [&](const fs::path& path) {
        if (path.filename() == "a" || path.filename() == "b") {
            fs::remove_all(path);
        }
        return 0;
    };
    auto report = PermanentDeletion(calls).remove(folder / "plan");
    EXPECT_TRUE(report.removed);
    EXPECT_EQ(report.leftCount, 0);
}

TEST_F(PermanentDeletionTest, AMissingPathIsReportedNotRemoved) {
    auto report = PermanentDeletion(calls).remove(folder / "nothing");
    EXPECT_FALSE(report.removed);
    ASSERT_EQ(report.left.size(), 1u);
    EXPECT_EQ(report.left[0].errnoValue, ENOENT);
}

TEST_F(PermanentDeletionTest, DeepTreesKeepFewFoldersOpen) {
    fs::path deep = folder / "plan";
    for (int i = 0; i < 120; ++i) {
        deep /= "d";
    }
    fs::create_directories(deep);
    folder.write("plan/d/d/sibling", "s");
    std::ofstream(deep / "bottom") << "bottom";
    auto report = PermanentDeletion(calls, 4).remove(folder / "plan");
    EXPECT_TRUE(report.removed);
    EXPECT_FALSE(entryExists(folder / "plan"));
    EXPECT_LE(calls->mostOpenFolders.load(), 6);
    EXPECT_EQ(calls->openFolders.load(), 0);
}

TEST_F(PermanentDeletionTest, AFolderThatMovedWhileClosedStopsTheDeletion) {
    fs::path deep = folder / "plan";
    for (int i = 0; i < 10; ++i) {
        deep /= "d";
    }
    fs::create_directories(deep);
    folder.write("plan/later", "later");
    auto decoy = folder.folder("decoy");
    folder.write("decoy/precious", "precious");
    calls->replaceOpen = [&](const fs::path& path, int flags) {
        // Reopening a closed folder through ".." leads somewhere else.
        if (path.filename() == "..") {
            return ::open(decoy.c_str(), flags | O_CLOEXEC);
        }
        return 0;
    };
    auto report = PermanentDeletion(calls, 3).remove(folder / "plan");
    EXPECT_FALSE(report.removed);
    ASSERT_FALSE(report.left.empty());
    EXPECT_EQ(report.left.back().reason, LeftEntry::Reason::changedDuringRemoval);
    EXPECT_TRUE(entryExists(folder / "decoy/precious"));
    EXPECT_EQ(calls->openFolders.load(), 0);
}

// As an ordinary user a folder without permissions cannot be listed: the
// deletion reports it and removes the rest. Runs in a child that drops to
// the nobody user (CI runs as root, and root is denied nothing).
TEST_F(PermanentDeletionTest, AnUnreadableFolderOfAnOrdinaryUserIsReported) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to switch to another user";
    }
    folder.write("plan/open/file", "file");
    folder.write("plan/closed/hidden", "hidden");
    for (const char* path : {"", "plan", "plan/open", "plan/open/file", "plan/closed", "plan/closed/hidden"}) {
        ASSERT_EQ(::chown((folder / path).c_str(), 65534, 65534), 0);
    }
    ::chmod(folder.path().c_str(), 0755);
    ::chmod((folder / "plan/closed").c_str(), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(90);
        }
        auto report = PermanentDeletion(FileSystemCalls::shared()).remove(folder / "plan");
        bool expected = !report.removed && report.leftCount == 1 && report.left[0].errnoValue == EACCES &&
                        report.left[0].path == folder / "plan/closed";
        ::_exit(expected ? 0 : 91);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(entryExists(folder / "plan/open"));
    EXPECT_TRUE(entryExists(folder / "plan/closed/hidden"));
}

} // namespace
