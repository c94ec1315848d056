#include "Modules/UserJunk/TrashInventory.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace duruzivoza;
using duruzivoza::test::TemporaryFolder;
namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

namespace {

struct TrashFixture {
    TemporaryFolder folder;
    fs::path home = folder.folder("home");
    fs::path dataHome = home / ".local/share";
    std::uint32_t uid = static_cast<std::uint32_t>(::getuid());
    std::vector<ListedVolume> volumes;

    TrashInventory inventory() const {
        return TrashInventory(home, uid, dataHome, [list = volumes] { return list; });
    }
};

// A folder of the user's that only the user may write to.
void makeOwn(const fs::path& path) {
    fs::create_directories(path);
    ::chmod(path.c_str(), 0700);
}

Paths urls(const std::vector<TrashCandidate>& candidates) {
    Paths list;
    for (const auto& candidate : candidates) {
        list.push_back(candidate.url);
    }
    return list;
}

} // namespace

TEST(TrashInventory, CandidatesWithoutVolumesAreTheTwoHomeTrashes) {
    TrashFixture f;
    const auto candidates = f.inventory().candidates();
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0], (TrashCandidate{f.home / ".Trash", std::nullopt, true, TrashLayout::plain}));
    EXPECT_EQ(candidates[1], (TrashCandidate{f.dataHome / "Trash", std::nullopt, true, TrashLayout::freedesktop}));
}

TEST(TrashInventory, WritableVolumesAddTheirFoldersInPathOrder) {
    TrashFixture f;
    const auto a = f.folder.folder("Volumes/A");
    const auto b = f.folder.folder("Volumes/B");
    const auto readOnly = f.folder.folder("Volumes/C");
    f.volumes = {{b, "Bee", false}, {readOnly, "Sea", true}, {a, std::nullopt, false}};
    const std::string uid = std::to_string(f.uid);

    const auto candidates = f.inventory().candidates();
    // The home Trash takes its place among the volumes by its path.
    Paths expected{a / ".Trashes" / uid, b / ".Trashes" / uid, f.home / ".Trash", f.dataHome / "Trash"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(urls(candidates), expected);
    for (const auto& candidate : candidates) {
        if (candidate.url == b / ".Trashes" / uid) {
            EXPECT_EQ(candidate.volumeName, "Bee");
            EXPECT_FALSE(candidate.isHomeTrash);
        }
        if (candidate.url == a / ".Trashes" / uid) {
            EXPECT_EQ(candidate.volumeName, std::nullopt);
        }
    }
    EXPECT_EQ(TrashInventory::eligibleVolumes(f.volumes),
              (std::vector<TrashInventory::Volume>{{b, "Bee"}, {a, std::nullopt}}));
}

TEST(TrashInventory, AVolumeFolderLinkedToTheHomeTrashCountsOnce) {
    TrashFixture f;
    const auto volume = f.folder.folder("Volumes/Z");
    f.folder.folder("home/.Trash");
    f.folder.folder("Volumes/Z/.Trashes");
    fs::create_directory_symlink(f.home / ".Trash", volume / ".Trashes" / std::to_string(f.uid));
    f.volumes = {{volume, "Z", false}};
    const auto candidates = f.inventory().candidates();
    EXPECT_EQ(urls(candidates), (Paths{f.home / ".Trash", f.dataHome / "Trash"}));
    EXPECT_TRUE(candidates[0].isHomeTrash);
}

// A Trash folder that is a link is no Trash: it is neither a candidate nor
// read, and the real folder it may lead to keeps its own place.
TEST(TrashInventory, ShippedPathATrashFolderThatIsALinkIsNeitherListedNorRead) {
    TrashFixture f;
    const auto elsewhere = f.folder.folder("Documents");
    f.folder.write("Documents/thesis.tex", "t");
    fs::create_directory_symlink(elsewhere, f.home / ".Trash");
    f.folder.write("home/.local/share/Trash/files/old.txt", "o");
    const auto candidates = f.inventory().candidates();
    EXPECT_EQ(urls(candidates), (Paths{f.dataHome / "Trash"}));
    EXPECT_EQ(f.inventory().bin({f.home / ".Trash", std::nullopt, true, TrashLayout::plain}), std::nullopt);

    // "~/.Trash" leading to the freedesktop Trash: that one counts, as itself.
    fs::remove(f.home / ".Trash");
    fs::create_directory_symlink(f.dataHome / "Trash", f.home / ".Trash");
    ASSERT_EQ(urls(f.inventory().candidates()), (Paths{f.dataHome / "Trash"}));
    const auto bin = f.inventory().bin(f.inventory().candidates().front());
    ASSERT_TRUE(bin);
    EXPECT_EQ(bin->removalPaths, (Paths{f.dataHome / "Trash/files/old.txt"}));

    // The freedesktop Trash itself as a link.
    fs::remove(f.home / ".Trash");
    fs::rename(f.dataHome / "Trash", f.folder / "moved");
    fs::create_directory_symlink(f.folder / "moved", f.dataHome / "Trash");
    EXPECT_EQ(urls(f.inventory().candidates()), (Paths{f.home / ".Trash"}));
    EXPECT_EQ(f.inventory().bin({f.dataHome / "Trash", std::nullopt, true, TrashLayout::freedesktop}), std::nullopt);
}

TEST(TrashInventory, FreedesktopVolumeFoldersFollowTheDesktopTrashRules) {
    TrashFixture f;
    const std::string uid = std::to_string(f.uid);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        Paths expected; // below the volume
    };
    const std::vector<Case> cases{
        {"own folder", [&](const fs::path& v) { makeOwn(v / (".Trash-" + uid)); }, {".Trash-" + uid}},
        {"own folder writable by others",
         [&](const fs::path& v) {
             makeOwn(v / (".Trash-" + uid));
             ::chmod((v / (".Trash-" + uid)).c_str(), 0777);
         },
         {}},
        {"own folder as a link",
         [&](const fs::path& v) {
             fs::create_directories(v / "elsewhere");
             fs::create_directory_symlink(v / "elsewhere", v / (".Trash-" + uid));
         },
         {}},
        {"shared sticky folder",
         [&](const fs::path& v) {
             makeOwn(v / ".Trash" / uid);
             ::chmod((v / ".Trash").c_str(), 01777);
         },
         {fs::path(".Trash") / uid}},
        {"shared folder without the sticky bit",
         [&](const fs::path& v) {
             makeOwn(v / ".Trash" / uid);
             ::chmod((v / ".Trash").c_str(), 0777);
         },
         {}},
        {"both",
         [&](const fs::path& v) {
             makeOwn(v / ".Trash" / uid);
             ::chmod((v / ".Trash").c_str(), 01777);
             makeOwn(v / (".Trash-" + uid));
         },
         {".Trash-" + uid, fs::path(".Trash") / uid}}, // path order: "-" before "/"
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto volume = f.folder.folder("V" + std::to_string(index++));
        c.make(volume);
        f.volumes = {{volume, "Vol", false}};
        Paths found;
        for (const auto& candidate : f.inventory().candidates()) {
            if (candidate.layout == TrashLayout::freedesktop && !candidate.isHomeTrash) {
                EXPECT_EQ(candidate.volumeName, "Vol");
                found.push_back(candidate.url.lexically_relative(volume));
            }
        }
        EXPECT_EQ(found, c.expected);
    }

    // Someone else's folder is not the user's Trash.
    const auto volume = f.folder.folder("Vother");
    makeOwn(volume / ".Trash-54321");
    f.uid = 54321;
    f.volumes = {{volume, "Vol", false}};
    EXPECT_EQ(f.inventory().candidates().size(), 3u); // the two home folders and .Trashes/54321
}

TEST(TrashInventory, BinsListEveryEntryInPlainOrder) {
    TrashFixture f;
    const TrashCandidate plain{f.home / ".Trash", std::nullopt, true, TrashLayout::plain};
    auto inventory = f.inventory();
    EXPECT_EQ(inventory.bin(plain), std::nullopt); // missing
    f.folder.folder("home/.Trash");
    EXPECT_EQ(inventory.bin(plain), std::nullopt); // empty

    f.folder.write("home/.Trash/.hidden", "h");
    auto bin = inventory.bin(plain);
    ASSERT_TRUE(bin);
    EXPECT_EQ(bin->entries, (Paths{f.home / ".Trash/.hidden"}));

    for (const auto* name : {"b.txt", "A.txt", "a.txt"}) {
        f.folder.write(std::string("home/.Trash/") + name, "x");
    }
    bin = inventory.bin(plain);
    ASSERT_TRUE(bin);
    const auto t = f.home / ".Trash";
    EXPECT_EQ(bin->entries, (Paths{t / ".hidden", t / "A.txt", t / "a.txt", t / "b.txt"}));
    EXPECT_EQ(bin->removalPaths, bin->entries);
    EXPECT_TRUE(bin->isHomeTrash);
}

TEST(TrashInventory, AFreedesktopBinRemovesEachItemWithItsOwnRecord) {
    TrashFixture f;
    const auto trash = f.dataHome / "Trash";
    const TrashCandidate candidate{trash, std::nullopt, true, TrashLayout::freedesktop};
    f.folder.write("home/.local/share/Trash/info/orphan.trashinfo", "[Trash Info]\n");
    EXPECT_EQ(f.inventory().bin(candidate), std::nullopt); // no items in "files"

    f.folder.write("home/.local/share/Trash/files/report.pdf", "r");
    f.folder.write("home/.local/share/Trash/info/report.pdf.trashinfo", "[Trash Info]\n");
    f.folder.write("home/.local/share/Trash/files/Photos/a.jpg", "p");
    f.folder.write("home/.local/share/Trash/files/loose", "l");
    f.folder.folder("home/.local/share/Trash/info/loose.trashinfo"); // a folder is no record
    f.folder.write("home/.local/share/Trash/info/Photos.trashinfo", "[Trash Info]\n");

    auto bin = f.inventory().bin(candidate);
    ASSERT_TRUE(bin);
    EXPECT_EQ(bin->entries, (Paths{trash / "files/Photos", trash / "files/loose", trash / "files/report.pdf"}));
    EXPECT_EQ(bin->removalPaths, (Paths{trash / "files/Photos", trash / "info/Photos.trashinfo", trash / "files/loose",
                                        trash / "files/report.pdf", trash / "info/report.pdf.trashinfo"}));
}

TEST(TrashInventory, AFreedesktopBinIsNeverReadThroughALink) {
    TrashFixture f;
    const auto trash = f.dataHome / "Trash";
    const TrashCandidate candidate{trash, std::nullopt, true, TrashLayout::freedesktop};
    const auto elsewhere = f.folder.folder("Documents");
    f.folder.write("Documents/thesis.tex", "t");
    f.folder.write("Documents/thesis.tex.trashinfo", "t");
    f.folder.folder("home/.local/share/Trash");
    fs::create_directory_symlink(elsewhere, trash / "files");
    EXPECT_EQ(f.inventory().bin(candidate), std::nullopt);

    // Records behind a linked "info" are not the Trash's own.
    fs::remove(trash / "files");
    f.folder.write("home/.local/share/Trash/files/thesis.tex", "t");
    fs::create_directory_symlink(elsewhere, trash / "info");
    const auto bin = f.inventory().bin(candidate);
    ASSERT_TRUE(bin);
    EXPECT_EQ(bin->removalPaths, (Paths{trash / "files/thesis.tex"}));
}
