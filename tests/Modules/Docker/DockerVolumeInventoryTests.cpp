// Volumes joined with their containers, owners and kinds of stored data.
#include "Modules/Docker/DockerVolumeInventory.h"
#include "Support/Localization.h"

#include <gtest/gtest.h>

using namespace duruzivoza;

namespace {

// Sixteen hex digits four times over make 64 lower-case characters, exactly what an anonymous name
// needs; tests cut, lengthen or alter it to land just outside the rule.
const std::string volumeHex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The defaults describe a volume with a size, no reported reference count and no labels, so a test
// spells out only what it is about.
DockerVolumeUsage volumeUsage(std::string name, std::optional<std::int64_t> bytes = 100,
                              std::optional<std::int64_t> references = std::nullopt,
                              std::map<std::string, std::string> labels = {}) {
    return DockerVolumeUsage{std::move(name), std::move(labels), bytes, references};
}

// Everything but state, mounts and labels is derived from the name: "b" becomes id "id-b", name
// "/b" and image "b-image". The leading slash matters, since the expected attachments say "b" and
// so require it to be stripped.
DockerContainerUsage volumeContainer(std::string name, std::string state, std::vector<DockerMount> mounts,
                                     std::map<std::string, std::string> labels = {}) {
    DockerContainerUsage usage;
    usage.id = "id-" + name;
    usage.names = {"/" + name};
    usage.imageReference = name + "-image";
    usage.state = std::move(state);
    usage.mounts = std::move(mounts);
    usage.labels = std::move(labels);
    return usage;
}

// The type "volume" is what lets the inventory join a mount to a volume by name; a "bind" mount
// with the same name is ignored.
DockerMount volumeMount(std::string name, std::string destination) {
    return DockerMount{"volume", std::move(name), std::move(destination)};
}

} // namespace

// A mount destination is matched against known database directories by whole path components, with
// case respected and trailing slashes dropped.
TEST(DockerStoredData, Destinations) {
    struct Case {
        std::string destination;
        DockerStoredData expected;
    };
    // "/var/lib/mysql/data" lies beneath a known directory and counts as MySQL, whereas
    // "/var/lib/mysqlx" merely shares its leading characters and does not. "/data" is the parent
    // of "/data/db", not a part of it, so it stays an ordinary path. The root keeps its single
    // slash although "/srv/app/" loses its last one, and an empty destination is unknown, not a
    // path.
    const std::vector<Case> cases{
        {"/var/lib/mysql", DockerStoredData::mysql()},
        {"/var/lib/mysql/", DockerStoredData::mysql()},
        {"/var/lib/mysql/data", DockerStoredData::mysql()},
        {"/var/lib/mysql//", DockerStoredData::mysql()},
        {"/var/lib/mysqlx", DockerStoredData::other("/var/lib/mysqlx")},
        {"/bitnami/mariadb", DockerStoredData::mysql()},
        {"/home/postgres/pgdata/", DockerStoredData::postgresql()},
        {"/var/lib/postgresql/data", DockerStoredData::postgresql()},
        {"/data/db/journal", DockerStoredData::mongodb()},
        {"/data/configdb", DockerStoredData::mongodb()},
        {"/var/opt/mssql", DockerStoredData::sqlServer()},
        {"/data", DockerStoredData::other("/data")},
        {"/srv/app/", DockerStoredData::other("/srv/app")},
        {"/", DockerStoredData::other("/")},
        {"", DockerStoredData::unknown()},
        {"/VAR/LIB/MYSQL", DockerStoredData::other("/VAR/LIB/MYSQL")},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.destination);
        EXPECT_EQ(DockerStoredData::atDestination(testCase.destination), testCase.expected);
    }
}

// Only recognised engines count as databases. A plain path is its own label, while the engines and
// the unknown kind take theirs from the localized strings.
TEST(DockerStoredData, LabelsAndDatabaseKinds) {
    EXPECT_TRUE(DockerStoredData::mysql().isDatabase());
    EXPECT_TRUE(DockerStoredData::sqlServer().isDatabase());
    EXPECT_FALSE(DockerStoredData::unknown().isDatabase());
    EXPECT_FALSE(DockerStoredData::other("/srv/app").isDatabase());
    EXPECT_EQ(DockerStoredData::other("/srv/app").label(), "/srv/app");
    EXPECT_EQ(DockerStoredData::postgresql().label(), L("docker.engine.postgresql"));
    // The literal is checked besides the lookup because engine lists are sorted by these labels,
    // and a wrong text under the right key would pass the comparison above.
    EXPECT_EQ(DockerStoredData::postgresql().label(), "PostgreSQL");
    EXPECT_EQ(DockerStoredData::unknown().label(), L("docker.engine.unknown"));
    // Equality takes in the path, not just the kind; otherwise the destination cases above would
    // accept the wrong directory.
    EXPECT_NE(DockerStoredData::other("/a"), DockerStoredData::other("/b"));
}

// A volume is anonymous when its name is exactly 64 lower-case hex digits, or when it carries the
// anonymous label whatever its name.
TEST(DockerVolumeInventory, AnonymousTest) {
    EXPECT_TRUE(DockerVolumeInventory::isAnonymous(volumeUsage(volumeHex)));
    // 63 and 65 characters test both sides of the length rule.
    EXPECT_FALSE(DockerVolumeInventory::isAnonymous(volumeUsage(volumeHex.substr(0, 63))));
    EXPECT_FALSE(DockerVolumeInventory::isAnonymous(volumeUsage(volumeHex + "0")));
    std::string upper = volumeHex;
    // Index 10 holds 'a', so this changes nothing but the case of one valid digit.
    upper[10] = 'A';
    EXPECT_FALSE(DockerVolumeInventory::isAnonymous(volumeUsage(upper)));
    std::string notHex = volumeHex;
    notHex[0] = 'g';
    EXPECT_FALSE(DockerVolumeInventory::isAnonymous(volumeUsage(notHex)));
    // The label's value is empty here, so its mere presence has to be enough.
    EXPECT_TRUE(DockerVolumeInventory::isAnonymous(
        volumeUsage("named", 1, std::nullopt, {{"com.docker.volume.anonymous", ""}})));

    // Only the first of these is anonymous and gets shortened to "0123456789ab"; the other two
    // look alike but must be shown whole, as names somebody may have chosen.
    auto entries = DockerVolumeInventory::entries(
        {volumeUsage(volumeHex), volumeUsage(volumeHex.substr(0, 63)), volumeUsage(volumeHex + "0")}, {});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].shortName(), volumeHex.substr(0, 12));
    EXPECT_EQ(entries[1].shortName(), volumeHex.substr(0, 63));
    EXPECT_EQ(entries[2].shortName(), volumeHex + "0");
    // The id stays the full name, because two volumes could share their first 12 characters.
    EXPECT_EQ(entries[0].id(), volumeHex);
}

// A label on the volume gives a certain owner. Failing that, the part of the name before the first
// underscore counts as an inferred owner, provided some container or volume is labelled with that
// project.
TEST(DockerVolumeInventory, OwnerInference) {
    // This container mounts nothing, so all it contributes is the knowledge that a project "myapp"
    // exists.
    const std::vector<DockerContainerUsage> composed{
        volumeContainer("web", "running", {}, {{"com.docker.compose.project", "myapp"}})};
    struct Case {
        std::string label;
        DockerVolumeUsage volume;
        std::vector<DockerContainerUsage> containers;
        DockerVolumeOwner expected;
    };
    // "first label wins" means the order in which the inventory asks, not the map's order: the
    // stack label sorts before the supabase one, yet "supa" is expected. In the anonymous case
    // "myapp_" plus 58 digits is again 64 characters but not all hex, so the label alone makes it
    // anonymous and blocks an inference that "myapp" would otherwise allow.
    const std::vector<Case> cases{
        {"inferred from a container's project", volumeUsage("myapp_db"), composed,
         DockerVolumeOwner::inferredProject("myapp")},
        {"no project anywhere", volumeUsage("myapp_db"), {}, DockerVolumeOwner::unknown()},
        {"empty label skipped",
         volumeUsage("x", 1, std::nullopt, {{"com.docker.compose.project", ""}, {"com.docker.stack.namespace", "web"}}),
         {},
         DockerVolumeOwner::project("web")},
        {"first label wins",
         volumeUsage("x", 1, std::nullopt,
                     {{"com.docker.stack.namespace", "stack"}, {"com.supabase.cli.project", "supa"}}),
         {},
         DockerVolumeOwner::project("supa")},
        {"anonymous never inferred",
         volumeUsage("myapp_" + volumeHex.substr(6), 1, std::nullopt, {{"com.docker.volume.anonymous", ""}}), composed,
         DockerVolumeOwner::unknown()},
        {"empty part before underscore", volumeUsage("_db"), composed, DockerVolumeOwner::unknown()},
        {"only the first underscore splits", volumeUsage("myapp_db_data"), composed,
         DockerVolumeOwner::inferredProject("myapp")},
        {"a volume's own label makes a project known", volumeUsage("other_db"), {}, DockerVolumeOwner::unknown()},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        auto entries = DockerVolumeInventory::entries({testCase.volume}, testCase.containers);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].owner, testCase.expected);
    }
    // The volume that makes "other" known comes second, yet the first one's owner is inferred from
    // it. Projects must therefore be gathered from all volumes before any owner is decided. The
    // last table case is the counterpart: without the labelled volume, "other_db" has no known
    // owner.
    auto labelled = DockerVolumeInventory::entries(
        {volumeUsage("other_db"), volumeUsage("x", 1, std::nullopt, {{"com.docker.compose.project", "other"}})}, {});
    EXPECT_EQ(labelled[0].owner, DockerVolumeOwner::inferredProject("other"));
}

// When several containers mount one volume, the first running one is reported; with none running,
// the last stopped one is.
TEST(DockerVolumeInventory, MountPrecedence) {
    // All four containers mount "data" at different destinations, so the expected contents also
    // reveal which mount was chosen.
    const auto stoppedA = volumeContainer("a", "exited", {volumeMount("data", "/var/lib/mysql")});
    const auto stoppedB = volumeContainer("b", "exited", {volumeMount("data", "/srv/b")});
    const auto runningC = volumeContainer("c", "running", {volumeMount("data", "/var/lib/postgresql/data")});
    // "restarting" counts as running, which the case with two running containers relies on.
    const auto runningD = volumeContainer("d", "restarting", {volumeMount("data", "/srv/d")});
    struct Case {
        std::string label;
        std::vector<DockerContainerUsage> containers;
        DockerVolumeAttachment expected;
        DockerStoredData contents;
    };
    // Take stopped a, running c, stopped b: a is held at first, c replaces it, and b must not
    // displace c although it comes later. With c and d both running, the earlier in the list
    // stays. The last case has a running container, but one mount is of the wrong type and the
    // other has no name to join by.
    const std::vector<Case> cases{
        {"last stopped wins",
         {stoppedA, stoppedB},
         DockerVolumeAttachment::container("b", "b-image", "/srv/b", false),
         DockerStoredData::other("/srv/b")},
        {"a running container wins, wherever it is",
         {runningC, stoppedA, stoppedB},
         DockerVolumeAttachment::container("c", "c-image", "/var/lib/postgresql/data", true),
         DockerStoredData::postgresql()},
        {"running after stopped",
         {stoppedA, runningC, stoppedB},
         DockerVolumeAttachment::container("c", "c-image", "/var/lib/postgresql/data", true),
         DockerStoredData::postgresql()},
        {"of two running the earlier",
         {runningD, runningC},
         DockerVolumeAttachment::container("d", "d-image", "/srv/d", true),
         DockerStoredData::other("/srv/d")},
        {"one stopped",
         {stoppedA},
         DockerVolumeAttachment::container("a", "a-image", "/var/lib/mysql", false),
         DockerStoredData::mysql()},
        {"a bind mount or a nameless volume mount attaches nothing",
         {volumeContainer("e", "running",
                          {DockerMount{"bind", std::string("data"), "/x"}, DockerMount{"volume", std::nullopt, "/y"}})},
         DockerVolumeAttachment::unattached(),
         DockerStoredData::unknown()},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        auto entries = DockerVolumeInventory::entries({volumeUsage("data")}, testCase.containers);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].attachment, testCase.expected);
        // Contents come from the destination of the winning mount, so a wrong precedence would
        // also name the wrong database.
        EXPECT_EQ(entries[0].contents, testCase.contents);
    }
}

// The engine's own reference count fills in when no listed container mounts the volume.
TEST(DockerVolumeInventory, ReferencesWithoutAListedContainer) {
    auto entries = DockerVolumeInventory::entries(
        {volumeUsage("elsewhere", 10, 2), volumeUsage("zero", 10, 0), volumeUsage("none", std::nullopt, std::nullopt)},
        {});
    ASSERT_EQ(entries.size(), 3u);
    // Two references with no container to show for them still mean the volume is in use. It has to
    // count as attached, or it could be taken for one nothing uses.
    EXPECT_EQ(entries[0].attachment, DockerVolumeAttachment::referencedElsewhere(2));
    EXPECT_TRUE(entries[0].attachment.isAttached());
    // No mount is known, hence no destination from which the kind of data could be read.
    EXPECT_EQ(entries[0].contents, DockerStoredData::unknown());
    // A count of zero and a missing count both end up unattached.
    EXPECT_EQ(entries[1].attachment, DockerVolumeAttachment::unattached());
    EXPECT_FALSE(entries[1].attachment.isAttached());
    EXPECT_EQ(entries[2].attachment, DockerVolumeAttachment::unattached());
    // An unknown size stays unknown; turning it into 0 would claim the volume is empty.
    EXPECT_EQ(entries[2].bytes, std::nullopt);
    EXPECT_EQ(entries[0].bytes, 10);
}

// Entries follow the list of volumes alone. A container that mounts "x" does not bring an entry
// for "x" into being.
TEST(DockerVolumeInventory, OrderIsKeptAndNothingMerged) {
    EXPECT_TRUE(
        DockerVolumeInventory::entries({}, {volumeContainer("a", "running", {volumeMount("x", "/x")})}).empty());
    // The repeated "b" must survive, and nothing is sorted: one entry comes out for each volume
    // that goes in, at the same position.
    auto entries = DockerVolumeInventory::entries({volumeUsage("b"), volumeUsage("a"), volumeUsage("b")}, {});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "b");
    EXPECT_EQ(entries[1].name, "a");
    EXPECT_EQ(entries[2].name, "b");
}
