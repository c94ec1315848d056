// The container cleaner against the in-test engine server: the order of
// requests, the rows of a scan, failures, progress and the probe's reasons.
#include "FakeDockerTransport.h"
#include "FakeEngineServer.h"
#include "Modules/Docker/DockerCleaner.h"
#include "Platform/UnixStreamSockets.h"
#include "Services/ContainerEngine/DockerEndpointError.h"
#include "Services/ContainerEngine/DockerTransportError.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"
#include "TestSupport/AsNobody.h"
#include "TestSupport/TemporaryFolder.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

using namespace duruzivoza;
using nlohmann::json;

namespace {

const std::string hexA = std::string(64, 'a');
const std::string hexB = std::string(64, 'b');

std::vector<std::string> scannedIDs(const ScanResult& result) {
    std::vector<std::string> found;
    for (const auto& item : result.items) {
        found.push_back(item.id);
    }
    return found;
}

std::vector<std::string> failureIDs(const ScanResult& result) {
    std::vector<std::string> found;
    for (const auto& failure : result.failures) {
        found.push_back(failure.id);
    }
    return found;
}

const CleanupItem* scannedItemWithID(const ScanResult& result, const std::string& id) {
    for (const auto& item : result.items) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

json imageJSON(const std::string& id, std::vector<std::string> tags, std::int64_t size, std::int64_t shared = 0,
               std::int64_t containers = 0) {
    return json{{"Id", id}, {"RepoTags", tags}, {"Size", size}, {"SharedSize", shared}, {"Containers", containers}};
}

json containerJSON(const std::string& id, const std::string& name, const std::string& imageID, const std::string& state,
                   json mounts = json::array()) {
    return json{{"Id", id},       {"Names", {"/" + name}}, {"Image", "img"}, {"ImageID", imageID},
                {"State", state}, {"Status", state},       {"SizeRw", 10},   {"Mounts", mounts}};
}

json volumeJSON(const std::string& name, std::optional<std::int64_t> size, std::int64_t references = 0) {
    json usage = {{"RefCount", references}};
    if (size) {
        usage["Size"] = *size;
    } else {
        usage["Size"] = -1;
    }
    return json{{"Name", name}, {"UsageData", usage}};
}

// A home folder, a system root and an engine server on a socket in one
// temporary folder; the cleaner finds the server through DOCKER_HOST.
class DockerCleanerScan : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    std::filesystem::path home = folder.folder("home");
    std::filesystem::path systemRoot = folder.folder("system");
    std::filesystem::path socket = folder / "engine.sock";

    DockerCleaner cleaner(const std::string& host = {}) const {
        return DockerCleaner(home, {{"DOCKER_HOST", host.empty() ? "unix://" + socket.string() : host}},
                             DockerClientParts::socketClients(UnixStreamSockets::live()), systemRoot);
    }

    void answerPing(test::FakeEngineServer& engine, const std::string& version = "1.45") {
        engine.respond("/_ping", 200, "OK",
                       version.empty() ? test::FakeEngineServer::Headers{}
                                       : test::FakeEngineServer::Headers{{"Api-Version", version}});
    }

    std::filesystem::path writeDiskImage(std::size_t bytes) {
        return folder.write("home/.docker/desktop/vms/0/data/Docker.raw", std::string(bytes, 'x'));
    }
};

} // namespace

TEST_F(DockerCleanerScan, AnswersTheCleanerContract) {
    auto module = cleaner();
    EXPECT_EQ(module.id(), "docker");
    EXPECT_EQ(module.title(), L("docker.module.title"));
    EXPECT_EQ(module.dimension(), ResourceDimension::disk);
    EXPECT_EQ(module.plannedGroupIDs(), (std::vector<std::string>{"docker.group.images", "docker.group.containers",
                                                                  "docker.group.volumes", "docker.group.build-cache"}));
    EXPECT_TRUE(module.joinsDimensionCleanup());
    EXPECT_FALSE(module.measuresAfterScan());
}

TEST_F(DockerCleanerScan, AnEmptyEngineGivesTheEmptyGroupsTheDiskImageAndTheNotes) {
    test::FakeEngineServer engine(socket);
    answerPing(engine);
    engine.respond("/v1.45/system/df", 200, "{}");

    std::vector<ScanProgress> reports;
    auto result = cleaner().scan({}, [&](const ScanProgress& report) { reports.push_back(report); });
    EXPECT_EQ(scannedIDs(result),
              (std::vector<std::string>{"docker.images.none", "docker.containers.none", "docker.volumes.none",
                                        "docker.build-cache.none", "docker.disk-image", "docker.note.inside-the-image",
                                        "docker.note.beyond-df"}));
    EXPECT_TRUE(result.failures.empty());
    EXPECT_TRUE(result.counts.empty());
    EXPECT_TRUE(result.unreadablePaths.empty());
    EXPECT_EQ(result.unreadableFileCount, 0);
    EXPECT_EQ(engine.paths(), (std::vector<std::string>{"/_ping", "/v1.45/system/df", "/v1.45/info"}));

    const auto* diskImage = scannedItemWithID(result, "docker.disk-image");
    ASSERT_TRUE(diskImage != nullptr);
    EXPECT_EQ(diskImage->title, L("docker.disk_image.unmeasured.title"));
    EXPECT_EQ(diskImage->warning, L("docker.disk_image.missing.warning"));
    for (const auto& item : result.items) {
        EXPECT_EQ(item.risk, RiskTier::info) << item.id;
        EXPECT_EQ(item.dimension, ResourceDimension::disk);
    }

    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), (ScanProgress{L("docker.module.title"), 0}));
    std::vector<std::string> subjects;
    for (std::size_t index = 1; index < reports.size(); ++index) {
        subjects.push_back(reports[index].subject);
        EXPECT_EQ(reports[index].itemsFound, static_cast<std::int64_t>(index - 1));
    }
    EXPECT_EQ(subjects,
              (std::vector<std::string>{L("docker.empty.title"), L("docker.empty.title"), L("docker.empty.title"),
                                        L("docker.empty.title"), L("docker.disk_image.unmeasured.title"),
                                        L("docker.note.inside_image.title"), L("docker.note.beyond_df.title")}));
}

TEST_F(DockerCleanerScan, RequestsGoInOrderAndRowsFollowTheAnswer) {
    test::FakeEngineServer engine(socket);
    answerPing(engine);
    const std::string first = "sha256:" + std::string(64, '1');
    const std::string second = "sha256:" + std::string(64, '2');
    const std::string third = "sha256:" + std::string(64, '3');
    json usage{
        {"Images",
         {imageJSON(first, {"small:1"}, 100), imageJSON(second, {"big:1"}, 900, 400),
          imageJSON(third, {"same:1"}, 500)}},
        {"Containers",
         {containerJSON("c-b", "b", first, "exited"), containerJSON("c-a", "a", second, "exited"),
          containerJSON("c-B", "B", first, "running",
                        {{{"Type", "volume"}, {"Name", "pgdata"}, {"Destination", "/var/lib/postgresql/data"}}})}},
        {"Volumes",
         {volumeJSON("small", 5), volumeJSON("pgdata", 50, 1), volumeJSON(hexA, 7), volumeJSON("unsized", std::nullopt),
          volumeJSON(hexB, std::nullopt)}},
        {"BuildCache", {{{"ID", "x"}, {"Size", 30}, {"InUse", false}, {"Shared", false}}}},
    };
    engine.respond("/v1.45/system/df", 200, usage.dump());
    engine.respond("/v1.45/images/" + first + "/json", 200,
                   R"({"Config":{"Volumes":{"/var/lib/postgresql/data":{}}}})");
    engine.respond("/v1.45/images/" + second + "/json", 200, R"({"Config":{"Volumes":null}})");
    engine.respond("/v1.45/images/" + third + "/json", 200, R"({"Config":{}})");
    writeDiskImage(4096);

    auto result = cleaner().scan({});
    EXPECT_EQ(engine.paths(),
              (std::vector<std::string>{"/_ping", "/v1.45/system/df", "/v1.45/info", "/v1.45/images/" + first + "/json",
                                        "/v1.45/images/" + second + "/json", "/v1.45/images/" + third + "/json"}));
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(scannedIDs(result),
              (std::vector<std::string>{
                  // Images by unique bytes, largest first, equal ones in answer order.
                  "docker.image.sha256-" + std::string(64, '2'), "docker.image.sha256-" + std::string(64, '3'),
                  "docker.image.sha256-" + std::string(64, '1'),
                  // Containers by name: upper case first.
                  "docker.container.c-B", "docker.container.c-a", "docker.container.c-b",
                  // The orphan, then the other volumes largest first.
                  "docker.volumes.orphaned-anonymous", "docker.volume.pgdata", "docker.volume.small",
                  "docker.volume.unsized", "docker.volume." + hexB, "docker.build-cache", "docker.disk-image",
                  "docker.note.inside-the-image", "docker.note.beyond-df"}));

    const auto* orphans = scannedItemWithID(result, "docker.volumes.orphaned-anonymous");
    ASSERT_TRUE(orphans != nullptr);
    EXPECT_EQ(orphans->logicalBytes, 7);
    EXPECT_EQ(orphans->reclaimableBytes, 7);
    EXPECT_EQ(orphans->warning,
              L("docker.volume.orphans.warning") + " " + L("docker.volume.orphans.warning.origins", "PostgreSQL") +
                  " " + L("docker.volume.warning.irreversible") + " " + L("docker.volume.warning.engine_size"))
        << "the answer names no data folder: the engine's figure stays, said to be the engine's";

    const auto* unsizedAnonymous = scannedItemWithID(result, "docker.volume." + hexB);
    ASSERT_TRUE(unsizedAnonymous != nullptr);
    EXPECT_EQ(unsizedAnonymous->warning,
              L("docker.volume.warning.origins", "PostgreSQL") + " " + L("docker.volume.warning.irreversible"));

    const auto* pgdata = scannedItemWithID(result, "docker.volume.pgdata");
    ASSERT_TRUE(pgdata != nullptr);
    EXPECT_EQ(pgdata->risk, RiskTier::info);
    EXPECT_EQ(pgdata->evidence, EvidenceLevel::certain);

    const auto* runningImage = scannedItemWithID(result, "docker.image.sha256-" + std::string(64, '1'));
    ASSERT_TRUE(runningImage != nullptr);
    EXPECT_EQ(runningImage->risk, RiskTier::info);
    EXPECT_EQ(runningImage->reclaimableBytes, std::nullopt);
    const auto* big = scannedItemWithID(result, "docker.image.sha256-" + std::string(64, '2'));
    ASSERT_TRUE(big != nullptr);
    EXPECT_EQ(big->logicalBytes, 900);
    // The stopped container "a" holds it: its bytes go only together with that container.
    EXPECT_EQ(big->reclaimableBytes, 0);
    EXPECT_EQ(big->freedWith, (std::vector<FreedWithRow>{{{"docker.container.c-a"}, 500}}));

    const auto* diskImage = scannedItemWithID(result, "docker.disk-image");
    ASSERT_TRUE(diskImage != nullptr);
    EXPECT_EQ(diskImage->logicalBytes, 4096);
    EXPECT_EQ(diskImage->reclaimableBytes, std::nullopt);
    EXPECT_EQ(diskImage->path, home / ".docker/desktop/vms/0/data/Docker.raw");
    for (const auto& item : result.items) {
        EXPECT_NE(item.risk, RiskTier::on) << item.id;
    }
}

TEST_F(DockerCleanerScan, EveryVolumeOrphanedGivesTheOrphansRowAndNoEmptyVolumesRow) {
    test::FakeEngineServer engine(socket);
    answerPing(engine);
    json usage{{"Volumes", {volumeJSON(hexA, 1), volumeJSON(hexB, 2)}}};
    engine.respond("/v1.45/system/df", 200, usage.dump());

    auto result = cleaner().scan({});
    EXPECT_EQ(scannedIDs(result),
              (std::vector<std::string>{"docker.images.none", "docker.containers.none",
                                        "docker.volumes.orphaned-anonymous", "docker.build-cache.none",
                                        "docker.disk-image", "docker.note.inside-the-image", "docker.note.beyond-df"}));
    const auto* orphans = scannedItemWithID(result, "docker.volumes.orphaned-anonymous");
    ASSERT_TRUE(orphans != nullptr);
    EXPECT_EQ(orphans->title, L("docker.volume.orphans.title", std::int64_t{2}));
    EXPECT_EQ(orphans->logicalBytes, 3);
    // No images: the origins are complete but explain nothing.
    EXPECT_EQ(orphans->warning, L("docker.volume.orphans.warning") + " " + L("docker.volume.warning.irreversible") +
                                    " " + L("docker.volume.warning.engine_size"));
}

TEST_F(DockerCleanerScan, RemovableVolumesPromiseWhatTheirDataOccupies) {
    // The engine's figure of a sparse file is its apparent size; what goes
    // when the volume goes is what it occupies on disk.
    const auto sparseData = folder.folder("volumes/sparse/_data");
    {
        std::ofstream file(sparseData / "holes.bin", std::ios::binary);
        file.seekp(50'000'000 - 1);
        file.put('x');
    }
    const auto orphanData = folder.folder("volumes/orphan/_data");
    folder.write("volumes/orphan/_data/left.bin", std::string(10'000, 'o'));
    const auto allocated = [](const std::filesystem::path& path) {
        struct stat status {};
        ::lstat(path.c_str(), &status);
        return static_cast<std::int64_t>(status.st_blocks) * 512;
    };
    // What the data folder occupies: the file's blocks and the folder's own,
    // which go with the volume.
    const std::int64_t sparseAllocated = allocated(sparseData / "holes.bin") + allocated(sparseData);
    const std::int64_t orphanAllocated = allocated(orphanData / "left.bin");
    ASSERT_LT(sparseAllocated, 1'000'000) << "the file system here keeps holes";

    test::FakeEngineServer engine(socket);
    answerPing(engine);
    auto withFolder = [](json entry, const std::filesystem::path& data) {
        entry["Mountpoint"] = data.string();
        return entry;
    };
    json usage{
        {"Volumes",
         {withFolder(volumeJSON("sparse", 50'000'000), sparseData), withFolder(volumeJSON(hexA, 10'000), orphanData),
          withFolder(volumeJSON("gone", 4'000), folder / "volumes/gone/_data")}}};
    engine.respond("/v1.45/system/df", 200, usage.dump());

    auto result = cleaner().scan({});
    const auto* sparse = scannedItemWithID(result, "docker.volume.sparse");
    ASSERT_TRUE(sparse != nullptr);
    EXPECT_EQ(sparse->reclaimableBytes, sparseAllocated);
    EXPECT_EQ(sparse->logicalBytes, sparseAllocated);
    EXPECT_EQ(sparse->warning->find(L("docker.volume.warning.engine_size")), std::string::npos);

    const auto* orphans = scannedItemWithID(result, "docker.volumes.orphaned-anonymous");
    ASSERT_TRUE(orphans != nullptr);
    // Whole blocks for 10 000 bytes: never more than the engine's own count.
    ASSERT_GT(orphanAllocated, 10'000);
    EXPECT_EQ(orphans->reclaimableBytes, 10'000);
    const auto* calls = orphans->method.get<RemovalMethod::Calls>();
    ASSERT_TRUE(calls != nullptr);
    ASSERT_EQ(calls->targets.size(), 1u);
    EXPECT_EQ(calls->targets[0].estimatedBytes, 10'000);

    // A data folder that cannot be read keeps the engine's figure, marked as such.
    const auto* gone = scannedItemWithID(result, "docker.volume.gone");
    ASSERT_TRUE(gone != nullptr);
    EXPECT_EQ(gone->reclaimableBytes, 4'000);
    ASSERT_TRUE(gone->warning.has_value());
    EXPECT_TRUE(gone->warning->ends_with(L("docker.volume.warning.engine_size")));
    // The measuring left no rows of its own behind.
    for (const auto& item : result.items) {
        EXPECT_FALSE(item.id.starts_with("docker.volume-data.")) << item.id;
    }
}

TEST_F(DockerCleanerScan, BuildKitImagesCountTheirBytesOnlyWithTheBuildCache) {
    // The engine's answers do not say which shared build-cache record holds
    // which image's layers: an image BuildKit made frees its own bytes only
    // together with the build cache, a classic image keeps its figure.
    const std::string buildKit = "sha256:" + std::string(64, '4');
    const std::string classic = "sha256:" + std::string(64, '5');
    const std::string unreadable = "sha256:" + std::string(64, '6');
    for (bool sharedRecords : {true, false}) {
        SCOPED_TRACE(sharedRecords ? "shared records" : "no shared records");
        const auto engineSocket = folder / (sharedRecords ? "e1.sock" : "e2.sock");
        test::FakeEngineServer engine(engineSocket);
        answerPing(engine);
        json usage{{"Images",
                    {imageJSON(buildKit, {"bk:1"}, 3'000'000), imageJSON(classic, {"classic:1"}, 2'000'000),
                     imageJSON(unreadable, {"odd:1"}, 1'000'000)}},
                   {"BuildCache",
                    {{{"ID", "r1"}, {"Size", 3'000'000}, {"Shared", sharedRecords}, {"InUse", false}},
                     {{"ID", "r2"}, {"Size", 40}, {"Shared", false}, {"InUse", false}}}}};
        engine.respond("/v1.45/system/df", 200, usage.dump());
        engine.respond("/v1.45/images/" + buildKit + "/json", 200,
                       json{{"Comment", "buildkit.dockerfile.v0"}, {"RepoTags", {"bk:1"}}}.dump());
        engine.respond("/v1.45/images/" + classic + "/json", 200,
                       json{{"Comment", ""}, {"RepoTags", {"classic:1"}}}.dump());
        // The third image's configuration is not there (404): it may be BuildKit's.

        auto result = DockerCleaner(home, {{"DOCKER_HOST", "unix://" + engineSocket.string()}},
                                    DockerClientParts::socketClients(UnixStreamSockets::live()), systemRoot)
                          .scan({});
        const auto* bk = scannedItemWithID(result, "docker.image.sha256-" + std::string(64, '4'));
        const auto* cl = scannedItemWithID(result, "docker.image.sha256-" + std::string(64, '5'));
        const auto* odd = scannedItemWithID(result, "docker.image.sha256-" + std::string(64, '6'));
        ASSERT_TRUE(bk != nullptr && cl != nullptr && odd != nullptr);
        EXPECT_EQ(cl->reclaimableBytes, 2'000'000);
        EXPECT_TRUE(cl->freedWith.empty());
        if (sharedRecords) {
            EXPECT_EQ(bk->reclaimableBytes, 0);
            EXPECT_EQ(bk->freedWith, (std::vector<FreedWithRow>{{{"docker.build-cache"}, 3'000'000}}));
            EXPECT_EQ(odd->reclaimableBytes, 0);
            EXPECT_EQ(odd->freedWith, (std::vector<FreedWithRow>{{{"docker.build-cache"}, 1'000'000}}));
        } else {
            EXPECT_EQ(bk->reclaimableBytes, 3'000'000);
            EXPECT_TRUE(bk->freedWith.empty());
            EXPECT_EQ(odd->reclaimableBytes, 1'000'000);
        }
        const auto* cache = scannedItemWithID(result, "docker.build-cache");
        ASSERT_TRUE(cache != nullptr);
        EXPECT_EQ(cache->reclaimableBytes, sharedRecords ? 40 : 3'000'040);
    }
}

TEST_F(DockerCleanerScan, AFailedOrVersionlessPingLeadsToUnprefixedRequests) {
    const std::string id = "sha256:" + std::string(64, 'c');
    json usage{{"Images", {imageJSON(id, {"web:1"}, 10)}}};
    for (const bool pingFails : {true, false}) {
        SCOPED_TRACE(pingFails ? "ping fails" : "ping without a version");
        std::filesystem::remove(socket);
        test::FakeEngineServer engine(socket);
        if (pingFails) {
            engine.respond("/_ping", 500, "down");
        } else {
            answerPing(engine, "");
        }
        engine.respond("/system/df", 200, usage.dump());
        engine.respond("/images/" + id + "/json", 200, "{}");

        auto result = cleaner().scan({});
        EXPECT_EQ(engine.paths(),
                  (std::vector<std::string>{"/_ping", "/system/df", "/info", "/images/" + id + "/json"}));
        EXPECT_TRUE(result.failures.empty());
        EXPECT_NE(scannedItemWithID(result, "docker.image.sha256-" + std::string(64, 'c')), nullptr);
    }
}

TEST_F(DockerCleanerScan, AllImageConfigurationsFailingGiveExactlyOneFailure) {
    test::FakeEngineServer engine(socket);
    answerPing(engine);
    const std::string first = "sha256:" + std::string(64, 'd');
    const std::string second = "sha256:" + std::string(64, 'e');
    json usage{{"Images", {imageJSON(first, {"a:1"}, 10), imageJSON(second, {}, 20)}},
               {"Containers", {containerJSON("c1", "one", first, "exited")}},
               {"Volumes", {volumeJSON("named", 3)}}};
    engine.respond("/v1.45/system/df", 200, usage.dump());
    engine.respond("/v1.45/images/" + second + "/json", 200, "not json");

    std::vector<ScanProgress> reports;
    auto result = cleaner().scan({}, [&](const ScanProgress& report) { reports.push_back(report); });
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0],
              (ScanFailure{"docker.failure.image-configuration", L("docker.failure.image_configuration.title"),
                           L("docker.failure.image_configuration.detail")}));
    EXPECT_NE(scannedItemWithID(result, "docker.image.sha256-" + std::string(64, 'd')), nullptr);
    EXPECT_NE(scannedItemWithID(result, "docker.image.sha256-" + std::string(64, 'e')), nullptr);
    EXPECT_NE(scannedItemWithID(result, "docker.container.c1"), nullptr);
    EXPECT_NE(scannedItemWithID(result, "docker.volume.named"), nullptr);
    // One report per configuration, named by the first tag or else the id.
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports[1], (ScanProgress{"a:1", 0}));
    EXPECT_EQ(reports[2], (ScanProgress{second, 0}));
}

TEST_F(DockerCleanerScan, AnEngineThatIsDownGivesTheDiskImageTheNotesAndOneFailure) {
    writeDiskImage(2048);
    std::vector<ScanProgress> reports;
    auto result = cleaner().scan({}, [&](const ScanProgress& report) { reports.push_back(report); });
    EXPECT_EQ(scannedIDs(result),
              (std::vector<std::string>{"docker.disk-image", "docker.note.inside-the-image", "docker.note.beyond-df"}));
    EXPECT_EQ(failureIDs(result), (std::vector<std::string>{"docker.failure.disk-usage"}));
    EXPECT_EQ(result.failures[0].title, L("docker.failure.disk_usage.title"));
    EXPECT_EQ(result.failures[0].detail, DockerTransportError::connectionFailed(socket.string(), ENOENT).description());
    EXPECT_TRUE(reports.empty()) << "the engine-down path reports no progress";
    EXPECT_TRUE(result.counts.empty());
    EXPECT_EQ(result.items[0].logicalBytes, 2048);

    // An answer that is not the disk-usage document takes the same road.
    test::FakeEngineServer engine(socket);
    answerPing(engine);
    engine.respond("/v1.45/system/df", 200, R"({"Images":"nope"})");
    auto undecodable = cleaner().scan({}, [&](const ScanProgress& report) { reports.push_back(report); });
    EXPECT_EQ(failureIDs(undecodable), (std::vector<std::string>{"docker.failure.disk-usage"}));
    EXPECT_EQ(undecodable.items.size(), 3u);
}

TEST_F(DockerCleanerScan, AnUnusableEndpointIsItsOwnFailure) {
    auto module = cleaner("tcp://127.0.0.1:2375");
    auto result = module.scan({});
    EXPECT_EQ(scannedIDs(result),
              (std::vector<std::string>{"docker.disk-image", "docker.note.inside-the-image", "docker.note.beyond-df"}));
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0],
              (ScanFailure{"docker.failure.endpoint", L("docker.failure.endpoint.title"),
                           DockerEndpointError::unsupportedHost("tcp://127.0.0.1:2375").description()}));
    EXPECT_EQ(module.probe({}),
              Availability::unavailable(DockerEndpointError::unsupportedHost("tcp://127.0.0.1:2375").description()));
}

TEST_F(DockerCleanerScan, ProbeReasons) {
    {
        test::FakeEngineServer engine(socket);
        answerPing(engine);
        EXPECT_EQ(cleaner().probe({}), Availability::available());
        EXPECT_EQ(engine.paths(), (std::vector<std::string>{"/_ping"})) << "the probe only pings";
    }
    // Nothing listens: no disk image, no application.
    EXPECT_EQ(cleaner().probe({}), Availability::unavailable(L("docker.unavailable.not_installed")));
    // The application is there, the disk image is not.
    auto application = folder.folder("home/Applications/Docker.app");
    EXPECT_EQ(cleaner().probe({}), Availability::unavailable(L("docker.unavailable.stopped.unmeasured")));
    std::filesystem::remove_all(application);
    folder.folder("system/Applications/Docker.app");
    EXPECT_EQ(cleaner().probe({}), Availability::unavailable(L("docker.unavailable.stopped.unmeasured")));
    // A measurable disk image decides, whatever the application.
    auto image = writeDiskImage(100000);
    struct stat record {};
    ASSERT_EQ(::lstat(image.c_str(), &record), 0);
    EXPECT_EQ(cleaner().probe({}),
              Availability::unavailable(L("docker.unavailable.stopped", ByteCountText::file(record.st_blocks * 512))));

    // A refused ping is a stopped engine too.
    test::FakeEngineServer engine(socket);
    engine.respond("/_ping", 500, "starting");
    EXPECT_EQ(cleaner().probe({}).kind(), Availability::Kind::unavailable);
    EXPECT_EQ(cleaner().probe({}),
              Availability::unavailable(L("docker.unavailable.stopped", ByteCountText::file(record.st_blocks * 512))));
}

TEST_F(DockerCleanerScan, ASocketThatRefusesTheUserIsItsOwnReason) {
    auto transport = std::make_shared<test::FakeDockerTransport>();
    const auto denial = DockerTransportError::connectionFailed("/run/docker.sock", EACCES);
    transport->fail("/_ping", denial);
    DockerCleaner module(
        DockerCatalogue(home), DockerEndpointResolver(home, {}),
        [transport](const DockerEndpoint&) { return DockerAPI(transport); }, [] { return std::nullopt; });
    EXPECT_EQ(module.probe({}), Availability::unavailable(L("docker.unavailable.denied", denial.description())));
    EXPECT_NE(L("docker.unavailable.denied", denial.description()), L("docker.unavailable.not_installed"));

    // Any other connection failure is the stopped reading.
    transport->fail("/_ping", DockerTransportError::connectionFailed("/run/docker.sock", ECONNREFUSED));
    EXPECT_EQ(module.probe({}), Availability::unavailable(L("docker.unavailable.not_installed")));
}

TEST_F(DockerCleanerScan, ALiveSocketClosedToTheUserIsReportedAsDenied) {
    // A listening socket only its owner (root) may use, probed by a child
    // that has dropped to an ordinary user.
    for (auto path = folder.path(); path != path.root_path(); path = path.parent_path()) {
        struct stat record {};
        if (::stat(path.c_str(), &record) != 0) {
            GTEST_SKIP() << "cannot examine " << path;
        }
        if (path == folder.path()) {
            ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
        } else if ((record.st_mode & S_IXOTH) == 0) {
            GTEST_SKIP() << "the temporary folder's parents are closed to other users";
        }
    }
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket.c_str(), socket.string().size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::chmod(socket.c_str(), 0600), 0);
    const auto module = cleaner();
    const auto expected =
        L("docker.unavailable.denied", DockerTransportError::connectionFailed(socket.string(), EACCES).description());

    auto reason = test::runAsNobody([&] {
        auto availability = module.probe({});
        const auto* unavailable = std::get_if<Availability::Unavailable>(&availability.value());
        return unavailable != nullptr ? unavailable->reason : std::string();
    });
    ::close(listener);
    if (!reason) {
        GTEST_SKIP() << "cannot drop to uid 65534 here; the socket's permission is not exercised";
    }
    EXPECT_EQ(*reason, expected);
}

// Every engine call of a scan's rows names the engine it was read from: the
// socket file its endpoint led to and what the engine says of itself.
TEST_F(DockerCleanerScan, EngineIdentityEveryEngineCallNamesTheEngineScanned) {
    test::FakeEngineServer engine(socket);
    answerPing(engine);
    const std::string imageID = "sha256:" + std::string(64, '4');
    json usage{{"Images", {imageJSON(imageID, {}, 100)}},
               {"Containers", {containerJSON("c1", "one", imageID, "exited")}},
               {"Volumes", {volumeJSON("data", 5), volumeJSON(hexA, 7)}},
               {"BuildCache", {{{"ID", "x"}, {"Size", 30}, {"InUse", false}, {"Shared", false}}}}};
    engine.respond("/v1.45/system/df", 200, usage.dump());
    engine.respond("/v1.45/images/" + imageID + "/json", 200, "{}");
    engine.respond("/v1.45/info", 200,
                   R"({"MemTotal":1,"ID":"ENGINE-1","DockerRootDir":"/srv/engine","Name":"builder"})");
    struct stat status {};
    ASSERT_EQ(::stat(socket.c_str(), &status), 0);
    const DockerEngineIdentity expected{socket.string(),
                                        static_cast<std::uint64_t>(status.st_dev),
                                        static_cast<std::uint64_t>(status.st_ino),
                                        "ENGINE-1",
                                        "/srv/engine",
                                        "builder"};

    auto result = cleaner().scan({});

    std::size_t calls = 0;
    for (const auto& item : result.items) {
        std::vector<const DockerCall*> found;
        if (const auto* call = item.method.get<DockerCall>()) {
            found.push_back(call);
        } else if (const auto* targets = item.method.get<RemovalMethod::Calls>()) {
            for (const auto& target : targets->targets) {
                found.push_back(target.call.docker());
            }
        }
        for (const auto* call : found) {
            ASSERT_NE(call, nullptr) << item.id;
            EXPECT_EQ(call->engine, expected) << item.id;
            ++calls;
        }
    }
    // The image, the container, the volume, the orphan and the build cache.
    EXPECT_EQ(calls, 5u);

    // An engine that does not say who it is still stamps its rows, with
    // nothing a later engine could match.
    engine.respond("/v1.45/info", 500, R"({"message":"busy"})");
    result = cleaner().scan({});
    const auto* volumeRow = scannedItemWithID(result, "docker.volume.data");
    ASSERT_NE(volumeRow, nullptr);
    const auto* volumeCall = volumeRow->method.get<DockerCall>();
    ASSERT_NE(volumeCall, nullptr);
    const auto& unknown = volumeCall->engine;
    ASSERT_TRUE(unknown.has_value());
    EXPECT_EQ(unknown->engineID, "");
    EXPECT_EQ(unknown->inode, expected.inode);
}

TEST_F(DockerCleanerScan, BelongsToItEachVolumeRemovalNamesTheVolumeScanned) {
    test::FakeEngineServer engine(socket);
    answerPing(engine);
    const auto root = folder.folder("engine");
    const auto named = folder.folder("engine/volumes/data/_data");
    const auto orphan = folder.folder("engine/volumes/orphan/_data");
    const std::string outOfReach = "/nonexistent/engine/volumes/locked/_data";
    auto volume = [](const std::string& name, const std::string& createdAt, const std::string& mountpoint) {
        auto entry = volumeJSON(name, 5);
        entry["CreatedAt"] = createdAt;
        entry["Mountpoint"] = mountpoint;
        return entry;
    };
    json usage{
        {"Volumes",
         {volume("data", "2024-05-01T10:00:00Z", named.string()), volume(hexA, "2024-05-02T10:00:00Z", orphan.string()),
          volume("locked", "2024-05-03T10:00:00Z", outOfReach)}},
        {"BuildCache", {{{"ID", "x"}, {"Size", 30}, {"InUse", false}, {"Shared", false}}}}};
    engine.respond("/v1.45/system/df", 200, usage.dump());
    engine.respond("/v1.45/info", 200,
                   json{{"MemTotal", 1}, {"ID", "ENGINE-1"}, {"DockerRootDir", root}, {"Name", "builder"}}.dump());
    auto examined = [](const std::filesystem::path& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return std::pair<std::uint64_t, std::uint64_t>(status.st_dev, status.st_ino);
    };

    auto result = cleaner().scan({});

    auto callOf = [&](const std::string& id) -> std::optional<DockerCall> {
        const auto* item = scannedItemWithID(result, id);
        if (item == nullptr) {
            return std::nullopt;
        }
        if (const auto* call = item->method.get<DockerCall>()) {
            return *call;
        }
        const auto* targets = item->method.get<RemovalMethod::Calls>();
        if (targets == nullptr || targets->targets.size() != 1 || !targets->targets[0].call.docker()) {
            return std::nullopt;
        }
        return *targets->targets[0].call.docker();
    };
    struct Case {
        const char* row;
        std::string name, createdAt, mountpoint;
        bool examinable;
    };
    const std::vector<Case> cases{
        {"docker.volume.data", "data", "2024-05-01T10:00:00Z", named.string(), true},
        {"docker.volumes.orphaned-anonymous", hexA, "2024-05-02T10:00:00Z", orphan.string(), true},
        // A rootful engine's data folder this user cannot search: its record
        // alone says which volume it is.
        {"docker.volume.locked", "locked", "2024-05-03T10:00:00Z", outOfReach, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.row);
        const auto call = callOf(testCase.row);
        ASSERT_TRUE(call);
        ASSERT_TRUE(call->volume);
        EXPECT_EQ(call->volume->name, testCase.name);
        EXPECT_EQ(call->volume->createdAt, testCase.createdAt);
        EXPECT_EQ(call->volume->mountpoint, testCase.mountpoint);
        ASSERT_EQ(call->volume->dataFolder.has_value(), testCase.examinable);
        if (testCase.examinable) {
            const auto [device, inode] = examined(testCase.mountpoint);
            EXPECT_EQ(call->volume->dataFolder->device, device);
            EXPECT_EQ(call->volume->dataFolder->inode, inode);
            EXPECT_EQ(call->volume->dataFolder->kind, ScanIdentity::Kind::folder);
        }
        // And the engine, with its data folder as a file.
        ASSERT_TRUE(call->engine);
        ASSERT_TRUE(call->engine->rootFolderIdentity);
        EXPECT_EQ(call->engine->rootFolderIdentity->inode, examined(root).second);
    }
    // Only a volume's removal names a volume.
    const auto prune = callOf("docker.build-cache");
    ASSERT_TRUE(prune);
    EXPECT_FALSE(prune->volume);
}
