#include "Measurement/DeduplicatingSizer.h"
#include "Measurement/MeasurementFakes.h"
#include "Support/LogSink.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/OpenDescriptors.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <limits>
#include <set>
#include <stop_token>

using namespace duruzivoza;
using duruzivoza::test::allocatedBytesOf;
using duruzivoza::test::lengthOf;
using duruzivoza::test::writeBytes;
namespace fs = std::filesystem;

using test::openDescriptorCount;

namespace {

class SizerTest : public ::testing::Test {
protected:
    test::TemporaryFolder home;  // the gate's home: nothing gated unless a test makes it
    test::TemporaryFolder place; // where the measured trees live
    std::shared_ptr<test::FakeCloneProbe> clones = std::make_shared<test::FakeCloneProbe>();
    std::shared_ptr<test::FailingReader> reader = std::make_shared<test::FailingReader>();

    DeduplicatingSizer makeSizer() const { return DeduplicatingSizer(PrivacyGate(home.path()), clones, reader); }
};

FileFacts regularFile(std::uint64_t inode, std::int64_t allocated, std::uint16_t links = 1) {
    FileFacts facts;
    facts.logicalBytes = allocated;
    facts.allocatedBytes = allocated;
    facts.isRegularFile = true;
    facts.device = 77;
    facts.inode = inode;
    facts.linkCount = links;
    return facts;
}

} // namespace

TEST_F(SizerTest, HardLinkWithBothPathsUnderTheRootCountsOnce) {
    auto first = writeBytes(place / "root/a.bin", 8192);
    fs::create_directories(place / "root/sub");
    fs::create_hard_link(first, place / "root/sub/b.bin");
    auto size = allocatedBytesOf(first);

    auto sizer = makeSizer();
    sizer.addRecursively(place / "root");

    EXPECT_EQ(sizer.countedFiles(), 1);
    EXPECT_EQ(sizer.countedDirectories(), 2);
    EXPECT_EQ(sizer.duplicateIdentityFiles(), 1);
    // The file once, and the two folders' own blocks.
    EXPECT_EQ(sizer.totalAllocatedBytes(),
              size + allocatedBytesOf(place / "root") + allocatedBytesOf(place / "root/sub"));
    EXPECT_EQ(sizer.totalLogicalBytes(), 8192);
    EXPECT_EQ(sizer.externallyLinkedBytes(), 0);
    EXPECT_EQ(sizer.externallyLinkedFiles(), 0);
    EXPECT_EQ(sizer.reclaimableAllocatedBytes(), sizer.totalAllocatedBytes());
    EXPECT_FALSE(sizer.hasUnfreeableBytes());
}

TEST_F(SizerTest, HardLinkWithAPathOutsideIsNotReclaimable) {
    auto inside = writeBytes(place / "root/a.bin", 8192);
    auto plain = writeBytes(place / "root/plain.bin", 4096);
    fs::create_directories(place / "elsewhere");
    fs::create_hard_link(inside, place / "elsewhere/b.bin");

    auto sizer = makeSizer();
    sizer.addRecursively(place / "root");

    EXPECT_EQ(sizer.countedFiles(), 2);
    EXPECT_EQ(sizer.externallyLinkedFiles(), 1);
    EXPECT_EQ(sizer.externallyLinkedBytes(), allocatedBytesOf(inside));
    EXPECT_EQ(sizer.reclaimableAllocatedBytes(), allocatedBytesOf(plain) + allocatedBytesOf(place / "root"));
    EXPECT_TRUE(sizer.hasUnfreeableBytes());
}

TEST_F(SizerTest, SameRootTwiceChangesNoTotalAndEveryEntryRepeats) {
    auto a = writeBytes(place / "root/a.bin", 5000);
    writeBytes(place / "root/sub/b.bin", 3000);
    fs::create_hard_link(a, place / "root/sub/a-link.bin");
    writeBytes(place / "root/bad.bin", 10);
    reader->statFailure = [](std::string_view name) { return name == "bad.bin" ? EACCES : 0; };

    auto sizer = makeSizer();
    sizer.addRecursively(place / "root");
    auto first = sizer.mark();
    auto firstDuplicates = sizer.duplicateIdentityFiles();
    auto directories = sizer.countedDirectories();
    auto externalBytes = sizer.externallyLinkedBytes();
    ASSERT_EQ(first.files, 2);
    ASSERT_EQ(directories, 2);
    ASSERT_EQ(firstDuplicates, 1);
    ASSERT_EQ(first.unreadableFiles, 1);

    sizer.addRecursively(place / "root");

    EXPECT_EQ(sizer.totalAllocatedBytes(), first.allocatedBytes);
    EXPECT_EQ(sizer.totalLogicalBytes(), first.logicalBytes);
    EXPECT_EQ(sizer.countedFiles(), first.files);
    EXPECT_EQ(sizer.countedDirectories(), directories);
    // root, sub, a.bin, b.bin and the second link were all met again.
    EXPECT_EQ(sizer.duplicateIdentityFiles(), firstDuplicates + 5);
    // The failure is counted and recorded once more.
    EXPECT_EQ(sizer.unreadableFiles(), 2);
    EXPECT_EQ(sizer.unreadableEntries().size(), 2u);
    // No path counts as a new link: nothing became external or shared.
    EXPECT_EQ(sizer.externallyLinkedBytes(), externalBytes);
    EXPECT_EQ(sizer.sharedBetweenRowsFiles(), 0);
}

TEST_F(SizerTest, HardLinkReachedFromTwoSectionsCountsInTheFirst) {
    auto first = writeBytes(place / "one/a.bin", 8192);
    auto other = writeBytes(place / "one/other.bin", 4096);
    fs::create_directories(place / "two");
    fs::create_hard_link(first, place / "two/b.bin");
    auto size = allocatedBytesOf(first);

    auto sizer = makeSizer();
    sizer.beginSection();
    auto start1 = sizer.mark();
    sizer.addRecursively(place / "one");
    auto end1 = sizer.mark();
    sizer.beginSection();
    auto start2 = sizer.mark();
    sizer.addRecursively(place / "two");

    // The second row holds only its folder's own blocks.
    auto second = sizer.section(start2);
    EXPECT_EQ(second.allocatedBytes, allocatedBytesOf(place / "two"));
    EXPECT_EQ(second.files, 0);
    EXPECT_EQ(end1.allocatedBytes - start1.allocatedBytes,
              size + allocatedBytesOf(other) + allocatedBytesOf(place / "one"));
    EXPECT_EQ(sizer.externallyLinkedFiles(), 0);
    EXPECT_EQ(sizer.sharedBetweenRowsFiles(), 1);
    EXPECT_EQ(sizer.sharedBetweenRowsBytes(), size);
    EXPECT_EQ(sizer.unfreeableBytes(start1, end1), size);
    EXPECT_EQ(sizer.unfreeableBytes(end1, sizer.mark()), 0);
    EXPECT_EQ(sizer.reclaimableAllocatedBytes(), sizer.totalAllocatedBytes());
    EXPECT_TRUE(sizer.hasUnfreeableBytes());
}

TEST_F(SizerTest, SamePathMetTwiceInAnotherSectionIsNoSecondRow) {
    auto first = writeBytes(place / "one/a.bin", 8192);
    fs::create_hard_link(first, place / "one/b.bin");

    auto sizer = makeSizer();
    sizer.beginSection();
    sizer.addRecursively(place / "one");
    sizer.beginSection();
    sizer.addRecursively(place / "one/a.bin");
    sizer.add(place / "one/./b.bin");

    EXPECT_EQ(sizer.sharedBetweenRowsFiles(), 0);
    EXPECT_EQ(sizer.externallyLinkedFiles(), 0);
}

TEST_F(SizerTest, RootThatIsALinkToAFolderCountsTheLinkAlone) {
    writeBytes(place / "target/a.bin", 4096);
    fs::create_directory_symlink(place / "target", place / "link");

    auto sizer = makeSizer();
    sizer.addRecursively(place / "link");

    EXPECT_EQ(sizer.countedFiles(), 1);
    EXPECT_EQ(sizer.countedDirectories(), 0);
    EXPECT_EQ(sizer.totalLogicalBytes(), lengthOf(place / "link"));
}

TEST_F(SizerTest, MissingRootIsOneUnreadableEntry) {
    test::LogCapture log;
    auto sizer = makeSizer();
    sizer.addRecursively(place / "missing");
    auto logged = log.entries();

    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].level, LogLevel::error);
    EXPECT_EQ(logged[0].category, "measurement");
    EXPECT_EQ(logged[0].message, "measurement failed: <private>");

    EXPECT_EQ(sizer.unreadableFiles(), 1);
    ASSERT_EQ(sizer.unreadableEntries().size(), 1u);
    EXPECT_EQ(sizer.unreadableEntries()[0], (DeduplicatingSizer::UnreadableEntry{place / "missing", ENOENT}));
    EXPECT_EQ(sizer.totalAllocatedBytes(), 0);
    EXPECT_EQ(sizer.countedFiles(), 0);
}

TEST_F(SizerTest, SixHundredFailuresKeepTheFirstFiveHundred) {
    auto sizer = makeSizer();
    for (int index = 0; index < 600; ++index) {
        sizer.add(place / ("missing-" + std::to_string(index)));
    }
    EXPECT_EQ(sizer.unreadableFiles(), 600);
    ASSERT_EQ(sizer.unreadableEntries().size(), DeduplicatingSizer::recordedFailureLimit);
    for (int index = 0; index < 500; ++index) {
        EXPECT_EQ(sizer.unreadableEntries()[static_cast<std::size_t>(index)].url,
                  place / ("missing-" + std::to_string(index)));
    }
    auto mark = sizer.mark();
    EXPECT_EQ(mark.recordedFailures, 500);
    EXPECT_TRUE(sizer.unreadableEntries(mark).empty());
}

TEST_F(SizerTest, SixHundredUnreadablePlacesInOneWalk) {
    // 300 files that cannot be examined and 300 folders that cannot be listed.
    for (int index = 0; index < 300; ++index) {
        writeBytes(place / "root" / ("bad-" + std::to_string(index)), 1);
        fs::create_directories(place / "root" / ("locked-" + std::to_string(index)) / "inside");
    }
    writeBytes(place / "root/fine.bin", 4096);
    reader->statFailure = [](std::string_view name) { return name.starts_with("bad-") ? EACCES : 0; };
    reader->openFailure = [](std::string_view name) { return name.starts_with("locked-") ? EACCES : 0; };

    auto sizer = makeSizer();
    sizer.beginSection();
    auto start = sizer.mark();
    sizer.addRecursively(place / "root");

    EXPECT_EQ(sizer.unreadableFiles(), 600);
    const auto& held = sizer.unreadableEntries();
    ASSERT_EQ(held.size(), 500u);
    // The walk's unexaminable entries come first, then the places it could not list.
    std::set<fs::path> distinct;
    for (std::size_t index = 0; index < held.size(); ++index) {
        auto name = held[index].url.filename().string();
        EXPECT_EQ(name.starts_with(index < 300 ? "bad-" : "locked-"), true) << index << " " << name;
        EXPECT_EQ(held[index].errnoValue, EACCES);
        distinct.insert(held[index].url);
    }
    EXPECT_EQ(distinct.size(), 500u);
    EXPECT_EQ(sizer.countedFiles(), 1);
    EXPECT_EQ(sizer.countedDirectories(), 301); // the root and the locked folders themselves
    auto section = sizer.section(start);
    EXPECT_EQ(section.unreadableFiles, 600);
    EXPECT_TRUE(section.isPartial());
    EXPECT_FALSE(section.isCutShort());
    EXPECT_EQ(sizer.unreadableEntries(start).size(), 500u);
}

TEST_F(SizerTest, StopBeforeTheWalkCountsTheRootAlone) {
    writeBytes(place / "root/a.bin", 4096);
    writeBytes(place / "file.bin", 4096);
    std::stop_source stop;
    stop.request_stop();

    auto sizer = makeSizer();
    auto start = sizer.mark();
    sizer.addRecursively(place / "root", stop.get_token());
    EXPECT_EQ(sizer.countedDirectories(), 1);
    EXPECT_EQ(sizer.countedFiles(), 0);
    EXPECT_TRUE(sizer.wasCutShort());
    EXPECT_TRUE(sizer.section(start).isCutShort());
    EXPECT_TRUE(sizer.section(start).isPartial());

    // A file root has nothing to walk, so nothing is cut short.
    auto fileStart = sizer.mark();
    sizer.addRecursively(place / "file.bin", stop.get_token());
    EXPECT_EQ(sizer.countedFiles(), 1);
    EXPECT_FALSE(sizer.section(fileStart).isPartial());
}

TEST_F(SizerTest, StopDuringTheWalkMarksTheFiguresCutShort) {
    for (int folder = 0; folder < 4; ++folder) {
        for (int index = 0; index < 40; ++index) {
            writeBytes(place / "root" / ("d" + std::to_string(folder)) / ("f" + std::to_string(index)), 100);
        }
    }
    writeBytes(place / "root/d2/trigger", 100);
    std::stop_source stop;
    reader->statFailure = [&stop](std::string_view name) {
        if (name == "trigger") {
            stop.request_stop();
        }
        return 0;
    };
    auto descriptorsBefore = openDescriptorCount();

    auto sizer = makeSizer();
    auto start = sizer.mark();
    sizer.addRecursively(place / "root", stop.get_token());

    EXPECT_TRUE(sizer.wasCutShort());
    EXPECT_LT(sizer.countedFiles(), 161);
    EXPECT_EQ(sizer.unreadableFiles(), 0);
    EXPECT_TRUE(sizer.section(start).isPartial());
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

TEST_F(SizerTest, TotalsOfHugeSparseFilesStopAtTheLargestFigure) {
    // A sparse file may claim a length of up to 2^63 - 1 bytes (tmpfs allows
    // it); two of them must not wrap the totals round to a negative figure.
    writeBytes(place / "root/huge-1", 4096);
    writeBytes(place / "root/huge-2", 4096);
    writeBytes(place / "root/plain", 4096);
    struct InflatingReader : EntryReader {
        int statAt(int directory, const char* name, struct stat& status) const override {
            int error = EntryReader::statAt(directory, name, status);
            if (error == 0 && test::FailingReader::lastComponent(name).starts_with("huge-")) {
                status.st_size = std::numeric_limits<off_t>::max();
            }
            return error;
        }
    };
    auto sizer = DeduplicatingSizer(PrivacyGate(home.path()), clones, std::make_shared<InflatingReader>());
    auto start = sizer.mark();
    sizer.addRecursively(place / "root");

    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(sizer.countedFiles(), 3);
    EXPECT_EQ(sizer.totalLogicalBytes(), largest);
    EXPECT_EQ(sizer.sparseFiles(), 2);
    EXPECT_EQ(sizer.section(start).logicalBytes, largest);
    EXPECT_GT(sizer.totalAllocatedBytes(), 0);
}

TEST_F(SizerTest, TwoClonesOfOneFamilyBothMeasured) {
    auto first = writeBytes(place / "root/c1.bin", 8192);
    writeBytes(place / "root/c2.bin", 8192);
    clones->answers["c1.bin"] = CloneIdentity{42, 2, 0};
    clones->answers["c2.bin"] = CloneIdentity{42, 2, 0};

    auto sizer = makeSizer();
    sizer.addRecursively(place / "root");

    EXPECT_EQ(sizer.countedFiles(), 1);
    EXPECT_EQ(sizer.duplicateCloneFiles(), 1);
    EXPECT_EQ(sizer.totalAllocatedBytes(), allocatedBytesOf(first) + allocatedBytesOf(place / "root"));
    EXPECT_EQ(sizer.sharedCloneBytes(), 0);
    EXPECT_EQ(sizer.reclaimableAllocatedBytes(), sizer.totalAllocatedBytes());
}

TEST_F(SizerTest, OneCloneOfAFamilyOfThreeFreesOnlyItsPrivateBytes) {
    clones->answers["x.bin"] = CloneIdentity{7, 3, 10000};

    auto sizer = makeSizer();
    sizer.add(regularFile(10, 50000), place / "x.bin");

    EXPECT_EQ(sizer.totalAllocatedBytes(), 50000);
    EXPECT_EQ(sizer.sharedCloneBytes(), 40000);
    EXPECT_EQ(sizer.sharedCloneFiles(), 1);
    EXPECT_EQ(sizer.reclaimableAllocatedBytes(), 10000);
    EXPECT_EQ(sizer.externallyLinkedBytes(), 0);
}

TEST_F(SizerTest, CloneFamilyReachedFromTwoSectionsIsSharedBetweenRows) {
    clones->answers["c1.bin"] = CloneIdentity{9, 2, 0};
    clones->answers["c2.bin"] = CloneIdentity{9, 2, 0};

    auto sizer = makeSizer();
    sizer.beginSection();
    auto start = sizer.mark();
    sizer.add(regularFile(1, 8192), place / "c1.bin");
    auto end = sizer.mark();
    sizer.beginSection();
    sizer.add(regularFile(2, 8192), place / "c2.bin");

    EXPECT_EQ(sizer.duplicateCloneFiles(), 1);
    EXPECT_EQ(sizer.sharedCloneBytes(), 0);
    EXPECT_EQ(sizer.sharedBetweenRowsFiles(), 1);
    EXPECT_EQ(sizer.unfreeableBytes(start, end), 8192);
    EXPECT_EQ(sizer.reclaimableAllocatedBytes(), 8192);
}

TEST_F(SizerTest, UnknownCloneAnswerCountsTheFileInFull) {
    clones->unknownNames["u.bin"] = true;
    auto sizer = makeSizer();
    sizer.add(regularFile(3, 4096), place / "u.bin");
    EXPECT_EQ(sizer.cloneStatusUnknownFiles(), 1);
    EXPECT_EQ(sizer.totalAllocatedBytes(), 4096);
    EXPECT_EQ(sizer.reclaimableAllocatedBytes(), 4096);
}

TEST_F(SizerTest, PlaceholdersCarryNoBytes) {
    auto sizer = makeSizer();
    auto placeholder = regularFile(4, 0);
    placeholder.isDataless = true;
    placeholder.logicalBytes = 1 << 20;
    sizer.add(placeholder, place / "cloud.bin");
    sizer.add(placeholder, place / "cloud.bin");

    EXPECT_EQ(sizer.datalessFiles(), 2);
    EXPECT_EQ(sizer.duplicateIdentityFiles(), 0);
    EXPECT_EQ(sizer.countedFiles(), 0);
    EXPECT_EQ(sizer.totalLogicalBytes(), 0);
    EXPECT_EQ(sizer.totalAllocatedBytes(), 0);
}

// A folder holds its listing's blocks: they count once, in its section, as
// allocated bytes a removal frees. Its link count (2 plus its subfolders)
// makes it no hard-linked file: nothing of it is held back.
TEST_F(SizerTest, RealDesktopAFolderCountsItsOwnBlocksOnce) {
    FileFacts folder;
    folder.isDirectory = true;
    folder.device = 77;
    folder.inode = 5;
    folder.linkCount = 7;
    folder.logicalBytes = 12288;
    folder.allocatedBytes = 12288;

    auto sizer = makeSizer();
    sizer.beginSection();
    auto first = sizer.mark();
    sizer.add(folder, place / "folder");
    EXPECT_EQ(sizer.section(first), (DeduplicatingSizer::Section{12288, 0, 0, 0, 0}))
        << "allocated bytes, no logical bytes and no file";
    EXPECT_EQ(sizer.countedDirectories(), 1);

    // Reached again, from another row and by another spelling.
    sizer.beginSection();
    auto second = sizer.mark();
    sizer.add(folder, place / "elsewhere/folder");
    EXPECT_EQ(sizer.section(second).allocatedBytes, 0);
    EXPECT_EQ(sizer.duplicateIdentityFiles(), 1);
    EXPECT_EQ(sizer.countedDirectories(), 1);

    EXPECT_EQ(sizer.totalAllocatedBytes(), 12288);
    EXPECT_EQ(sizer.reclaimableAllocatedBytes(), 12288);
    EXPECT_FALSE(sizer.hasUnfreeableBytes());
    EXPECT_EQ(sizer.externallyLinkedFiles(), 0);
    EXPECT_EQ(sizer.sharedBetweenRowsFiles(), 0);
}

TEST_F(SizerTest, FolderThatCannotBeListedIsCountedButNotItsContents) {
    writeBytes(place / "root/locked/inside.bin", 4096);
    writeBytes(place / "root/open.bin", 4096);
    reader->openFailure = [](std::string_view name) { return name == "locked" ? EACCES : 0; };

    test::LogCapture log;
    auto sizer = makeSizer();
    sizer.addRecursively(place / "root");
    auto logged = log.entries();

    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].message, "directory enumeration failed at <private>: <private>");
    EXPECT_EQ(sizer.countedFiles(), 1);
    EXPECT_EQ(sizer.countedDirectories(), 2);
    ASSERT_EQ(sizer.unreadableEntries().size(), 1u);
    EXPECT_EQ(sizer.unreadableEntries()[0], (DeduplicatingSizer::UnreadableEntry{place / "root/locked", EACCES}));
}

TEST_F(SizerTest, RootThatCannotBeListedIsOneUnreadablePlace) {
    writeBytes(place / "root/a.bin", 4096);
    reader->openFailure = [](std::string_view name) { return name == "root" ? EACCES : 0; };

    auto sizer = makeSizer();
    sizer.addRecursively(place / "root");

    EXPECT_EQ(sizer.countedDirectories(), 1);
    EXPECT_EQ(sizer.unreadableFiles(), 1);
    ASSERT_EQ(sizer.unreadableEntries().size(), 1u);
    EXPECT_EQ(sizer.unreadableEntries()[0].errnoValue, EACCES);
}

// The privacy gate inside walks, with the home injected.
class GatedSizerTest : public SizerTest {
protected:
    void SetUp() override {
        writeBytes(home / "Documents/a.txt", 100);
        writeBytes(home / "Documents/sub/b.txt", 100);
        writeBytes(home / "Pictures/album/p.jpg", 100);
        writeBytes(home / "Library/Caches/com.apple.Music/m.bin", 100);
        writeBytes(home / "Library/Caches/com.apple.amp.itmstransporter/t.bin", 100);
        writeBytes(home / "Library/Caches/org.example/o.bin", 100);
        writeBytes(home / "DocumentsOld/old.txt", 100);
        writeBytes(home / "notes.txt", 100);
        fs::create_directory_symlink(home / "Documents/sub", home / "work");
        fs::create_directory_symlink(home / "Pictures/album", home / "Documents/sub/album");
    }
};

TEST_F(GatedSizerTest, MeasuringTheHomeLeavesGatedPlacesOut) {
    auto sizer = makeSizer();
    sizer.addRecursively(home.path());

    // Counted: o.bin, old.txt, notes.txt, and the other platform's media
    // caches' m.bin and t.bin, ordinary folders here.
    EXPECT_EQ(sizer.countedFiles(), 5);
    // home, Library, Caches, org.example, com.apple.Music,
    // com.apple.amp.itmstransporter, DocumentsOld.
    EXPECT_EQ(sizer.countedDirectories(), 7);
    // Documents (a.txt, sub, b.txt, album), Pictures (album, p.jpg), the
    // link "work" into Documents.
    EXPECT_EQ(sizer.skippedProtectedPaths(), 5 + 3 + 1);
    EXPECT_EQ(sizer.unreadableFiles(), 0);
}

TEST_F(GatedSizerTest, RootInsideAGatedPlaceMeasuresBelowItself) {
    auto sizer = makeSizer();
    sizer.addRecursively(home / "Documents");

    // a.txt, b.txt; the link into Pictures is another gated place.
    EXPECT_EQ(sizer.countedFiles(), 2);
    EXPECT_EQ(sizer.countedDirectories(), 2);
    EXPECT_EQ(sizer.skippedProtectedPaths(), 1);

    auto music = makeSizer();
    music.addRecursively(home / "Library/Caches/com.apple.Music");
    EXPECT_EQ(music.countedFiles(), 1);
    EXPECT_EQ(music.skippedProtectedPaths(), 0);
}

TEST_F(GatedSizerTest, RootSpelledThroughALinkIntoAGatedPlace) {
    auto sizer = makeSizer();
    sizer.addRecursively(home / "work");
    // The root is a link: only the link itself is counted.
    EXPECT_EQ(sizer.countedFiles(), 1);

    auto below = makeSizer();
    below.addRecursively(home / "work/");
    // Spelled with a final slash the path names the folder itself (lstat
    // follows it), and what lies below is inside Documents, where the root is.
    EXPECT_EQ(below.countedFiles(), 1);
    EXPECT_EQ(below.skippedProtectedPaths(), 1); // the link into Pictures
}
