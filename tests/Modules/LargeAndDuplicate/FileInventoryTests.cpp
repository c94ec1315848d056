#include "Modules/LargeAndDuplicate/FileInventory.h"
#include "Modules/LargeAndDuplicate/LargeFiles.h"
#include "TestSupport/DiskUsage.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t minimum = 8192;

// Entries whose name begins with "bad" cannot be examined.
class RefusingReader final : public EntryReader {
public:
    int statAt(int directory, const char* name, struct stat& status) const override {
        const char* last = std::strrchr(name, '/');
        if (std::strncmp(last ? last + 1 : name, "bad", 3) == 0) {
            return -EACCES;
        }
        return EntryReader::statAt(directory, name, status);
    }
};

// Folders named "locked" cannot be listed.
class UnlistableReader final : public EntryReader {
public:
    int openDirectoryAt(int directory, const char* name) const override {
        if (fs::path(name).filename() == "locked") {
            return -EACCES;
        }
        return EntryReader::openDirectoryAt(directory, name);
    }
};

struct Walk {
    FileInventoryResult result;
    std::vector<std::pair<std::string, std::int64_t>> reports;
};

Walk walk(const fs::path& home, std::vector<FileRoot> roots, std::vector<fs::path> excluded = {},
          FileInventory::Parts parts = {}) {
    if (!parts.gate) {
        parts.gate = std::make_shared<const PrivacyGate>(home);
    }
    FileInventory inventory(std::move(roots), excluded, LargeFileThresholds{minimum, 31536000, 20}, std::move(parts));
    Walk done;
    done.result = inventory.scan({}, [&](std::string_view path, std::int64_t candidates) {
        done.reports.emplace_back(std::string(path), candidates);
    });
    return done;
}

std::vector<fs::path> urls(const std::vector<ScannedFile>& files) {
    std::vector<fs::path> paths;
    for (const auto& file : files) {
        paths.push_back(file.url);
    }
    return paths;
}

TEST(FileInventoryTests, SortsFilesByThresholdSparsenessAndLinks) {
    test::TemporaryFolder home;
    auto exact = test::writeSized(home, "exact", minimum);
    test::writeSized(home, "short", minimum - 1);
    auto sparse = test::writeSized(home, "disk.img", 4 * 1024 * 1024, 'z', false);
    test::writeSized(home, "small.img", minimum - 1, 'z', false);
    auto linked = test::writeSized(home, "a/linked", minimum);
    fs::create_hard_link(linked, home / "b-second-name");
    fs::create_directories(home / "c");
    fs::create_directory_symlink(home / "a", home / "c/link-to-a");

    auto done = walk(home.path(), {{home.path(), false}});
    const auto& result = done.result;
    EXPECT_EQ(urls(result.candidateFiles()).size(), 2u);
    const auto candidates = result.candidateFiles();
    EXPECT_NE(std::find(candidates.begin(), candidates.end(),
                        ScannedFile{exact, minimum, result.candidates.front().allocatedBytes}),
              candidates.end());
    ASSERT_EQ(result.sparse.size(), 1u);
    EXPECT_EQ(result.sparse.front().url, sparse);
    EXPECT_LT(result.sparse.front().allocatedBytes, result.sparse.front().logicalBytes);
    // exact, short, disk.img, small.img, linked: the second name only counts as such.
    EXPECT_EQ(result.filesRead, 5);
    EXPECT_EQ(result.hardLinkedNames, 1);
    EXPECT_EQ(result.symbolicLinks, 1);
    EXPECT_EQ(result.directoriesRead, 2);
    EXPECT_EQ(done.reports.front(), (std::pair<std::string, std::int64_t>{home.path().native(), 0}));
}

TEST(FileInventoryTests, CandidatesKeepTheirWholePathsAndIdentities) {
    // Folders wider than a batch (listed ahead and examined on helper
    // threads) and a chain deeper than the folders held open at once (closed
    // and reopened); files met before and after the walk comes back up, and
    // a second root.
    test::TemporaryFolder home;
    std::vector<fs::path> expected;
    expected.push_back(test::writeSized(home, "one/first", minimum));
    std::string deep = "one/chain";
    for (int level = 0; level < 60; ++level) {
        deep += "/level " + std::to_string(level);
        if (level % 20 == 0) {
            expected.push_back(test::writeSized(home, deep + "/file", minimum));
        }
    }
    for (int i = 0; i < 150; ++i) {
        auto folder = "one/wide/f" + std::to_string(i);
        expected.push_back(test::writeSized(home, folder + "/x", minimum));
        test::writeSized(home, folder + "/small", 1);
    }
    expected.push_back(test::writeSized(home, "one/zz-last", minimum));
    expected.push_back(test::writeSized(home, "two/ÿ name", minimum));

    auto done = walk(home.path(), {{home / "one", false}, {home / "two", false}});
    const auto& result = done.result;
    auto found = urls(result.candidateFiles());
    EXPECT_EQ(std::set<fs::path>(found.begin(), found.end()), std::set<fs::path>(expected.begin(), expected.end()));
    ASSERT_EQ(found.size(), expected.size());
    for (const auto& file : result.candidates) {
        struct stat status {};
        ASSERT_EQ(::lstat(result.path(file).c_str(), &status), 0) << result.path(file);
        EXPECT_EQ(file.device, static_cast<std::uint64_t>(status.st_dev));
        EXPECT_EQ(file.inode, static_cast<std::uint64_t>(status.st_ino));
        EXPECT_EQ(file.logicalBytes, minimum);
    }
}

TEST(FileInventoryTests, TheDefaultMinimumIsFourMebibytesExactly) {
    test::TemporaryFolder home;
    auto exact = test::writeSized(home, "exact", 4194304);
    test::writeSized(home, "short", 4194303);
    FileInventory::Parts parts;
    parts.gate = std::make_shared<const PrivacyGate>(home.path());
    FileInventory inventory({{home.path(), false}}, {}, LargeFileThresholds::standard(), parts);
    auto result = inventory.scan({}, nullptr);
    EXPECT_EQ(urls(result.candidateFiles()), (std::vector<fs::path>{exact}));
    EXPECT_EQ(result.filesRead, 2);
}

TEST(FileInventoryTests, HardLinksAcrossRootsCountOnce) {
    test::TemporaryFolder home;
    auto first = test::writeSized(home, "one/file", minimum);
    fs::create_directories(home / "two");
    fs::create_hard_link(first, home / "two/file");
    auto done = walk(home.path(), {{home / "one", false}, {home / "two", false}});
    EXPECT_EQ(urls(done.result.candidateFiles()), (std::vector<fs::path>{first}));
    EXPECT_EQ(done.result.hardLinkedNames, 1);
}

TEST(FileInventoryTests, MissingFileAndLinkRootsAddNothing) {
    test::TemporaryFolder home;
    auto file = test::writeSized(home, "file", minimum);
    fs::create_directories(home / "real");
    test::writeSized(home, "real/big", minimum);
    fs::create_directory_symlink(home / "real", home / "link");
    auto done = walk(home.path(), {{home / "missing", false}, {file, false}, {home / "link", false}});
    EXPECT_TRUE(done.result.candidates.empty());
    EXPECT_EQ(done.result.filesRead, 0);
    EXPECT_TRUE(done.result.unreadable.empty());
    EXPECT_TRUE(done.reports.empty());
}

TEST(FileInventoryTests, PackagesSumEverythingBelowThemNestedOnesIncluded) {
    test::TemporaryFolder home;
    test::writeSized(home, "Tool.APP/Contents/big", minimum * 2);
    test::writeSized(home, "Tool.APP/Contents/Plug.bundle/inner", minimum);
    test::writeSized(home, "Tool.APP/Contents/Plug.bundle/deeper/small", 10);
    auto outside = test::writeSized(home, "Tool.APPx/big", minimum);
    test::writeSized(home, "Doc.pages/index", 10);

    auto done = walk(home.path(), {{home.path(), false}});
    const auto& result = done.result;
    ASSERT_EQ(result.packages.size(), 2u);
    const auto& app = result.packages[0].url == home / "Tool.APP" ? result.packages[0] : result.packages[1];
    EXPECT_EQ(app.url, home / "Tool.APP");
    EXPECT_EQ(app.fileCount, 3);
    EXPECT_EQ(app.logicalBytes, minimum * 3 + 10);
    EXPECT_EQ(result.filesInPackages, 4);
    EXPECT_EQ(urls(result.candidateFiles()), (std::vector<fs::path>{outside}));
    // Tool.APP, Contents, Plug.bundle, deeper, Tool.APPx, Doc.pages.
    EXPECT_EQ(result.directoriesRead, 6);
    EXPECT_EQ(done.reports.size(), 3u); // the root and each package opened
}

// A package of empty files in many folders weighs its folders' listings:
// its allocated size is what it holds on disk, folders and all.
TEST(FileInventoryTests, RealDesktopAPackageWeighsItsFoldersToo) {
    test::TemporaryFolder home;
    auto package = test::writeNestedEmptyFiles(home / "Cache.bundle", 600);
    test::writeCrowdedFolder(package / "crowded", 800);
    test::writeSized(home, "Cache.bundle/data", minimum);
    if (!test::foldersHoldBlocks(package)) {
        GTEST_SKIP() << "folders hold no blocks on this file system";
    }

    auto done = walk(home.path(), {{home.path(), false}});
    const auto& result = done.result;
    ASSERT_EQ(result.packages.size(), 1u);
    EXPECT_EQ(result.packages[0].fileCount, 600 + 800 + 1);
    EXPECT_EQ(result.packages[0].logicalBytes, minimum) << "folders have no length of their own here";
    EXPECT_EQ(result.packages[0].allocatedBytes, test::blocksBelow(package));
    EXPECT_EQ(result.bytesInPackages, test::blocksBelow(package));
    EXPECT_EQ(done.reports.size(), 2u) << "the root and the package opened, as before";
}

TEST(FileInventoryTests, ExcludedGatedAndUnenterableMountsAreNotCounted) {
    test::TemporaryFolder home;
    test::writeSized(home, "Library/big", minimum);
    test::writeSized(home, ".Trash/big", minimum);
    test::writeSized(home, "Documents/big", minimum);
    test::writeSized(home, "mnt/remote/big", minimum);
    auto kept = test::writeSized(home, "Projects/big", minimum);

    FileInventory::Parts parts;
    parts.mountsNotEntered = {PathText::resolved(home / "mnt/remote")};
    auto done = walk(home.path(), {{home.path(), false}}, {home / "Library", home / ".Trash"}, parts);
    EXPECT_EQ(urls(done.result.candidateFiles()), (std::vector<fs::path>{kept}));
    EXPECT_EQ(done.result.directoriesRead, 2); // mnt, Projects

    // A personal folder given as its own root is walked in full.
    auto own = walk(home.path(), {{home / "Documents", true}});
    EXPECT_EQ(urls(own.result.candidateFiles()), (std::vector<fs::path>{home / "Documents/big"}));
}

TEST(FileInventoryTests, MountTableGivesThePlacesNotEntered) {
    const std::string table = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                              "23 22 0:5 / /proc rw - proc proc rw\n"
                              "24 22 8:2 / /home rw - ext4 /dev/sda2 rw\n"
                              "25 24 0:40 / /home/u/nas rw - nfs4 server:/export rw\n"
                              "26 24 0:41 / /home/u/cloud rw - fuse.rclone remote: rw\n"
                              "27 24 0:42 / /home/u/auto rw - autofs systemd-1 rw\n"
                              "28 24 0:43 / /home/u/share\\040x rw - cifs //srv/share rw\n";
    auto points = FileInventory::mountsNotEntered(table);
    EXPECT_EQ(points, (std::unordered_set<std::string>{"/proc", "/home/u/nas", "/home/u/cloud", "/home/u/auto",
                                                       "/home/u/share x"}));
}

TEST(FileInventoryTests, KeepsFiveHundredOfSevenHundredUnreadableEntries) {
    test::TemporaryFolder home;
    for (int i = 0; i < 700; ++i) {
        home.write("bad" + std::to_string(i));
    }
    FileInventory::Parts parts;
    parts.reader = std::make_shared<RefusingReader>();
    auto done = walk(home.path(), {{home.path(), false}}, {}, parts);
    EXPECT_EQ(done.result.unreadableCount, 700);
    ASSERT_EQ(done.result.unreadable.size(), 500u);
    EXPECT_EQ(done.result.unreadable.front().root, home.path());
    EXPECT_EQ(done.result.unreadable.front().errnoValue, std::nullopt);
}

TEST(FileInventoryTests, FoldersThatCannotBeListedAreRecordedWithTheirError) {
    test::TemporaryFolder home;
    home.folder("a/locked");
    home.folder("locked");
    FileInventory::Parts parts;
    parts.reader = std::make_shared<UnlistableReader>();
    auto below = walk(home.path(), {{home.path(), false}}, {}, parts);
    EXPECT_EQ(below.result.unreadableCount, 2);
    ASSERT_EQ(below.result.unreadable.size(), 2u);
    for (const auto& entry : below.result.unreadable) {
        EXPECT_EQ(entry.root, home.path());
        EXPECT_EQ(entry.errnoValue, EACCES);
    }
    // A root that cannot be listed: its own entry, under no root.
    auto root = walk(home.path(), {{home / "locked", false}}, {}, parts);
    EXPECT_EQ(root.result.unreadable, (std::vector<UnreadablePath>{{home / "locked", std::nullopt, EACCES}}));
}

TEST(FileInventoryTests, ReportsEvery512thFolderWithTheCandidatesSoFar) {
    test::TemporaryFolder home;
    home.folder("dirs");
    test::writeSized(home, "first/big", minimum);
    for (int i = 0; i < 1030; ++i) {
        fs::create_directory(home / "dirs" / ("d" + std::to_string(i)));
    }
    auto done = walk(home.path(), {{home / "first", false}, {home / "dirs", false}});
    EXPECT_EQ(done.result.directoriesRead, 1030);
    ASSERT_EQ(done.reports.size(), 4u);
    EXPECT_EQ(done.reports[0], (std::pair<std::string, std::int64_t>{(home / "first").native(), 0}));
    EXPECT_EQ(done.reports[1], (std::pair<std::string, std::int64_t>{(home / "dirs").native(), 1}));
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(done.reports[i].second, 1);
        EXPECT_EQ(fs::path(done.reports[i].first).parent_path(), home / "dirs");
    }
}

TEST(FileInventoryTests, AStoppedWalkEndsAtOnce) {
    test::TemporaryFolder home;
    test::writeSized(home, "a/big", minimum);
    std::stop_source stop;
    stop.request_stop();
    FileInventory::Parts parts;
    parts.gate = std::make_shared<const PrivacyGate>(home.path());
    FileInventory inventory({{home.path(), false}}, {}, LargeFileThresholds{minimum, 1, 20}, parts);
    auto result = inventory.scan(stop.get_token(), nullptr);
    EXPECT_TRUE(result.wasStopped);
    EXPECT_TRUE(result.candidates.empty());
}

} // namespace
} // namespace duruzivoza
