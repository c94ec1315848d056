#include "Removal/Trash.h"
#include "Removal/TrashError.h"
#include "RemovalFakes.h"
#include "Support/ValidUtf8.h"
#include "TestSupport/ExpectThrows.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

using namespace duruzivoza;
using duruzivoza::test::entryExists;
using duruzivoza::test::expectThrows;
using duruzivoza::test::ScriptedFileSystemCalls;
using duruzivoza::test::TemporaryFolder;

namespace {

namespace fs = std::filesystem;

// 2024-03-01 12:34:56 UTC (the tests run in UTC).
const Trash::TimePoint deletionTime = std::chrono::system_clock::from_time_t(1709296496);

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class TrashTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    fs::path dataHome = folder.folder("share");
    std::shared_ptr<ScriptedFileSystemCalls> calls = std::make_shared<ScriptedFileSystemCalls>();
    std::optional<fs::path> topDirectory;

    Trash trash() {
        return Trash(
            dataHome, ::getuid(), [this](const fs::path&) { return topDirectory; }, calls, [] { return deletionTime; });
    }
    fs::path homeFiles() const { return dataHome / "Trash" / "files"; }
    fs::path homeInfo() const { return dataHome / "Trash" / "info"; }
};

TEST_F(TrashTest, MovesAFileIntoTheHomeTrashWithItsInformationFile) {
    auto item = folder.write("work/a b%ç.txt", "data");
    auto location = trash().moveToTrash(item);

    EXPECT_EQ(location, homeFiles() / "a b%ç.txt");
    EXPECT_FALSE(entryExists(item));
    EXPECT_EQ(contentOf(location), "data");
    EXPECT_EQ(contentOf(homeInfo() / "a b%ç.txt.trashinfo"),
              "[Trash Info]\nPath=" + Trash::percentEncoded(item.native()) + "\nDeletionDate=2024-03-01T12:34:56\n");
    EXPECT_NE(Trash::percentEncoded(item.native()).find("a%20b%25%C3%A7.txt"), std::string::npos);
}

TEST_F(TrashTest, AFolderKeepsItsContentsAndItsPlaceEndsWithASlash) {
    folder.write("work/cache/inner/file", "x");
    auto location = trash().moveToTrash(folder / "work/cache");
    EXPECT_EQ(location, homeFiles() / "cache" / "");
    EXPECT_EQ(location.native().back(), '/');
    EXPECT_EQ(contentOf(homeFiles() / "cache/inner/file"), "x");
}

TEST_F(TrashTest, ASymbolicLinkIsMovedAsTheLinkItself) {
    auto target = folder.write("elsewhere/keep", "keep");
    fs::create_directories(folder / "work");
    fs::create_symlink(target.parent_path(), folder / "work/link");
    auto location = trash().moveToTrash(folder / "work/link");
    EXPECT_TRUE(fs::is_symlink(location));
    EXPECT_EQ(contentOf(target), "keep");
    EXPECT_TRUE(fs::is_directory(target.parent_path()));
}

TEST_F(TrashTest, TakenNamesGetANumber) {
    auto t = trash();
    EXPECT_EQ(t.moveToTrash(folder.write("a/report.pdf", "1")), homeFiles() / "report.pdf");
    EXPECT_EQ(t.moveToTrash(folder.write("b/report.pdf", "2")), homeFiles() / "report 2.pdf");
    // A name taken in "files" without an information file is skipped too.
    folder.write("share/Trash/files/report 3.pdf", "stray");
    EXPECT_EQ(t.moveToTrash(folder.write("c/report.pdf", "3")), homeFiles() / "report 4.pdf");
    EXPECT_EQ(contentOf(homeFiles() / "report 3.pdf"), "stray");
    EXPECT_FALSE(entryExists(homeInfo() / "report 3.pdf.trashinfo"));
    folder.folder("d/cache.d");
    folder.folder("e/cache.d");
    t.moveToTrash(folder / "d/cache.d");
    EXPECT_EQ(t.moveToTrash(folder / "e/cache.d"), homeFiles() / "cache.d 2" / "");
}

TEST(TrashNames, CandidateNames) {
    struct Case {
        std::string name;
        std::size_t attempt;
        bool isDirectory;
        std::string expected;
    };
    const Case cases[] = {
        {"a.txt", 1, false, "a.txt"},
        {"a.txt", 2, false, "a 2.txt"},
        {"archive.tar.gz", 3, false, "archive.tar 3.gz"},
        {".bashrc", 2, false, ".bashrc 2"},
        {"ends.", 2, false, "ends. 2"},
        {"folder.app", 2, true, "folder.app 2"},
        {"plain", 12, false, "plain 12"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Trash::candidateName(c.name, c.attempt, c.isDirectory), c.expected) << c.name;
    }
    // Long names are shortened so that the information file's name still fits,
    // never inside a character.
    std::string longName;
    for (int i = 0; i < 200; ++i) {
        longName += "ç";
    }
    longName += ".txt";
    for (std::size_t attempt : {1u, 2u, 100u}) {
        auto candidate = Trash::candidateName(longName, attempt, false);
        EXPECT_LE(candidate.size() + std::string(".trashinfo").size(), 255u);
        EXPECT_TRUE(candidate.ends_with(".txt"));
        EXPECT_TRUE(isValidUtf8(candidate)) << candidate;
        if (attempt > 1) {
            EXPECT_NE(candidate.find(" " + std::to_string(attempt) + ".txt"), std::string::npos);
        }
    }
}

// Odd long names that fuzzing found: the name in the Trash is never empty,
// "." or "..", and stays within the file-name limit.
TEST(TrashNames, FuzzFindingsOddLongNamesKeepANameOfTheirOwn) {
    struct Case {
        std::string name;
        bool isDirectory;
    };
    const std::string limitFiller(300, 'x');
    const std::vector<Case> cases{
        {".." + limitFiller, false},
        {"." + limitFiller, true},
        {"." + std::string(300, '\x80'), true},
        {std::string(300, '\x80'), false},
        {std::string(300, '\x80') + ".txt", false},
        {"a." + std::string(300, '\x80'), false},
        {"." + std::string(250, '\x80') + ".tar", false},
        {std::string(1, '\xF0') + std::string(300, '\x80'), false},
    };
    for (const auto& each : cases) {
        for (std::size_t attempt : {1u, 2u, 37u}) {
            const auto candidate = Trash::candidateName(each.name, attempt, each.isDirectory);
            EXPECT_NE(candidate, "") << attempt;
            EXPECT_NE(candidate, ".") << attempt;
            EXPECT_NE(candidate, "..") << attempt;
            EXPECT_EQ(candidate.find('/'), std::string::npos);
            EXPECT_LE(candidate.size() + std::string(".trashinfo").size(), 255u);
            EXPECT_GE(candidate.size(), 200u) << "a long name stays long";
        }
    }
}

TEST(TrashNames, PercentEncodingKeepsOnlyUnreservedBytesAndSlashes) {
    EXPECT_EQ(Trash::percentEncoded("/tmp/a b/ç%#?-_.~"), "/tmp/a%20b/%C3%A7%25%23%3F-_.~");
    EXPECT_EQ(Trash::percentEncoded(std::string("/x\xff\n")), "/x%FF%0A");
}

TEST_F(TrashTest, AFailedMoveTakesTheInformationFileBackAndLeavesTheItem) {
    auto item = folder.write("work/keep.txt", "keep");
    calls->beforeRename = [](const fs::path&) { return -EACCES; };
    expectThrows<TrashError>([&] { trash().moveToTrash(item); },
                             [&](const TrashError& error) {
                                 EXPECT_EQ(error.kind(), TrashError::Kind::moveFailed);
                                 EXPECT_EQ(error.errnoValue(), EACCES);
                                 EXPECT_NE(error.description().find(item.native()), std::string::npos);
                             });
    EXPECT_EQ(contentOf(item), "keep");
    EXPECT_TRUE(fs::is_empty(homeInfo()));
    EXPECT_TRUE(fs::is_empty(homeFiles()));
}

TEST_F(TrashTest, AnInformationFileThatCannotBeWrittenStopsTheMove) {
    auto item = folder.write("work/keep.txt", "keep");
    calls->beforeWrite = [](int) { return -ENOSPC; };
    expectThrows<TrashError>([&] { trash().moveToTrash(item); },
                             [&](const TrashError& error) {
                                 EXPECT_EQ(error.kind(), TrashError::Kind::infoNotWritten);
                                 EXPECT_EQ(error.errnoValue(), ENOSPC);
                             });
    EXPECT_EQ(contentOf(item), "keep");
    EXPECT_TRUE(fs::is_empty(homeInfo()));
}

TEST_F(TrashTest, AMissingItemIsReported) {
    expectThrows<TrashError>([&] { trash().moveToTrash(folder / "nothing-here"); },
                             [&](const TrashError& error) {
                                 EXPECT_EQ(error.kind(), TrashError::Kind::moveFailed);
                                 EXPECT_EQ(error.errnoValue(), ENOENT);
                             });
}

// An item on another volume: its device differs from the home Trash's.
class OtherVolumeTest : public TrashTest {
protected:
    fs::path volume = folder.folder("volume");

    void SetUp() override {
        topDirectory = volume;
        calls->adjustStatus = [this](const fs::path& path, EntryStatus& status) {
            auto text = path.native();
            if (text == volume.native() || text.starts_with(volume.native() + "/")) {
                status.device += 1000;
            }
        };
    }
};

TEST_F(OtherVolumeTest, GoesToTheVolumesOwnTrashWithARelativePath) {
    auto item = folder.write("volume/projects/big.iso", "iso");
    auto location = trash().moveToTrash(item);
    auto own = volume / (".Trash-" + std::to_string(::getuid()));
    EXPECT_EQ(location, own / "files/big.iso");
    EXPECT_EQ(contentOf(own / "info/big.iso.trashinfo"),
              "[Trash Info]\nPath=projects/big.iso\nDeletionDate=2024-03-01T12:34:56\n");
    EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(entryExists(homeFiles() / "big.iso"));
}

TEST_F(OtherVolumeTest, UsesTheSharedTrashOnlyWhenItIsASafeStickyFolder) {
    fs::create_directories(volume / ".Trash");
    ::chmod((volume / ".Trash").c_str(), 01777);
    auto location = trash().moveToTrash(folder.write("volume/a", "a"));
    EXPECT_EQ(location, volume / ".Trash" / std::to_string(::getuid()) / "files/a");

    ::chmod((volume / ".Trash").c_str(), 0777);
    location = trash().moveToTrash(folder.write("volume/b", "b"));
    EXPECT_EQ(location, volume / (".Trash-" + std::to_string(::getuid())) / "files/b");
}

TEST_F(OtherVolumeTest, ALinkedSharedTrashIsNotUsed) {
    auto elsewhere = folder.folder("elsewhere");
    ::chmod(elsewhere.c_str(), 01777);
    fs::create_directory_symlink(elsewhere, volume / ".Trash");
    auto location = trash().moveToTrash(folder.write("volume/a", "a"));
    EXPECT_EQ(location, volume / (".Trash-" + std::to_string(::getuid())) / "files/a");
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(OtherVolumeTest, WithoutAUsableTrashTheItemStaysWhereItIs) {
    auto item = folder.write("volume/a", "a");
    auto elsewhere = folder.folder("elsewhere");
    // The volume's own Trash is a link: not used, never followed.
    fs::create_directory_symlink(elsewhere, volume / (".Trash-" + std::to_string(::getuid())));
    expectThrows<TrashError>([&] { trash().moveToTrash(item); },
                             [&](const TrashError& error) {
                                 EXPECT_EQ(error.kind(), TrashError::Kind::noUsableTrash);
                                 EXPECT_NE(error.description().find("never copied"), std::string::npos);
                             });
    EXPECT_EQ(contentOf(item), "a");
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_FALSE(entryExists(homeFiles() / "a"));
}

TEST_F(OtherVolumeTest, NoTopFolderMeansNoTrash) {
    topDirectory.reset();
    auto item = folder.write("volume/a", "a");
    EXPECT_THROW(trash().moveToTrash(item), TrashError);
    EXPECT_EQ(contentOf(item), "a");
}

TEST_F(OtherVolumeTest, AVolumeTrashOfAnotherUserIsNotUsed) {
    auto own = folder.folder("volume/.Trash-" + std::to_string(::getuid()));
    auto item = folder.write("volume/a", "a");
    calls->adjustStatus = [this, own](const fs::path& path, EntryStatus& status) {
        if (path.native().starts_with(volume.native())) {
            status.device += 1000;
        }
        if (path == own) {
            status.owner += 1;
        }
    };
    EXPECT_THROW(trash().moveToTrash(item), TrashError);
    EXPECT_EQ(contentOf(item), "a");
}

TEST_F(TrashTest, ACrossMountAnswerFromTheHomeTrashFallsBackToTheVolumesTrash) {
    // A bind mount: same device, and yet the rename cannot cross.
    auto volume = folder.folder("bound");
    topDirectory = volume;
    auto item = folder.write("bound/x", "x");
    calls->beforeRename = [this](const fs::path& destination) {
        return destination.native().starts_with(homeFiles().native()) ? -EXDEV : 0;
    };
    auto location = trash().moveToTrash(item);
    EXPECT_EQ(location, volume / (".Trash-" + std::to_string(::getuid())) / "files/x");
    EXPECT_TRUE(fs::is_empty(homeInfo()));
}

TEST_F(TrashTest, ACrossMountAnswerWithNoOtherTrashRefusesTheMove) {
    auto item = folder.write("work/x", "x");
    calls->beforeRename = [](const fs::path&) { return -EXDEV; };
    expectThrows<TrashError>(
        [&] { trash().moveToTrash(item); },
        [&](const TrashError& error) { EXPECT_EQ(error.kind(), TrashError::Kind::noUsableTrash); });
    EXPECT_EQ(contentOf(item), "x");
    EXPECT_TRUE(fs::is_empty(homeInfo()));
}

TEST_F(TrashTest, AHomeTrashThatCannotBeMadeIsNoTrash) {
    auto item = folder.write("work/x", "x");
    calls->beforeMakeDirectory = [](const fs::path&) { return -EROFS; };
    EXPECT_THROW(trash().moveToTrash(item), TrashError);
    EXPECT_EQ(contentOf(item), "x");
}

} // namespace
