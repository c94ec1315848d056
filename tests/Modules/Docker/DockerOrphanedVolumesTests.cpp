// Anonymous volumes nothing uses, offered together as one row of guarded calls.
#include "Modules/Docker/DockerCleaner.h"
#include "Modules/Docker/DockerGroup.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

using namespace duruzivoza;

namespace {

// Builds a name of 64 equal digits, the length and alphabet a volume needs to count as anonymous
// by name alone; '1' gives sixty-four ones.
std::string anonymousName(char digit) { return std::string(64, digit); }

// Fills the flag after the name with true and leaves the volume unattached, so a test varies just
// the name, size, owner and contents. A size of nullopt stands for one that is not known.
DockerVolumeEntry orphan(std::string name, std::optional<std::int64_t> bytes,
                         DockerVolumeOwner owner = DockerVolumeOwner::unknown(),
                         DockerStoredData contents = DockerStoredData::unknown()) {
    return DockerVolumeEntry{std::move(name),    true, bytes, std::move(owner), DockerVolumeAttachment::unattached(),
                             std::move(contents)};
}

// Joins the parts with single spaces and puts none before the first, so {"A", "B"} gives "A B" and
// an empty list gives an empty text.
std::string sentences(const std::vector<std::string>& parts) {
    std::string text;
    for (const auto& part : parts) {
        text += (text.empty() ? "" : " ") + part;
    }
    return text;
}

} // namespace

// The row itself carries no URL, removal paths or preconditions. What guards a deletion sits on
// the targets instead, one precondition for each volume, so one volume coming into use need not
// speak for the others.
TEST(DockerOrphanedVolumes, OneRowWithATargetPerVolume) {
    // The third name is too short for an anonymous one but still has to get a target: the row is
    // built from the entries it is handed, without another look at the shape of the name.
    const std::vector<DockerVolumeEntry> orphans{orphan(anonymousName('1'), 1), orphan(anonymousName('2'), 2),
                                                 orphan("short", 3)};
    auto row = DockerCleaner::orphanedVolumesLocation(orphans, DockerVolumeOrigins::none());
    EXPECT_EQ(row.id, "docker.volumes.orphaned-anonymous");
    EXPECT_EQ(row.groupID, DockerGroup::volumes);
    EXPECT_EQ(row.title, L("docker.volume.orphans.title", std::int64_t{3}));
    EXPECT_EQ(row.url, std::nullopt);
    // Both figures are the sum of the three sizes, 1 + 2 + 3 = 6.
    EXPECT_EQ(row.sizing, LocationSizing::reported(6, 6));
    EXPECT_EQ(row.risk, RiskTier::locked);
    EXPECT_EQ(row.reversibility, Reversibility::none);
    EXPECT_TRUE(row.preconditions.empty());
    EXPECT_TRUE(row.removalPaths.empty());
    EXPECT_TRUE(row.showsWhenMissing);
    EXPECT_EQ(row.evidence, EvidenceLevel::weak);

    const auto* calls = row.method.get<RemovalMethod::Calls>();
    ASSERT_TRUE(calls != nullptr);
    ASSERT_EQ(calls->targets.size(), 3u);
    // Targets must keep the order of the volumes, since each is compared with the orphan at the
    // same index.
    for (std::size_t index = 0; index < 3; ++index) {
        const auto& target = calls->targets[index];
        const auto& name = orphans[index].name;
        SCOPED_TRACE(name);
        ASSERT_TRUE(target.call.docker() != nullptr);
        EXPECT_EQ(target.call.docker()->verb, DockerCall::Verb::delete_);
        EXPECT_EQ(target.call.docker()->path, "/volumes/" + name) << "the path holds the whole name";
        // Label and title show just the first 12 characters, while the path above needs the whole
        // name to hit the right volume. For "short", substr(0, 12) returns all five characters.
        EXPECT_EQ(target.call.docker()->label, "DELETE /volumes/" + name.substr(0, 12));
        EXPECT_EQ(target.title, L("docker.volume.anonymous.title", name.substr(0, 12)));
        EXPECT_EQ(target.estimatedBytes, orphans[index].bytes);
        ASSERT_EQ(target.preconditions.size(), 1u);
        // The check holds the full name as well; a shortened one could not identify the volume
        // whose attachment is tested.
        EXPECT_EQ(target.preconditions[0], (Precondition{L("docker.volume.precondition.unattached"), true,
                                                         PreconditionCheck::dockerVolumeUnattached(name)}));
    }
}

// One volume with weak evidence pulls the whole row down, because the row is offered as a unit.
TEST(DockerOrphanedVolumes, EvidenceIsTheLowestOfTheVolumes) {
    auto evidence = [](std::vector<DockerVolumeEntry> orphans) {
        return DockerCleaner::orphanedVolumesLocation(orphans, DockerVolumeOrigins::none()).evidence;
    };
    EXPECT_EQ(evidence({orphan("a", 1), orphan("b", 1)}), EvidenceLevel::weak);
    // Different engines still give certain evidence: each volume has to hold a known database, not
    // the same one.
    EXPECT_EQ(evidence({orphan("a", 1, DockerVolumeOwner::unknown(), DockerStoredData::mysql()),
                        orphan("b", 1, DockerVolumeOwner::unknown(), DockerStoredData::mongodb())}),
              EvidenceLevel::certain);
    // A plain directory such as "/x" is no known engine, so the MySQL volume beside it cannot lift
    // the row above weak.
    EXPECT_EQ(evidence({orphan("a", 1, DockerVolumeOwner::unknown(), DockerStoredData::mysql()),
                        orphan("b", 1, DockerVolumeOwner::unknown(), DockerStoredData::other("/x"))}),
              EvidenceLevel::weak);
    // With no volumes there is no lowest value to take, and the answer falls back to weak instead
    // of certain.
    EXPECT_EQ(evidence({}), EvidenceLevel::weak);
}

// The warning is put together from sentences in a fixed order: the general one, then origins or
// projects where they apply, and the irreversible one last.
TEST(DockerOrphanedVolumes, WarningSentences) {
    // The two origins differ only in completeness. MySQL is declared first, yet the expected
    // sentence names MongoDB first, because engines are sorted by label.
    const auto complete = DockerVolumeOrigins::measure({{"/var/lib/mysql"}, {"/data/db"}}, true);
    const auto incomplete = DockerVolumeOrigins::measure({{"/var/lib/mysql"}, {"/data/db"}}, false);
    struct Case {
        std::string label;
        std::vector<DockerVolumeEntry> orphans;
        DockerVolumeOrigins origins;
        std::vector<std::string> sentences;
    };
    // In the projects case zeta, alpha, zeta and an inferred beta come down to "alpha, zeta":
    // duplicates collapse, names are sorted, and a project that was merely inferred is left out.
    const std::vector<Case> cases{
        {"bare",
         {orphan("a", 1)},
         DockerVolumeOrigins::none(),
         {L("docker.volume.orphans.warning"), L("docker.volume.warning.irreversible")}},
        {"database origins",
         {orphan("a", 1)},
         complete,
         {L("docker.volume.orphans.warning"), L("docker.volume.orphans.warning.origins", "MongoDB \u00B7 MySQL"),
          L("docker.volume.warning.irreversible")}},
        {"incomplete origins say nothing",
         {orphan("a", 1)},
         incomplete,
         {L("docker.volume.orphans.warning"), L("docker.volume.warning.irreversible")}},
        {"projects once each, sorted",
         {orphan("a", 1, DockerVolumeOwner::project("zeta")), orphan("b", 1, DockerVolumeOwner::project("alpha")),
          orphan("c", 1, DockerVolumeOwner::project("zeta")),
          orphan("d", 1, DockerVolumeOwner::inferredProject("beta"))},
         DockerVolumeOrigins::none(),
         {L("docker.volume.orphans.warning"), L("docker.volume.orphans.warning.projects", "alpha, zeta"),
          L("docker.volume.warning.irreversible")}},
        {"inferred projects do not count",
         {orphan("d", 1, DockerVolumeOwner::inferredProject("beta"))},
         DockerVolumeOrigins::none(),
         {L("docker.volume.orphans.warning"), L("docker.volume.warning.irreversible")}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        // The text is checked on its own and again on the finished row, so the two cannot drift
        // apart.
        EXPECT_EQ(DockerCleaner::warning(testCase.orphans, testCase.origins), sentences(testCase.sentences));
        EXPECT_EQ(DockerCleaner::orphanedVolumesLocation(testCase.orphans, testCase.origins).warning,
                  sentences(testCase.sentences));
    }
}
