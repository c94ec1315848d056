// The container module's rows: images, containers, volumes, build cache and
// empty groups, with their risks, sizes, warnings and engine calls.
#include "Modules/Docker/DockerCleaner.h"
#include "Modules/Docker/DockerGroup.h"
#include "Removal/ContainerCallOrder.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

using namespace duruzivoza;

namespace {

// Feeds hand-built image, container, volume and build cache entries to the functions of
// DockerCleaner and compares the CleanupLocation rows they return field by field. Tables of cases
// drive the larger tests, and the expected texts go through L and ByteCountText::file, so a test
// pins the message key and its arguments and not the wording. Small helpers read a row's engine
// call and its two size figures, and expectCommonFields holds what the checked rows have in
// common. The tests share nothing but constants and these helpers, so their order does not matter.
// One test passes the calls taken from the rows on to ContainerCallOrder, which ties the paths
// built here to the order of removal.
const std::string rowsImageID = "sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// Sixty-four hex digits without a "sha256:" prefix, used as the name of the anonymous volumes.
// Their expected titles show just the first twelve, "fedcba987654".
const std::string hex64 = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";

// Each entry gets the same id, so tests that compare ids or paths can rely on rowsImageID. The two
// sizes are equal by default, which keeps the shared-layers sentence out of the warning unless a
// case passes a smaller unique size. Holders and build cache bytes keep their defaults; tests that
// need them set them afterwards.
DockerImageEntry imageEntry(std::string reference, DockerImageOrigin origin, DockerImageUse use,
                            std::int64_t bytes = 5'000'000, std::int64_t unique = 5'000'000,
                            std::vector<std::string> tags = {}) {
    DockerImageEntry entry;
    entry.id = rowsImageID;
    entry.reference = DockerReference::parse(reference);
    entry.tags = tags.empty() && reference != DockerReference::untagged ? std::vector<std::string>{reference} : tags;
    entry.bytes = bytes;
    entry.uniqueBytes = unique;
    entry.use = std::move(use);
    entry.origin = std::move(origin);
    return entry;
}

// The engine call of a row removed by one call, alone or as its one target.
const DockerCall* dockerCall(const CleanupLocation& row) {
    // A removal method can hold a single engine call directly or wrap its calls in a list of
    // targets. Looking at both lets the tests check the call without depending on which form a
    // kind of row uses.
    if (const auto* call = row.method.get<DockerCall>()) {
        return call;
    }
    // A list of several targets gives null and not its first call, so a row that needs several
    // steps cannot pass for a row with one. The result can also be null when the single target's
    // call is not an engine call.
    if (const auto* calls = row.method.get<RemovalMethod::Calls>(); calls != nullptr && calls->targets.size() == 1) {
        return calls->targets[0].call.docker();
    }
    return nullptr;
}

// Gives nullopt both for a row without reported figures and for figures without a logical size, so
// an expected nullopt does not tell these two apart.
std::optional<std::int64_t> logical(const CleanupLocation& row) {
    const auto* figures = row.sizing.reportedFigures();
    return figures != nullptr ? figures->logicalBytes : std::nullopt;
}

// Zero and nullopt mean different things here. A held image reports 0, because removing it alone
// frees nothing, while a row that cannot be removed, such as a running container, has no figure at
// all.
std::optional<std::int64_t> reclaimable(const CleanupLocation& row) {
    const auto* figures = row.sizing.reportedFigures();
    return figures != nullptr ? figures->reclaimableBytes : std::nullopt;
}

// An anonymous, unattached volume of 7 bytes with no known owner or content. The fields are filled
// by position, so a change to the member order of DockerVolumeEntry must be carried over here and
// to the volume table.
DockerVolumeEntry orphanVolume() {
    return DockerVolumeEntry{hex64,
                             true,
                             7,
                             DockerVolumeOwner::unknown(),
                             DockerVolumeAttachment::unattached(),
                             DockerStoredData::unknown()};
}

// The rows stand for objects of the engine and not for files, hence no url and no removal paths.
// The checks are EXPECT and not ASSERT, so the caller goes on to its own checks after a failure,
// and the caller's SCOPED_TRACE names the case.
void expectCommonFields(const CleanupLocation& row) {
    EXPECT_EQ(row.url, std::nullopt);
    // This holds for rows that cannot be removed as well, including the placeholder of an empty
    // group.
    EXPECT_EQ(row.reversibility, Reversibility::none);
    EXPECT_TRUE(row.removalPaths.empty());
    EXPECT_TRUE(row.showsWhenMissing);
    EXPECT_NE(row.risk, RiskTier::on) << "nothing of this module is preselected";
}

} // namespace

// The path and the label treat the id differently. The path keeps the whole id and escapes it,
// with "/" as %2F and a space as %20 while ":" stays. The label keeps the raw characters, drops
// one leading "sha256:" and cuts what is left to twelve characters.
TEST(DockerCleanerCall, PathsAndLabels) {
    struct Case {
        DockerCall::Verb verb;
        std::string prefix;
        std::string id;
        std::string path;
        std::string label;
    };
    // The edges are covered on purpose: "exactly12chr" has twelve characters and stays whole, the
    // sixteen of "abcdef0123456789" become "abcdef012345", and "sha256:sha256:abc" loses only its
    // first prefix in the label and nothing in the path.
    const std::vector<Case> cases{
        {DockerCall::Verb::delete_, "/images/", rowsImageID, "/images/" + rowsImageID, "DELETE /images/0123456789ab"},
        {DockerCall::Verb::delete_, "/containers/", "abcdef0123456789", "/containers/abcdef0123456789",
         "DELETE /containers/abcdef012345"},
        {DockerCall::Verb::delete_, "/volumes/", "pgdata", "/volumes/pgdata", "DELETE /volumes/pgdata"},
        {DockerCall::Verb::delete_, "/volumes/", "exactly12chr", "/volumes/exactly12chr",
         "DELETE /volumes/exactly12chr"},
        {DockerCall::Verb::delete_, "/images/", "team/app:1 x", "/images/team%2Fapp:1%20x",
         "DELETE /images/team/app:1 x"},
        {DockerCall::Verb::delete_, "/images/", "sha256:sha256:abc", "/images/sha256:sha256:abc",
         "DELETE /images/sha256:abc"},
        {DockerCall::Verb::post, "/build/", "x", "/build/x", "POST /build/x"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.id);
        EXPECT_EQ(DockerCleaner::call(testCase.verb, testCase.prefix, testCase.id),
                  (DockerCall{testCase.verb, testCase.path, testCase.label}));
    }
}

// Each case goes through imageLocation once. The branch on the expected risk then checks one of
// two shapes: an info row gives a reason and has no reclaimable figure, and any other row has a
// single delete call with its preconditions.
TEST(DockerCleanerImageRow, RiskAndMethodTable) {
    struct Case {
        std::string label;
        DockerImageEntry entry;
        RiskTier risk;
        EvidenceLevel evidence;
    };
    const auto running = DockerImageUse::runningContainer("web");
    const auto stopped = DockerImageUse::heldByStoppedContainer("old");
    const auto unused = DockerImageUse::unused();
    const auto built = DockerImageOrigin::builtHere("shop", "api");
    const auto pulled = DockerImageOrigin::fromRegistry("ghcr.io");
    const auto unstated = DockerImageOrigin::unstated();
    // A running container makes the row info whatever the origin. Otherwise an image built here is
    // locked, a pulled one is off, and an unstated origin is locked when the image has a tag and
    // off when it has none. Evidence follows the origin alone: weak when it is unstated, certain
    // when it is built here or pulled.
    const std::vector<Case> cases{
        {"running, built here", imageEntry("shop-api:latest", built, running), RiskTier::info, EvidenceLevel::certain},
        {"running, pulled", imageEntry("ghcr.io/a/b:1", pulled, running), RiskTier::info, EvidenceLevel::certain},
        {"running, untagged", imageEntry("<none>:<none>", unstated, running), RiskTier::info, EvidenceLevel::weak},
        {"stopped, built here", imageEntry("shop-api:latest", built, stopped), RiskTier::locked,
         EvidenceLevel::certain},
        {"unused, built here, untagged", imageEntry("<none>:<none>", built, unused), RiskTier::locked,
         EvidenceLevel::certain},
        {"unused, pulled", imageEntry("ghcr.io/a/b:1", pulled, unused), RiskTier::off, EvidenceLevel::certain},
        {"stopped, pulled", imageEntry("ghcr.io/a/b:1", pulled, stopped), RiskTier::off, EvidenceLevel::certain},
        {"unused, unstated, untagged", imageEntry("<none>:<none>", unstated, unused), RiskTier::off,
         EvidenceLevel::weak},
        {"stopped, unstated, tagged", imageEntry("team/app:2", unstated, stopped), RiskTier::locked,
         EvidenceLevel::weak},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        auto row = DockerCleaner::imageLocation(testCase.entry);
        expectCommonFields(row);
        // "sha256:" is seven characters long, so substr(7) leaves the bare digest. The row id has
        // "-" where the image id has ":" and keeps all 64 digits, and other rows refer to the
        // image by this id.
        EXPECT_EQ(row.id, "docker.image.sha256-" + rowsImageID.substr(7));
        EXPECT_EQ(row.groupID, DockerGroup::images);
        EXPECT_EQ(row.risk, testCase.risk);
        EXPECT_EQ(row.evidence, testCase.evidence);
        // The conditions of an image row belong to the target of its call, checked below, and not
        // to the row itself.
        EXPECT_TRUE(row.preconditions.empty());
        EXPECT_EQ(logical(row), testCase.entry.bytes);
        if (testCase.risk == RiskTier::info) {
            // The running cases all use the container name "web", so a new running case with
            // another name needs its own expected reason.
            EXPECT_EQ(row.method.notRemovableReason(), L("docker.image.reason.running", "web"));
            EXPECT_EQ(reclaimable(row), std::nullopt);
        } else {
            // One call by the image's id, made only while the image carries
            // exactly its names of the scan (none for an untagged one) and no
            // container is made from it: held by a stopped container, it
            // waits for the container to be gone; unused, a container made
            // since stops it. The plan is not blocked by either.
            const auto* calls = row.method.get<RemovalMethod::Calls>();
            // The pointer is dereferenced on the next line, so the check has to be fatal. It ends
            // the whole test, and later cases of the table do not run.
            ASSERT_TRUE(calls != nullptr);
            ASSERT_EQ(calls->targets.size(), 1u);
            const auto& target = calls->targets[0];
            ASSERT_TRUE(target.call.docker() != nullptr);
            EXPECT_EQ(*target.call.docker(),
                      (DockerCall{DockerCall::Verb::delete_, "/images/" + rowsImageID, "DELETE /images/0123456789ab"}));
            EXPECT_TRUE(target.isRecorded);
            const auto& tags = testCase.entry.tags;
            // Both the text and the check depend on the tags of the scan. An untagged image gets
            // its own text and a check with an empty list. Taking just the front tag for the text
            // is enough because no entry of this table has more than one.
            std::vector<Precondition> expected{{tags.empty() ? L("docker.image.precondition.unnamed")
                                                             : L("docker.image.precondition.references", tags.front()),
                                                true, PreconditionCheck::dockerImageReferences(rowsImageID, tags)}};
            if (testCase.entry.use.kind() == DockerImageUse::Kind::unused) {
                // The estimate is the unique size and not the full size, as layers shared with
                // other images stay on disk.
                EXPECT_EQ(target.estimatedBytes, testCase.entry.uniqueBytes);
                EXPECT_EQ(reclaimable(row), testCase.entry.uniqueBytes);
                expected.push_back({L("docker.image.precondition.no_container"), true,
                                    PreconditionCheck::dockerImageUnused(rowsImageID)});
            } else {
                // Alone it frees nothing: the engine refuses while the container is there.
                EXPECT_EQ(target.estimatedBytes, 0);
                EXPECT_EQ(reclaimable(row), 0);
                // The flag is false only in this held case, where the scan itself saw a container
                // on the image. For the names and for an unused image it is true. The check is the
                // same dockerImageUnused in both cases; the text and the flag differ.
                expected.push_back({L("docker.image.precondition.unused", "old"), false,
                                    PreconditionCheck::dockerImageUnused(rowsImageID)});
            }
            // Vectors compare in order, so the condition on the names must come first and the one
            // on containers second.
            EXPECT_EQ(target.preconditions, expected);
        }
    }
}

// An image without a name is titled by the first twelve digits of its digest, with the "sha256:"
// prefix left out. A named one shows its reference unchanged, registry host included.
TEST(DockerCleanerImageRow, Titles) {
    EXPECT_EQ(DockerCleaner::imageLocation(
                  imageEntry("<none>:<none>", DockerImageOrigin::unstated(), DockerImageUse::unused()))
                  .title,
              L("docker.image.untagged.title", "0123456789ab"));
    EXPECT_EQ(DockerCleaner::imageLocation(
                  imageEntry("ghcr.io/a/b:1", DockerImageOrigin::unstated(), DockerImageUse::unused()))
                  .title,
              "ghcr.io/a/b:1");
}

// The sentences come in a fixed order: origin, use, then the list of tags or the shared layers.
// With an unstated origin the first sentence depends on whether the image has a name.
TEST(DockerCleanerImageRow, WarningSentences) {
    struct Case {
        std::string label;
        DockerImageEntry entry;
        std::vector<std::string> sentences;
    };
    // Tags are named only when there are several, and they are sorted as text, so ":10" comes
    // before ":2". The shared-layers sentence carries the unique size, here 1'200'000 of
    // 5'000'000, and appears only when the two sizes also differ once printed.
    const std::vector<Case> cases{
        {"built here, unused, one tag",
         imageEntry("shop-api:1", DockerImageOrigin::builtHere("shop", "api"), DockerImageUse::unused()),
         {L("docker.image.warning.built_here", "shop"), L("docker.image.warning.unused")}},
        {"pulled, running, tags sorted",
         imageEntry("ghcr.io/a/b:2", DockerImageOrigin::fromRegistry("ghcr.io"),
                    DockerImageUse::runningContainer("web"), 5'000'000, 5'000'000,
                    {"ghcr.io/a/b:2", "ghcr.io/a/b:10", "ghcr.io/a/b:1"}),
         {L("docker.image.warning.registry", "ghcr.io"), L("docker.image.warning.running", "web"),
          L("docker.image.warning.tags", "ghcr.io/a/b:1, ghcr.io/a/b:10, ghcr.io/a/b:2")}},
        {"untagged, stopped, shared layers",
         imageEntry("<none>:<none>", DockerImageOrigin::unstated(), DockerImageUse::heldByStoppedContainer("old"),
                    5'000'000, 1'200'000),
         {L("docker.image.warning.untagged"), L("docker.image.warning.stopped_container", "old"),
          L("docker.image.warning.shared_layers", ByteCountText::file(1'200'000))}},
        {"tagged unstated; sizes that print the same are not shared",
         imageEntry("team/app:2", DockerImageOrigin::unstated(), DockerImageUse::unused(), 5'000'000, 4'999'999),
         {L("docker.image.warning.unstated"), L("docker.image.warning.unused")}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        std::string expected;
        for (const auto& sentence : testCase.sentences) {
            // The separator goes in front of each sentence but the first, so the text has no
            // leading or trailing space.
            expected += (expected.empty() ? "" : " ") + sentence;
        }
        EXPECT_EQ(DockerCleaner::warning(testCase.entry), expected);
        // The row must carry exactly the text of warning(), with nothing added on the way.
        EXPECT_EQ(DockerCleaner::imageLocation(testCase.entry).warning, expected);
    }
    // Guards the last case of the table: 5'000'000 and 4'999'999 show that sizes are compared as
    // text only as long as both print the same.
    EXPECT_EQ(ByteCountText::file(5'000'000), ByteCountText::file(4'999'999));
    // If L handed back bare keys, the comparisons above could still match key against key. This
    // line makes sure a real text is found.
    EXPECT_NE(L("docker.image.warning.tags", "a, b"), "docker.image.warning.tags");
}

// One image entry, held by the container "first", is passed to each call. A container row mentions
// the image only when the name and the image id both match that entry.
TEST(DockerCleanerContainerRow, RunningRestartingAndStopped) {
    auto make = [](std::string name, std::string state, std::string imageReference = "web:1") {
        DockerContainerUsage container;
        container.id = "c0ffee" + name;
        // The name is given with a leading slash, as the engine reports it, and the expected title
        // "first" shows that the row drops it.
        container.names = {"/" + name};
        container.imageReference = std::move(imageReference);
        container.imageID = rowsImageID;
        container.state = std::move(state);
        container.status = "status of " + name;
        container.writableBytes = 4096;
        return container;
    };
    // The name in heldByStoppedContainer is what links this image to a container. It makes "first"
    // the holder and leaves "second" without the sentence about the image, though both were made
    // from the same image id.
    const std::vector<DockerImageEntry> images{
        imageEntry("web:1", DockerImageOrigin::unstated(), DockerImageUse::heldByStoppedContainer("first"))};

    for (const std::string state : {"running", "restarting"}) {
        SCOPED_TRACE(state);
        auto row = DockerCleaner::containerLocation(make("live", state), images);
        expectCommonFields(row);
        EXPECT_EQ(row.risk, RiskTier::info);
        EXPECT_EQ(row.method.notRemovableReason(), L("docker.container.reason.running"));
        EXPECT_EQ(logical(row), 4096);
        // A running container still shows its 4096 bytes as its size but promises none of them as
        // reclaimable.
        EXPECT_EQ(reclaimable(row), std::nullopt);
        EXPECT_EQ(row.warning, L("docker.container.warning.running", "status of live"));
    }

    auto first = DockerCleaner::containerLocation(make("first", "exited"), images);
    expectCommonFields(first);
    EXPECT_EQ(first.id, "docker.container.c0ffeefirst");
    EXPECT_EQ(first.groupID, DockerGroup::containers);
    EXPECT_EQ(first.title, L("docker.container.title", "first", "web:1"));
    EXPECT_EQ(first.evidence, EvidenceLevel::certain);
    EXPECT_EQ(first.risk, RiskTier::off);
    // A row without a call compares a default DockerCall with the expected one, which fails the
    // check without dereferencing null. The id "c0ffeefirst" has eleven characters, so the label
    // shows it whole.
    EXPECT_EQ(dockerCall(first) != nullptr ? *dockerCall(first) : DockerCall{},
              (DockerCall{DockerCall::Verb::delete_, "/containers/c0ffeefirst", "DELETE /containers/c0ffeefirst"}));
    EXPECT_EQ(logical(first), 4096);
    EXPECT_EQ(reclaimable(first), 4096);
    EXPECT_EQ(first.warning, L("docker.container.warning.stopped", "status of first") + " " +
                                 L("docker.container.warning.holds_image", "web:1"));

    // The image names another stopped container: no holds-image sentence.
    auto second = DockerCleaner::containerLocation(make("second", "exited"), images);
    EXPECT_EQ(second.warning, L("docker.container.warning.stopped", "status of second"));
    // The same name on another image id does not count either.
    auto other = make("first", "exited");
    other.imageID = "sha256:other";
    EXPECT_EQ(DockerCleaner::containerLocation(other, images).warning,
              L("docker.container.warning.stopped", "status of first"));
}

// A volume row is either removable or has a reason why not. The optional reason of each case
// selects which of the two shapes is checked.
TEST(DockerCleanerVolumeRow, Rows) {
    struct Case {
        std::string label;
        DockerVolumeEntry volume;
        DockerVolumeOrigins origins;
        RiskTier risk;
        // Left empty for a volume that can be removed. In this table a reason goes with risk info
        // and no reason with risk locked; no volume here is merely off.
        std::optional<std::string> reason;
        std::string title;
        // A volume the engine gave no size for is expected to show 0 here and no reclaimable
        // figure. It is also not removable, with the reason "unmeasured", even though nothing is
        // attached to it.
        std::optional<std::int64_t> logicalBytes;
        std::optional<std::int64_t> reclaimableBytes;
        // Certain only for the database volume, which has both a stated project and a container. A
        // project alone ("named") or a container alone ("app") leaves the evidence weak.
        EvidenceLevel evidence;
        std::vector<std::string> sentences;
    };
    // Origins built from one mount path, which the expected warning turns into the name
    // PostgreSQL. They are passed to two cases but change only the anonymous volume, because a
    // named one is explained by its own name and owner.
    const auto databaseOrigins = DockerVolumeOrigins::measure({{"/var/lib/postgresql/data"}}, true);
    // The sentences run from attachment or content to owner, and the irreversible one closes each
    // case. Unlabelled is said only of named volumes without an owner, so the anonymous ones go
    // without it. An unmeasured volume does not get the unattached sentence; for the anonymous one
    // the origins sentence takes the first place.
    const std::vector<Case> cases{
        {"unattached named volume with a size",
         DockerVolumeEntry{"cache", false, 2048, DockerVolumeOwner::unknown(), DockerVolumeAttachment::unattached(),
                           DockerStoredData::unknown()},
         DockerVolumeOrigins::none(),
         RiskTier::locked,
         std::nullopt,
         "cache",
         2048,
         2048,
         EvidenceLevel::weak,
         {L("docker.volume.warning.unattached"), L("docker.volume.warning.unlabelled"),
          L("docker.volume.warning.irreversible")}},
        {"unattached named volume without a size",
         DockerVolumeEntry{"shop_data", false, std::nullopt, DockerVolumeOwner::inferredProject("shop"),
                           DockerVolumeAttachment::unattached(), DockerStoredData::unknown()},
         DockerVolumeOrigins::none(),
         RiskTier::info,
         L("docker.volume.reason.unmeasured"),
         "shop_data",
         0,
         std::nullopt,
         EvidenceLevel::weak,
         {L("docker.volume.warning.inferred_project", "shop"), L("docker.volume.warning.irreversible")}},
        {"database volume of a running container",
         DockerVolumeEntry{"pgdata", false, 9000, DockerVolumeOwner::project("shop"),
                           DockerVolumeAttachment::container("db", "postgres:16", "/var/lib/postgresql/data", true),
                           DockerStoredData::postgresql()},
         DockerVolumeOrigins::none(),
         RiskTier::info,
         L("docker.volume.reason.attached"),
         "pgdata",
         9000,
         std::nullopt,
         EvidenceLevel::certain,
         {L("docker.volume.warning.database", "db", "PostgreSQL"), L("docker.volume.warning.project", "shop"),
          L("docker.volume.warning.irreversible")}},
        {"anonymous volume attached to a container",
         DockerVolumeEntry{hex64, true, 10, DockerVolumeOwner::unknown(),
                           DockerVolumeAttachment::container("app", "app:1", "/srv/app", false),
                           DockerStoredData::other("/srv/app")},
         DockerVolumeOrigins::none(),
         RiskTier::info,
         L("docker.volume.reason.attached"),
         L("docker.volume.anonymous.title", hex64.substr(0, 12)),
         10,
         std::nullopt,
         EvidenceLevel::weak,
         {L("docker.volume.warning.attached", "app", "/srv/app"), L("docker.volume.warning.irreversible")}},
        {"referenced elsewhere",
         DockerVolumeEntry{"shared", false, 5, DockerVolumeOwner::unknown(),
                           DockerVolumeAttachment::referencedElsewhere(2), DockerStoredData::unknown()},
         DockerVolumeOrigins::none(),
         RiskTier::info,
         L("docker.volume.reason.attached"),
         "shared",
         5,
         std::nullopt,
         EvidenceLevel::weak,
         {L("docker.volume.warning.referenced"), L("docker.volume.warning.unlabelled"),
          L("docker.volume.warning.irreversible")}},
        {"anonymous unattached, unmeasured, explained by database origins",
         DockerVolumeEntry{hex64, true, std::nullopt, DockerVolumeOwner::unknown(),
                           DockerVolumeAttachment::unattached(), DockerStoredData::unknown()},
         databaseOrigins,
         RiskTier::info,
         L("docker.volume.reason.unmeasured"),
         L("docker.volume.anonymous.title", hex64.substr(0, 12)),
         0,
         std::nullopt,
         EvidenceLevel::weak,
         {L("docker.volume.warning.origins", "PostgreSQL"), L("docker.volume.warning.irreversible")}},
        {"named unattached: origins say nothing of it",
         DockerVolumeEntry{"named", false, 1, DockerVolumeOwner::project("p"), DockerVolumeAttachment::unattached(),
                           DockerStoredData::unknown()},
         databaseOrigins,
         RiskTier::locked,
         std::nullopt,
         "named",
         1,
         1,
         EvidenceLevel::weak,
         {L("docker.volume.warning.unattached"), L("docker.volume.warning.project", "p"),
          L("docker.volume.warning.irreversible")}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        auto row = DockerCleaner::volumeLocation(testCase.volume, testCase.origins);
        expectCommonFields(row);
        EXPECT_EQ(row.groupID, DockerGroup::volumes);
        EXPECT_EQ(row.title, testCase.title);
        EXPECT_EQ(row.risk, testCase.risk);
        EXPECT_EQ(row.evidence, testCase.evidence);
        EXPECT_EQ(logical(row), testCase.logicalBytes);
        EXPECT_EQ(reclaimable(row), testCase.reclaimableBytes);
        std::string expected;
        for (const auto& sentence : testCase.sentences) {
            expected += (expected.empty() ? "" : " ") + sentence;
        }
        EXPECT_EQ(row.warning, expected);
        if (testCase.reason) {
            EXPECT_EQ(row.method.notRemovableReason(), testCase.reason);
            EXPECT_TRUE(row.preconditions.empty());
        } else {
            // A missing call gives an empty path and so a failed comparison, not a crash. The
            // plain name can be appended because the removable volumes here, "cache" and "named",
            // have no characters to escape.
            EXPECT_EQ(dockerCall(row) != nullptr ? dockerCall(row)->path : "", "/volumes/" + testCase.volume.name);
            ASSERT_EQ(row.preconditions.size(), 1u);
            // Unlike an image, a volume has its condition on the row itself. The check names the
            // volume, so it can be asked again for exactly this one.
            EXPECT_EQ(row.preconditions[0],
                      (Precondition{L("docker.volume.precondition.unattached"), true,
                                    PreconditionCheck::dockerVolumeUnattached(testCase.volume.name)}));
        }
    }
    // An id cannot keep the space of "my vol", which becomes "-". The other fields of the entry
    // are left out because only the id is compared.
    EXPECT_EQ(DockerCleaner::volumeLocation(DockerVolumeEntry{"my vol"}, DockerVolumeOrigins::none()).id,
              "docker.volume.my-vol");
}

// Each record gives its id, its bytes, whether it is in use and whether it is shared. The total
// counts all records, the shared sum those with the second flag, and the reclaimable sum only
// those with neither flag.
TEST(DockerCleanerBuildCacheRow, Sums) {
    struct Case {
        std::string label;
        std::vector<DockerBuildCacheRecord> records;
        std::int64_t total;
        std::int64_t shared;
        std::int64_t reclaimable;
    };
    // For "mixed" the total is 1000 + 200 + 30 + 4 = 1234 and the shared sum is 200 + 4 = 204.
    // Only "a" is neither in use nor shared, so 1000 is reclaimable. In the last case INT64_MAX +
    // 10 would overflow a signed integer, which is undefined behaviour, so both sums must stop at
    // the maximum.
    const std::vector<Case> cases{
        {"mixed",
         {{"a", 1000, false, false}, {"b", 200, false, true}, {"c", 30, true, false}, {"d", 4, true, true}},
         1234,
         204,
         1000},
        {"all in use", {{"a", 1000, true, false}, {"b", 500, true, false}}, 1500, 0, 0},
        {"huge figures saturate", {{"a", INT64_MAX, false, false}, {"b", 10, false, false}}, INT64_MAX, 0, INT64_MAX},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        auto row = DockerCleaner::buildCacheLocation(testCase.records);
        expectCommonFields(row);
        EXPECT_EQ(row.id, "docker.build-cache");
        EXPECT_EQ(row.groupID, DockerGroup::buildCache);
        EXPECT_EQ(row.title, L("docker.build_cache.title"));
        EXPECT_EQ(row.evidence, EvidenceLevel::certain);
        EXPECT_EQ(row.risk, RiskTier::off);
        EXPECT_EQ(logical(row), testCase.total);
        EXPECT_EQ(reclaimable(row), testCase.reclaimable);
        // The prune call is the same for each case, also when all records are in use and the
        // reclaimable sum is 0. The records themselves are not named in the call.
        EXPECT_EQ(dockerCall(row) != nullptr ? *dockerCall(row) : DockerCall{},
                  (DockerCall{DockerCall::Verb::post, "/build/prune", "POST /build/prune"}));
        EXPECT_EQ(row.warning, L("docker.build_cache.warning", ByteCountText::file(testCase.total),
                                 ByteCountText::file(testCase.shared), ByteCountText::file(testCase.reclaimable)));
    }
    // Without records the row is a placeholder with an id of its own, so it cannot be mistaken for
    // "docker.build-cache", the id that image rows name as freed together with them.
    auto none = DockerCleaner::buildCacheLocation({});
    EXPECT_EQ(none.id, "docker.build-cache.none");
    EXPECT_EQ(none.groupID, DockerGroup::buildCache);
    EXPECT_EQ(none.sizing, LocationSizing::notSized());
}

// The caller chooses the id and the group, and both must come back unchanged; the rest is the same
// fixed text for any group. Risk info with a reason keeps the placeholder from being removed.
TEST(DockerCleanerEmptyGroup, Placeholder) {
    auto row = DockerCleaner::emptyGroup("docker.images.none", DockerGroup::images);
    expectCommonFields(row);
    EXPECT_EQ(row.id, "docker.images.none");
    EXPECT_EQ(row.groupID, DockerGroup::images);
    EXPECT_EQ(row.title, L("docker.empty.title"));
    EXPECT_EQ(row.sizing, LocationSizing::notSized());
    EXPECT_EQ(row.evidence, EvidenceLevel::certain);
    EXPECT_EQ(row.risk, RiskTier::info);
    EXPECT_EQ(row.method.notRemovableReason(), L("docker.note.reason"));
    EXPECT_EQ(row.warning, L("docker.empty.warning"));
}

// Containers need the lowest rank because the engine refuses to delete an image or a volume that a
// container still uses. The ranks are read from calls of real rows, so a changed path in
// DockerCleaner shows up here as well.
TEST(DockerCallOrder, RowsSortContainersImagesVolumesThenBuildCache) {
    // An id and a stopped state are enough for a container row with a delete call; names, image
    // and size may stay empty.
    DockerContainerUsage container;
    container.id = "c1";
    container.state = "exited";
    const auto containerRow = DockerCleaner::containerLocation(container, {});
    const auto imageRow =
        DockerCleaner::imageLocation(imageEntry("web:1", DockerImageOrigin::unstated(), DockerImageUse::unused()));
    const auto volumeRow = DockerCleaner::volumeLocation(
        DockerVolumeEntry{"data", false, 1, DockerVolumeOwner::unknown(), DockerVolumeAttachment::unattached(),
                          DockerStoredData::unknown()},
        DockerVolumeOrigins::none());
    const auto cacheRow = DockerCleaner::buildCacheLocation({{"x", 1, false, false}});
    const auto orphansRow = DockerCleaner::orphanedVolumesLocation({orphanVolume()}, DockerVolumeOrigins::none());

    ASSERT_TRUE(dockerCall(containerRow) && dockerCall(imageRow) && dockerCall(volumeRow) && dockerCall(cacheRow));
    EXPECT_EQ(ContainerCallOrder::rank(*dockerCall(containerRow)), 0);
    EXPECT_EQ(ContainerCallOrder::rank(*dockerCall(imageRow)), 1);
    EXPECT_EQ(ContainerCallOrder::rank(*dockerCall(volumeRow)), 2);
    EXPECT_EQ(ContainerCallOrder::rank(*dockerCall(cacheRow)), 3);
    // The row for orphaned volumes is read through its targets and not through dockerCall, so the
    // check does not depend on there being exactly one. Its calls rank like that of a single
    // volume.
    const auto* calls = orphansRow.method.get<RemovalMethod::Calls>();
    ASSERT_TRUE(calls != nullptr && !calls->targets.empty() && calls->targets[0].call.docker() != nullptr);
    EXPECT_EQ(ContainerCallOrder::rank(*calls->targets[0].call.docker()), 2);

    // A query after the path does not change the rank, and the empty labels show that the label
    // plays no part in it.
    EXPECT_EQ(ContainerCallOrder::rank(DockerCall{DockerCall::Verb::post, "/build/prune?all=1", ""}), 3);
    // A path of an unknown kind gets no rank at all, rather than a default place among the others.
    EXPECT_EQ(ContainerCallOrder::rank(DockerCall{DockerCall::Verb::delete_, "/networks/n", ""}), std::nullopt);
    EXPECT_EQ(ContainerCallOrder::rank(DockerCall{DockerCall::Verb::delete_, "/v1.45/images/x", ""}), std::nullopt)
        << "row calls carry no version prefix";
    // The collection without a trailing slash and an id names no container, so it has no rank
    // either.
    EXPECT_EQ(ContainerCallOrder::rank(DockerCall{DockerCall::Verb::delete_, "/containers", ""}), std::nullopt);
}

TEST(DockerCleanerImageRow, SeveralNamesAreRemovedOneAfterTheOther) {
    // The engine refuses to remove an image with several names by its id, so
    // the row removes each name; the last one takes the image and alone
    // leaves a record. Each name goes only while the image still carries
    // exactly the names not yet removed.
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held by a stopped container" : "unused");
        // The tags are deliberately not in sorted order. The steps must follow the order of this
        // list, while the texts shown to the user sort the names.
        auto entry = imageEntry("web:2", DockerImageOrigin::unstated(),
                                held ? DockerImageUse::heldByStoppedContainer("old") : DockerImageUse::unused(),
                                5'000'000, 4'000'000, {"web:2", "team/web:1", "web:1"});
        auto row = DockerCleaner::imageLocation(entry);
        // What the row promises when removed without anything else: the unique 4'000'000 bytes
        // when unused, 0 when a container still holds the image. The last step must carry the same
        // figure.
        const std::int64_t alone = held ? 0 : 4'000'000;
        EXPECT_EQ(reclaimable(row), alone);
        EXPECT_TRUE(row.preconditions.empty()) << "nothing blocks the plan";
        const auto* calls = row.method.get<RemovalMethod::Calls>();
        ASSERT_TRUE(calls != nullptr);
        ASSERT_EQ(calls->targets.size(), 3u);
        const std::vector<std::string> paths{"/images/web:2", "/images/team%2Fweb:1", "/images/web:1"};
        // The names each step expects on the image, one fewer each time. Checking all three at
        // every step would stop the second call, because the first has already taken "web:2" away.
        const std::vector<std::vector<std::string>> remaining{
            {"web:2", "team/web:1", "web:1"}, {"team/web:1", "web:1"}, {"web:1"}};
        // The same sets as the text shows them, sorted: the first step reads "team/web:1, web:1,
        // web:2" although its check keeps the order of the scan.
        const std::vector<std::string> listed{"team/web:1, web:1, web:2", "team/web:1, web:1", "web:1"};
        for (std::size_t index = 0; index < 3; ++index) {
            SCOPED_TRACE(index);
            const auto& target = calls->targets[index];
            ASSERT_TRUE(target.call.docker() != nullptr);
            EXPECT_EQ(target.call.docker()->verb, DockerCall::Verb::delete_);
            EXPECT_EQ(target.call.docker()->path, paths[index]);
            EXPECT_EQ(target.call.docker()->label, "DELETE /images/" + entry.tags[index]);
            const bool last = index == 2;
            EXPECT_EQ(target.isRecorded, last);
            EXPECT_EQ(target.needsPreviousStep, index > 0) << "a name skipped or refused stops the rest";
            // Earlier steps have no estimate rather than 0, since they take away only a name. The
            // bytes belong to the step that removes the image.
            EXPECT_EQ(target.estimatedBytes, last ? std::optional<std::int64_t>(alone) : std::nullopt);
            // The last call deletes the name "web:1", but its title is the row's reference
            // "web:2", because this is the step that stands for the whole image.
            EXPECT_EQ(target.title, last ? std::string("web:2") : entry.tags[index]);
            std::vector<Precondition> expected{
                {L("docker.image.precondition.references", listed[index]), true,
                 PreconditionCheck::dockerImageReferences(rowsImageID, remaining[index])}};
            // The condition on containers is repeated at every step, so a container made between
            // two calls stops the remaining ones.
            expected.push_back(held ? Precondition{L("docker.image.precondition.unused", "old"), false,
                                                   PreconditionCheck::dockerImageUnused(rowsImageID)}
                                    : Precondition{L("docker.image.precondition.no_container"), true,
                                                   PreconditionCheck::dockerImageUnused(rowsImageID)});
            EXPECT_EQ(target.preconditions, expected);
        }
    }
}

TEST(DockerCleanerImageRow, BytesTheBuildCacheAlsoHoldsCountOnlyWithIt) {
    auto entry = imageEntry("app:1", DockerImageOrigin::unstated(), DockerImageUse::unused(), 5'000'000, 3'000'000);
    entry.buildCacheBytes = 3'000'000;
    auto row = DockerCleaner::imageLocation(entry);
    EXPECT_EQ(logical(row), 5'000'000);
    EXPECT_EQ(reclaimable(row), 0) << "removing it alone moves its bytes into the build cache";
    // Each FreedWithRow lists the other rows that must be removed too and the bytes that then come
    // free. Here the 3'000'000 unique bytes move out of the row's own figure and into this entry,
    // so they are not counted twice.
    EXPECT_EQ(row.freedWith, (std::vector<FreedWithRow>{{{"docker.build-cache"}, 3'000'000}}));
    ASSERT_TRUE(row.warning.has_value());
    // Searches for the sentence and does not compare the whole warning, because origin and use add
    // sentences of their own.
    EXPECT_NE(row.warning->find(L("docker.image.warning.build_cache", ByteCountText::file(3'000'000))),
              std::string::npos);

    // A classic image keeps its exact figure and frees nothing together.
    entry.buildCacheBytes = 0;
    row = DockerCleaner::imageLocation(entry);
    EXPECT_EQ(reclaimable(row), 3'000'000);
    EXPECT_TRUE(row.freedWith.empty());

    // An image a running container uses promises nothing either way.
    entry.buildCacheBytes = 3'000'000;
    entry.use = DockerImageUse::runningContainer("web");
    row = DockerCleaner::imageLocation(entry);
    EXPECT_EQ(reclaimable(row), std::nullopt);
    EXPECT_TRUE(row.freedWith.empty());
}

TEST(DockerCleanerImageRow, AHeldImageFreesItsBytesOnlyWithItsContainers) {
    auto entry = imageEntry("app:1", DockerImageOrigin::unstated(), DockerImageUse::heldByStoppedContainer("old"),
                            5'000'000, 3'000'000);
    // These ids, not the name "old", decide what the image is freed with. Each becomes a row id
    // with "docker.container." in front, so it must match the id containerLocation gives.
    entry.holders = {"c1", "c2"};
    auto row = DockerCleaner::imageLocation(entry);
    EXPECT_EQ(reclaimable(row), 0);
    EXPECT_EQ(row.freedWith, (std::vector<FreedWithRow>{{{"docker.container.c1", "docker.container.c2"}, 3'000'000}}));

    // BuildKit's: its containers free nothing more; with the build cache too, all of it.
    entry.buildCacheBytes = 3'000'000;
    row = DockerCleaner::imageLocation(entry);
    // One entry with three ids, not one entry for each: the bytes come free only when both
    // containers and the build cache go in the same plan.
    EXPECT_EQ(row.freedWith, (std::vector<FreedWithRow>{
                                 {{"docker.container.c1", "docker.container.c2", "docker.build-cache"}, 3'000'000}}));

    // Held by containers the engine does not list: nothing a plan can free.
    entry.holders.clear();
    // The build cache bytes are still set at this point, yet not even the cache is listed.
    // Removing it could not free the bytes while an unlisted container keeps the image.
    row = DockerCleaner::imageLocation(entry);
    EXPECT_EQ(reclaimable(row), 0);
    EXPECT_TRUE(row.freedWith.empty());
}

// Layers only a group of images shares: a group counts what the images whose
// narrowest group it is report shared (they must agree) less what the images
// of the next wider group report, whatever else they share with others.
TEST(DockerCleanerRows, SharedLayersCountOnceForAGroupThatAloneSharesThem) {
    // Only the id and the shared size vary. The full size is a fixed 100, larger than each shared
    // size in the table.
    auto image = [](std::string id, std::int64_t shared) {
        DockerImageUsage usage;
        usage.id = std::move(id);
        usage.sharedBytes = shared;
        usage.bytes = 100;
        return usage;
    };
    using Layers = std::map<std::string, std::vector<std::string>>;
    struct Row {
        const char* what;
        std::vector<DockerImageUsage> images;
        Layers layers;
        // The groups are compared in order, sorted by their member ids, which puts {a, b} before
        // {a, b, c, d, e} and that before {c, d}. An empty list means that no figure can be
        // trusted or nothing is shared.
        std::vector<DockerCleaner::SharedLayers> groups;
    };
    // With "mid" on a shared base, a and b report 30 and c reports 10, so the base counts 10 for
    // all three and "mid" counts 30 - 10 = 20 for a and b. With e ending in the base, the two
    // pairs get 30 - 10 = 20 and 25 - 10 = 15. Without e no image reports the base alone, so
    // nothing can be subtracted and no group is given. An unexplained shared size or unknown
    // layers of one image also empty the whole result, even for a and b.
    const std::vector<Row> rows = {
        {"two images of one layer",
         {image("a", 40), image("b", 40)},
         {{"a", {"l1"}}, {"b", {"l1"}}},
         {{{"a", "b"}, 40}}},
        {"a shared base and own tops",
         {image("a", 40), image("b", 40), image("c", 0)},
         {{"a", {"base", "ta"}}, {"b", {"base", "tb"}}, {"c", {"other"}}},
         {{{"a", "b"}, 40}}},
        {"the same digest on another base is another layer",
         {image("a", 0), image("b", 0)},
         {{"a", {"x", "top"}}, {"b", {"y", "top"}}},
         {}},
        {"three images of one base",
         {image("a", 10), image("b", 10), image("c", 10)},
         {{"a", {"base", "1"}}, {"b", {"base", "2"}}, {"c", {"base"}}},
         {{{"a", "b", "c"}, 10}}},
        {"a layer two images alone share on a base a third shares too",
         {image("a", 30), image("b", 30), image("c", 10)},
         {{"a", {"base", "mid", "1"}}, {"b", {"base", "mid", "2"}}, {"c", {"base"}}},
         {{{"a", "b"}, 20}, {{"a", "b", "c"}, 10}}},
        {"a base two groups share, no image ending in it",
         {image("a", 30), image("b", 30), image("c", 25), image("d", 25)},
         {{"a", {"base", "ab", "1"}},
          {"b", {"base", "ab", "2"}},
          {"c", {"base", "cd", "3"}},
          {"d", {"base", "cd", "4"}}},
         {}},
        {"the same with an image ending in the base",
         {image("a", 30), image("b", 30), image("c", 25), image("d", 25), image("e", 10)},
         {{"a", {"base", "ab", "1"}},
          {"b", {"base", "ab", "2"}},
          {"c", {"base", "cd", "3"}},
          {"d", {"base", "cd", "4"}},
          {"e", {"base"}}},
         {{{"a", "b"}, 20}, {{"a", "b", "c", "d", "e"}, 10}, {{"c", "d"}, 15}}},
        {"an image sharing with one the scan does not list",
         {image("a", 40), image("b", 40), image("c", 5)},
         {{"a", {"l1"}}, {"b", {"l1"}}, {"c", {"own"}}},
         {}},
        {"sizes that disagree", {image("a", 40), image("b", 39)}, {{"a", {"l1"}}, {"b", {"l1"}}}, {}},
        {"an image whose layers are unknown",
         {image("a", 40), image("b", 40), image("c", 0)},
         {{"a", {"l1"}}, {"b", {"l1"}}},
         {}},
        {"nothing shared", {image("a", 0), image("b", 0)}, {{"a", {"1"}}, {"b", {"2"}}}, {}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(DockerCleaner::sharedLayers(row.images, row.layers), row.groups) << row.what;
    }

    // The figure goes with the first image as one more "freed together" row.
    DockerImageEntry first;
    first.id = "sha256:a";
    // The first image's row names only the other member of the pair, by its row id. With no
    // holders and no build cache bytes set, freedWith must return this entry and nothing else.
    first.sharedLayersFreedWith = {FreedWithRow{{"docker.image.sha256-b"}, 40}};
    EXPECT_EQ(DockerCleaner::freedWith(first), first.sharedLayersFreedWith);
}
