// The container module's disk image row and notes.
#include "Modules/Docker/DockerCatalogue.h"
#include "Modules/Docker/DockerGroup.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace duruzivoza;

namespace {

// Holds what the disk image rows and the notes share, measured or not: plain information that
// cannot be removed and is shown even when missing. The checks are EXPECT, so after a mismatch the
// calling test still goes on to its own.
void expectFixedRow(const CleanupLocation& row) {
    EXPECT_EQ(row.evidence, EvidenceLevel::certain);
    EXPECT_EQ(row.risk, RiskTier::info);
    EXPECT_EQ(row.reversibility, Reversibility::none);
    EXPECT_EQ(row.method.kind(), RemovalMethod::Kind::notRemovable);
    EXPECT_TRUE(row.preconditions.empty());
    EXPECT_TRUE(row.removalPaths.empty());
    EXPECT_TRUE(row.showsWhenMissing);
}

} // namespace

TEST(DockerCatalogue, AMeasuredDiskImageShowsItsLengthAndNothingReclaimable) {
    DockerDiskImage image{"/home/u/.docker/desktop/vms/0/data/Docker.raw", 64'000'000'000, 12'500'000'000};
    auto row = DockerCatalogue::diskImageLocation(image);
    expectFixedRow(row);
    EXPECT_EQ(row.id, "docker.disk-image");
    EXPECT_EQ(row.groupID, DockerGroup::diskImage);
    EXPECT_EQ(row.title, L("docker.disk_image.title"));
    EXPECT_EQ(row.url, image.url);
    // Only the length is reported as a size; the reclaimable part stays empty. The second figure,
    // 12.5 GB, reaches the user through the warning text alone.
    EXPECT_EQ(row.sizing, LocationSizing::reported(64'000'000'000, std::nullopt));
    EXPECT_EQ(row.method.notRemovableReason(), L("docker.disk_image.reason"));
    EXPECT_EQ(row.warning,
              L("docker.disk_image.warning", ByteCountText::file(64'000'000'000), ByteCountText::file(12'500'000'000)));
    // The comparison above formats both sides with the same helper, so it would not notice a
    // change of units. These literals pin decimal units: 64'000'000'000 / 10^9 is 64 GB, where
    // binary units would give about 59.6.
    EXPECT_NE(row.warning->find("64 GB"), std::string::npos);
    EXPECT_NE(row.warning->find("12.5 GB"), std::string::npos);
}

TEST(DockerCatalogue, AnUnmeasuredDiskImageSaysWhyWithoutTheErrorNumber) {
    for (const auto& [error, key] :
         {std::pair{DockerDiskImageError::notFound(), "docker.disk_image.missing.warning"},
          std::pair{DockerDiskImageError::unreadable(EACCES), "docker.disk_image.denied.warning"}}) {
        auto row = DockerCatalogue::diskImageLocation(error);
        expectFixedRow(row);
        EXPECT_EQ(row.id, "docker.disk-image");
        EXPECT_EQ(row.groupID, DockerGroup::diskImage);
        EXPECT_EQ(row.title, L("docker.disk_image.unmeasured.title"));
        EXPECT_EQ(row.url, std::nullopt);
        EXPECT_EQ(row.sizing, LocationSizing::notSized());
        EXPECT_EQ(row.method.notRemovableReason(), L("docker.disk_image.reason"));
        // The text is looked up with the key alone, so an exact match leaves no room for the
        // EACCES value in the warning.
        EXPECT_EQ(row.warning, L(key));
        // Should a lookup return the key itself for a missing text, the equality above would still
        // hold; this check catches that.
        EXPECT_NE(*row.warning, key) << "the text exists";
    }
}

TEST(DockerCatalogue, TheLiveMeasurementPicksTheMatchingRow) {
    test::TemporaryFolder home;
    DockerCatalogue catalogue(home.path());
    // The home folder is still empty, so the measurement yields the unmeasured row. The same
    // catalogue measures again below and must then see the new file.
    EXPECT_EQ(DockerCatalogue::diskImageLocation(catalogue.measureDiskImage()).title,
              L("docker.disk_image.unmeasured.title"));
    auto file = home.write(".docker/desktop/vms/0/Docker.raw", "12345");
    auto row = DockerCatalogue::diskImageLocation(catalogue.measureDiskImage());
    EXPECT_EQ(row.url, file);
    // "12345" is five bytes long, so the row carries the file's length, not the disk blocks it
    // occupies.
    EXPECT_EQ(row.sizing, LocationSizing::reported(5, std::nullopt));
}

TEST(DockerCatalogue, TwoNotesInsideTheImageFirst) {
    auto notes = DockerCatalogue::notes();
    // ASSERT stops the test here on a wrong count, before notes[0] and notes[1] are indexed.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].id, "docker.note.inside-the-image");
    EXPECT_EQ(notes[0].title, L("docker.note.inside_image.title"));
    EXPECT_EQ(notes[0].warning, L("docker.note.inside_image.warning"));
    EXPECT_EQ(notes[1].id, "docker.note.beyond-df");
    EXPECT_EQ(notes[1].title, L("docker.note.beyond_df.title"));
    EXPECT_EQ(notes[1].warning, L("docker.note.beyond_df.warning"));
    for (const auto& note : notes) {
        expectFixedRow(note);
        EXPECT_EQ(note.groupID, DockerGroup::notes);
        EXPECT_EQ(note.url, std::nullopt);
        EXPECT_EQ(note.sizing, LocationSizing::notSized());
        EXPECT_EQ(note.method.notRemovableReason(), L("docker.note.reason"));
    }
}
