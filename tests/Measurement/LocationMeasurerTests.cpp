#include "Measurement/LocationMeasurer.h"
#include "Measurement/MeasurementFakes.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace duruzivoza;
using duruzivoza::test::allocatedBytesOf;
using duruzivoza::test::writeBytes;
namespace fs = std::filesystem;

namespace {

class LocationMeasurerTest : public ::testing::Test {
protected:
    test::TemporaryFolder home;
    test::TemporaryFolder place;
    std::shared_ptr<test::FakeCloneProbe> clones = std::make_shared<test::FakeCloneProbe>();
    std::vector<fs::path> volumeQuestions;

    LocationMeasurer makeMeasurer(std::stop_token stop = {}) {
        return LocationMeasurer(DeduplicatingSizer(PrivacyGate(home.path()), clones), std::move(stop),
                                [this](const fs::path& path) -> std::optional<fs::path> {
                                    volumeQuestions.push_back(path);
                                    return fs::path("/volume");
                                });
    }

    static CleanupLocation location(std::string id, std::optional<fs::path> url,
                                    LocationSizing sizing = LocationSizing::measured(),
                                    std::vector<fs::path> removalPaths = {}, bool showsWhenMissing = false) {
        CleanupLocation result;
        result.id = std::move(id);
        result.groupID = "test.group";
        result.title = "Title of " + result.id;
        result.url = std::move(url);
        result.sizing = sizing;
        result.evidence = EvidenceLevel::strong;
        result.risk = RiskTier::on;
        result.method = RemovalMethod::trash();
        result.reversibility = Reversibility::trash;
        result.warning = "careful";
        result.removalPaths = std::move(removalPaths);
        result.showsWhenMissing = showsWhenMissing;
        return result;
    }
};

} // namespace

TEST_F(LocationMeasurerTest, MeasuredRowCarriesTheLocationAndItsSizes) {
    auto file = writeBytes(place / "cache/a.bin", 5000);
    auto measurer = makeMeasurer();
    auto row = measurer.item(location("cache", place / "cache"));

    ASSERT_TRUE(row);
    EXPECT_EQ(row->id, "cache");
    EXPECT_EQ(row->groupID, "test.group");
    EXPECT_EQ(row->title, "Title of cache");
    EXPECT_EQ(row->path, place / "cache");
    EXPECT_EQ(row->dimension, ResourceDimension::disk);
    EXPECT_EQ(row->logicalBytes, 5000);
    // The file and the folder's own blocks; the logical bytes are the file's.
    EXPECT_EQ(row->reclaimableBytes, allocatedBytesOf(file) + allocatedBytesOf(place / "cache"));
    EXPECT_EQ(row->evidence, EvidenceLevel::strong);
    EXPECT_EQ(row->risk, RiskTier::on);
    EXPECT_EQ(row->method, RemovalMethod::trash());
    EXPECT_EQ(row->reversibility, Reversibility::trash);
    EXPECT_EQ(row->warning, "careful");
    EXPECT_TRUE(row->details.empty());
    EXPECT_FALSE(row->finding);
    EXPECT_FALSE(row->isPartialMeasurement);
    EXPECT_EQ(row->volumeURL, fs::path("/volume"));
    EXPECT_FALSE(row->owner);
    EXPECT_EQ(measurer.unreadableFileCount(), 0);
}

TEST_F(LocationMeasurerTest, TheMethodIsCopiedAsItIs) {
    writeBytes(place / "records/a.bin", 10);
    auto measurer = makeMeasurer();
    // Whether the row follows the removal preference or keeps a fixed method
    // is part of the method; measuring never resolves it.
    for (const auto& method : {RemovalMethod::byPreference(), RemovalMethod::trash(), RemovalMethod::permanent(),
                               RemovalMethod::finderTrash()}) {
        auto located = location("records", place / "records");
        located.method = method;
        auto row = measurer.item(located);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->method, method);
    }
}

TEST_F(LocationMeasurerTest, MissingPlaceIsShownOrHiddenByItsFlag) {
    auto measurer = makeMeasurer();
    EXPECT_FALSE(measurer.item(location("hidden", place / "missing")));
    EXPECT_EQ(measurer.sizer().sectionsBegun(), 0);

    auto shown = measurer.item(location("shown", place / "missing", LocationSizing::measured(), {}, true));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->logicalBytes, 0);
    EXPECT_FALSE(shown->reclaimableBytes);
    EXPECT_FALSE(shown->isPartialMeasurement);
    EXPECT_EQ(measurer.sizer().sectionsBegun(), 0);
    EXPECT_EQ(measurer.unreadableFileCount(), 0);

    auto reported =
        measurer.item(location("reported", place / "missing", LocationSizing::reported(5000, std::nullopt), {}, true));
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->logicalBytes, 5000);
    EXPECT_FALSE(reported->reclaimableBytes);

    // A dangling link is missing too.
    fs::create_symlink(place / "nowhere", place / "dangling");
    EXPECT_FALSE(measurer.item(location("dangling", place / "dangling")));
}

TEST_F(LocationMeasurerTest, SizingsThatMeasureNothing) {
    auto measurer = makeMeasurer();
    auto nothing = measurer.item(location("nothing", std::nullopt));
    ASSERT_TRUE(nothing);
    EXPECT_EQ(nothing->logicalBytes, 0);
    EXPECT_FALSE(nothing->reclaimableBytes);
    EXPECT_FALSE(nothing->volumeURL);

    writeBytes(place / "x/a.bin", 100);
    auto notSized = measurer.item(location("not-sized", place / "x", LocationSizing::notSized()));
    ASSERT_TRUE(notSized);
    EXPECT_EQ(notSized->logicalBytes, 0);
    EXPECT_FALSE(notSized->reclaimableBytes);

    auto reported = measurer.item(location("reported", place / "x", LocationSizing::reported(std::nullopt, 4096)));
    EXPECT_EQ(reported->logicalBytes, 0);
    EXPECT_EQ(reported->reclaimableBytes, 4096);
    EXPECT_EQ(measurer.sizer().sectionsBegun(), 0);
}

TEST_F(LocationMeasurerTest, RemovalPathsAreWhatIsMeasured) {
    auto a = writeBytes(place / "app/a.bin", 3000);
    auto b = writeBytes(place / "app/b.bin", 7000);
    writeBytes(place / "app/c.bin", 9000);
    auto measurer = makeMeasurer();
    auto row = measurer.item(location("parts", std::nullopt, LocationSizing::measured(), {a, b}));

    ASSERT_TRUE(row);
    EXPECT_EQ(row->logicalBytes, 10000);
    EXPECT_EQ(row->reclaimableBytes, allocatedBytesOf(a) + allocatedBytesOf(b));
    EXPECT_EQ(row->removalPaths, (std::vector<fs::path>{a, b}));
    EXPECT_EQ(volumeQuestions, std::vector<fs::path>{a});
}

TEST_F(LocationMeasurerTest, MissingRemovalPathMakesTheRowPartial) {
    writeBytes(place / "app/a.bin", 3000);
    auto measurer = makeMeasurer();
    auto row = measurer.item(
        location("parts", place / "app", LocationSizing::measured(), {place / "app/a.bin", place / "app/gone"}));

    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isPartialMeasurement);
    EXPECT_EQ(measurer.unreadableFileCount(), 1);
    ASSERT_EQ(measurer.unreadablePaths().size(), 1u);
    EXPECT_EQ(measurer.unreadablePaths()[0], (UnreadablePath{place / "app/gone", place / "app", ENOENT}));
}

TEST_F(LocationMeasurerTest, StoppedScanMarksMeasuredRowsPartial) {
    writeBytes(place / "big/a.bin", 3000);
    writeBytes(place / "big/sub/b.bin", 3000);
    std::stop_source stop;
    stop.request_stop();
    auto measurer = makeMeasurer(stop.get_token());
    auto row = measurer.item(location("big", place / "big"));

    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isPartialMeasurement);
    EXPECT_EQ(row->logicalBytes, 0);
    EXPECT_EQ(measurer.unreadableFileCount(), 0);
}

TEST_F(LocationMeasurerTest, OverlappingLocationsCountEverythingOnce) {
    auto outer = writeBytes(place / "tree/a.bin", 4000);
    auto inner = writeBytes(place / "tree/sub/b.bin", 6000);

    auto measurer = makeMeasurer();
    auto first = measurer.item(location("outer", place / "tree"));
    auto second = measurer.item(location("inner", place / "tree/sub"));
    EXPECT_EQ(first->logicalBytes, 10000);
    EXPECT_EQ(second->logicalBytes, 0);
    EXPECT_EQ(second->reclaimableBytes, 0);

    auto reversed = makeMeasurer();
    auto innerFirst = reversed.item(location("inner", place / "tree/sub"));
    auto outerSecond = reversed.item(location("outer", place / "tree"));
    EXPECT_EQ(innerFirst->reclaimableBytes, allocatedBytesOf(inner) + allocatedBytesOf(place / "tree/sub"));
    EXPECT_EQ(outerSecond->logicalBytes, 4000);
    EXPECT_EQ(outerSecond->reclaimableBytes, allocatedBytesOf(outer) + allocatedBytesOf(place / "tree"));
    // Overlap alone is no sharing: nothing to correct and no note.
    EXPECT_FALSE(reversed.sharedBetweenRowsNote("note", "notes"));
}

TEST_F(LocationMeasurerTest, HardLinkSharedByTwoRowsLowersTheFirstAndAddsTheNote) {
    auto shared = writeBytes(place / "one/shared.bin", 8192);
    auto own = writeBytes(place / "one/own.bin", 4096);
    fs::create_directories(place / "two");
    fs::create_hard_link(shared, place / "two/link.bin");
    auto sharedSize = allocatedBytesOf(shared);

    auto measurer = makeMeasurer();
    std::vector<CleanupItem> rows{*measurer.item(location("one", place / "one")),
                                  *measurer.item(location("two", place / "two"))};
    const auto folderOne = allocatedBytesOf(place / "one");
    const auto folderTwo = allocatedBytesOf(place / "two");
    EXPECT_EQ(rows[0].reclaimableBytes, sharedSize + allocatedBytesOf(own) + folderOne);
    EXPECT_EQ(rows[1].reclaimableBytes, folderTwo) << "only its folder's own blocks";

    auto corrected = measurer.correctingSharedBytes(rows);
    ASSERT_EQ(corrected.size(), 2u);
    EXPECT_EQ(corrected[0].id, "one");
    EXPECT_EQ(corrected[0].reclaimableBytes, allocatedBytesOf(own) + folderOne);
    EXPECT_EQ(corrected[1].id, "two");
    EXPECT_EQ(corrected[1].reclaimableBytes, folderTwo);

    auto note = measurer.sharedBetweenRowsNote("junk.note.shared-rows", "junk.group.notes");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->id, "junk.note.shared-rows");
    EXPECT_EQ(note->groupID, "junk.group.notes");
    EXPECT_EQ(note->title, L("measurement.shared_rows.title", std::int64_t{1}));
    EXPECT_EQ(note->warning, L("measurement.shared_rows.warning", ByteCountText::file(sharedSize)));
    EXPECT_EQ(note->method, RemovalMethod::notRemovable(L("measurement.shared_rows.reason")));
    EXPECT_EQ(note->risk, RiskTier::info);
    EXPECT_EQ(note->evidence, EvidenceLevel::certain);
    EXPECT_EQ(note->reversibility, Reversibility::full);
    EXPECT_FALSE(note->path);
    EXPECT_FALSE(note->reclaimableBytes);
    EXPECT_EQ(note->logicalBytes, 0);
    EXPECT_FALSE(measurer.externalLinkNote("e", "notes"));
    EXPECT_FALSE(measurer.sharedCloneNote("c", "notes"));
}

TEST_F(LocationMeasurerTest, CorrectionsLeaveUnmeasuredAndUnsizedRowsAlone) {
    auto inside = writeBytes(place / "one/linked.bin", 8192);
    fs::create_directories(place / "outside");
    fs::create_hard_link(inside, place / "outside/link.bin");
    auto measurer = makeMeasurer();
    auto measured = *measurer.item(location("one", place / "one"));
    auto reported = *measurer.item(location("reported", std::nullopt, LocationSizing::reported(1, 100000)));

    auto corrected = measurer.correctingSharedBytes(
        {measured, measured.withReclaimableBytes(std::nullopt), measured.withReclaimableBytes(10), reported});
    // All of the file stays behind with the outside link; the folder goes.
    EXPECT_EQ(corrected[0].reclaimableBytes, allocatedBytesOf(place / "one"));
    EXPECT_FALSE(corrected[1].reclaimableBytes);
    EXPECT_EQ(corrected[2].reclaimableBytes, 0); // never below zero
    EXPECT_EQ(corrected[3].reclaimableBytes, 100000);

    auto note = measurer.externalLinkNote("links", "notes");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->title, L("measurement.external_links.title", std::int64_t{1}));
}

TEST_F(LocationMeasurerTest, NothingUnfreeableLeavesRowsUntouched) {
    writeBytes(place / "one/a.bin", 4096);
    auto measurer = makeMeasurer();
    auto row = *measurer.item(location("one", place / "one"));
    auto changed = row.withReclaimableBytes(1);

    auto corrected = measurer.correctingSharedBytes({row, changed});
    EXPECT_EQ(corrected[0].reclaimableBytes, row.reclaimableBytes);
    EXPECT_EQ(corrected[1].reclaimableBytes, 1);
    EXPECT_FALSE(measurer.externalLinkNote("e", "n"));
    EXPECT_FALSE(measurer.sharedCloneNote("c", "n"));
    EXPECT_FALSE(measurer.sharedBetweenRowsNote("r", "n"));
}

TEST_F(LocationMeasurerTest, NoteAppearsFromOneByte) {
    auto clone = writeBytes(place / "one/clone.bin", 8192);
    auto allocated = allocatedBytesOf(clone);
    // All but one byte of the clone is its own.
    clones->answers["clone.bin"] = CloneIdentity{5, 3, allocated - 1};
    auto measurer = makeMeasurer();
    auto row = *measurer.item(location("one", place / "one"));

    auto note = measurer.sharedCloneNote("clones", "notes");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->title, L("measurement.shared_clones.title", std::int64_t{1}));
    EXPECT_EQ(note->warning, L("measurement.shared_clones.warning", ByteCountText::file(1)));
    EXPECT_EQ(measurer.correctingSharedBytes({row})[0].reclaimableBytes,
              allocated - 1 + allocatedBytesOf(place / "one"));
}

// The volumes of a scan's rows come from the source the measurer is given,
// its mount table read once however many rows ask (and by every copy of the
// lookup); without a lookup no row names a volume, rather than one read from
// this machine.
TEST_F(LocationMeasurerTest, RowsNameTheVolumesOfTheGivenSourceReadOnce) {
    writeBytes(place / "disk/a", 10);
    writeBytes(place / "b", 10);
    const auto disk = fs::canonical(place / "disk");
    const auto table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:17 / " + disk.string() + " rw - ext4 /dev/sdb1 rw\n";
    auto reads = std::make_shared<int>(0);
    VolumeSource source;
    source.mountInfo = [table, reads] {
        ++*reads;
        return std::optional<std::string>(table);
    };
    auto lookup = LocationMeasurer::volumesReadOnce(source);
    auto copy = lookup;

    LocationMeasurer measurer(DeduplicatingSizer(PrivacyGate(home.path()), clones), {}, lookup);
    auto onDisk = measurer.item(location("on-disk", place / "disk/a"));
    auto onRoot = measurer.item(location("on-root", place / "b"));
    ASSERT_TRUE(onDisk && onRoot);
    EXPECT_EQ(onDisk->volumeURL, disk);
    EXPECT_EQ(onRoot->volumeURL, fs::path("/"));
    EXPECT_EQ(copy(place / "disk"), disk);
    EXPECT_EQ(*reads, 1);

    LocationMeasurer withoutVolumes(DeduplicatingSizer(PrivacyGate(home.path()), clones), {}, nullptr);
    auto row = withoutVolumes.item(location("no-volume", place / "b"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->volumeURL, std::nullopt);
    EXPECT_GT(row->logicalBytes, 0);
}
