// The container cleaner against a private, real container engine: the rows,
// risks and sizes it offers are those the engine itself reports.
#include "Modules/Docker/DockerCleaner.h"
#include "Platform/UnixStreamSockets.h"
#include "RealEngine.h"
#include "Removal/RemovalPlanner.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

using namespace duruzivoza;
using nlohmann::json;

namespace {

const CleanupItem* itemWithID(const ScanResult& result, const std::string& id) {
    for (const auto& item : result.items) {
        if (item.id == id) {
            return &item;
        }
    }
    return nullptr;
}

const json* withKey(const json& list, const std::string& key, const std::string& value) {
    for (const auto& entry : list) {
        if (entry.contains(key) && entry[key] == value) {
            return &entry;
        }
    }
    return nullptr;
}

// The path of the row's call, or of the last of its calls.
std::string dockerPath(const CleanupItem& item) {
    if (const auto* call = item.method.get<DockerCall>()) {
        return call->path;
    }
    if (const auto* calls = item.method.get<RemovalMethod::Calls>(); calls != nullptr && !calls->targets.empty()) {
        const auto* call = calls->targets.back().call.docker();
        return call != nullptr ? call->path : std::string();
    }
    return {};
}

// What a file occupies on disk.
std::int64_t allocatedBytes(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(status.st_blocks) * 512;
}

bool contains(const std::optional<std::string>& text, const std::string& part) {
    return text && text->find(part) != std::string::npos;
}

} // namespace

TEST(DockerCleanerRealEngine, RowsRisksAndSizesMatchTheEngine) {
    if (auto reason = test::RealEngine::whyUnavailable()) {
        GTEST_SKIP() << "no private container engine: " << *reason;
    }
    test::RealEngine engine;
    test::TemporaryFolder folder;

    const auto unusedImage = engine.createImage("deruzev-unused", "1", {{"marker", "unused"}});
    const auto heldImage = engine.createImage("deruzev-held", "1", {{"marker", "held"}});
    const auto volumeImage = engine.createImage("deruzev-volume-user", "1", {{"marker", "volume user"}});
    const auto stopped = engine.createContainer("deruzev-held:1", "deruzev-stopped", {}, true);
    engine.createVolume("deruzev-data");
    engine.writeIntoVolume("deruzev-data", "db.bin", std::string(4000, 'd'));
    const auto user = engine.createContainer("deruzev-volume-user:1", "deruzev-user", {"deruzev-data:/srv/data"});
    const auto orphan = engine.createVolume();
    engine.writeIntoVolume(orphan, "left.bin", std::string(3000, 'o'));
    engine.createBuildCache("some build input");

    DockerCleaner cleaner(folder.folder("home"), {{"DOCKER_HOST", engine.dockerHost()}},
                          DockerClientParts::socketClients(UnixStreamSockets::live()), folder.folder("system"));
    EXPECT_EQ(cleaner.probe({}), Availability::available());
    auto result = cleaner.scan({});
    const auto usage = engine.diskUsage();
    EXPECT_TRUE(result.failures.empty());
    EXPECT_TRUE(result.counts.empty());

    // Every image is a row with the engine's sizes; the build left an untagged one.
    ASSERT_EQ(usage["Images"].size(), 4u);
    for (const auto& image : usage["Images"]) {
        const auto id = image["Id"].get<std::string>();
        SCOPED_TRACE(id);
        const auto* row = itemWithID(result, "docker.image." + PathIdentity::slug(id));
        ASSERT_TRUE(row != nullptr);
        const auto size = image["Size"].get<std::int64_t>();
        EXPECT_EQ(row->logicalBytes, size);
        const bool untagged = image["RepoTags"].empty() || image["RepoTags"][0] == "<none>:<none>";
        const auto unique = size - std::max<std::int64_t>(image.value("SharedSize", 0), 0);
        if (untagged) {
            // BuildKit made it, and the build cache holds its layers too:
            // alone it frees nothing, with the build cache all of it.
            EXPECT_EQ(row->reclaimableBytes, 0);
            EXPECT_EQ(row->freedWith, (std::vector<FreedWithRow>{{{"docker.build-cache"}, unique}}));
        } else if (image.value("Containers", 0) > 0) {
            // A stopped container holds it: it goes only together with the container.
            EXPECT_EQ(row->reclaimableBytes, 0);
            ASSERT_EQ(row->freedWith.size(), 1u);
            EXPECT_EQ(row->freedWith[0].bytes, unique);
            ASSERT_EQ(row->freedWith[0].itemIDs.size(), 1u);
            EXPECT_TRUE(row->freedWith[0].itemIDs[0].starts_with("docker.container."));
        } else {
            EXPECT_EQ(row->reclaimableBytes, unique);
            EXPECT_TRUE(row->freedWith.empty());
        }
        EXPECT_EQ(dockerPath(*row), "/images/" + id);
        // No registry and no compose labels: a tagged image is locked, an untagged leftover is off.
        EXPECT_EQ(row->risk, untagged ? RiskTier::off : RiskTier::locked);
        EXPECT_EQ(row->evidence, EvidenceLevel::weak);
    }
    const auto* unused = itemWithID(result, "docker.image." + PathIdentity::slug(unusedImage));
    ASSERT_TRUE(unused != nullptr);
    EXPECT_EQ(unused->title, "deruzev-unused:1");
    EXPECT_TRUE(contains(unused->warning, L("docker.image.warning.unused")));
    const auto* held = itemWithID(result, "docker.image." + PathIdentity::slug(heldImage));
    ASSERT_TRUE(held != nullptr);
    EXPECT_TRUE(contains(held->warning, L("docker.image.warning.stopped_container", "deruzev-stopped")));
    const auto* volumeUser = itemWithID(result, "docker.image." + PathIdentity::slug(volumeImage));
    ASSERT_TRUE(volumeUser != nullptr);
    EXPECT_TRUE(contains(volumeUser->warning, L("docker.image.warning.stopped_container", "deruzev-user")));

    // The stopped container can go, and says which image it holds.
    const auto* container = itemWithID(result, "docker.container." + PathIdentity::slug(stopped));
    ASSERT_TRUE(container != nullptr);
    const auto* stoppedUsage = withKey(usage["Containers"], "Id", stopped);
    ASSERT_TRUE(stoppedUsage != nullptr);
    EXPECT_EQ((*stoppedUsage)["State"], "exited");
    EXPECT_EQ(container->risk, RiskTier::off);
    EXPECT_EQ(dockerPath(*container), "/containers/" + stopped);
    EXPECT_EQ(container->logicalBytes, std::max<std::int64_t>(stoppedUsage->value("SizeRw", 0), 0));
    // The engine's status text ("Exited (0) 3 seconds ago") moves with the clock between our two reads,
    // so the warning is checked around it: the localized frame, the exit code, and the held image.
    const auto frame = L("docker.container.warning.stopped", std::string("\x01"));
    const auto marker = frame.find('\x01');
    ASSERT_NE(marker, std::string::npos);
    const auto tail = " " + L("docker.container.warning.holds_image", "deruzev-held:1");
    ASSERT_TRUE(container->warning.has_value());
    const auto& warning = *container->warning;
    EXPECT_TRUE(warning.starts_with(frame.substr(0, marker) + "Exited (0)")) << warning;
    EXPECT_TRUE(warning.ends_with(frame.substr(marker + 1) + tail)) << warning;
    EXPECT_NE(itemWithID(result, "docker.container." + PathIdentity::slug(user)), nullptr);

    // The named volume in use is shown, not offered.
    const auto* data = itemWithID(result, "docker.volume.deruzev-data");
    ASSERT_TRUE(data != nullptr);
    const auto* dataUsage = withKey(usage["Volumes"], "Name", "deruzev-data");
    ASSERT_TRUE(dataUsage != nullptr);
    const auto dataSize = (*dataUsage)["UsageData"]["Size"].get<std::int64_t>();
    EXPECT_GE(dataSize, 4000);
    EXPECT_EQ(data->logicalBytes, dataSize);
    EXPECT_EQ(data->reclaimableBytes, std::nullopt);
    EXPECT_EQ(data->risk, RiskTier::info);
    EXPECT_EQ(data->method.notRemovableReason(), L("docker.volume.reason.attached"));
    EXPECT_TRUE(contains(data->warning, L("docker.volume.warning.attached", "deruzev-user", "/srv/data")));

    // The orphaned anonymous volume goes into the one orphans row.
    const auto* orphans = itemWithID(result, "docker.volumes.orphaned-anonymous");
    ASSERT_TRUE(orphans != nullptr);
    const auto* orphanUsage = withKey(usage["Volumes"], "Name", orphan);
    ASSERT_TRUE(orphanUsage != nullptr);
    const auto orphanSize = (*orphanUsage)["UsageData"]["Size"].get<std::int64_t>();
    EXPECT_GE(orphanSize, 3000);
    // Measured on disk, where its data folder can be read.
    const auto orphanOnDisk =
        allocatedBytes(std::filesystem::path((*orphanUsage)["Mountpoint"].get<std::string>()) / "left.bin");
    EXPECT_GE(orphanOnDisk, orphanSize);
    // A small file occupies a whole block; the row never promises more than the engine counts.
    EXPECT_EQ(orphans->logicalBytes, std::min(orphanOnDisk, orphanSize));
    EXPECT_EQ(orphans->reclaimableBytes, std::min(orphanOnDisk, orphanSize));
    EXPECT_EQ(orphans->risk, RiskTier::locked);
    const auto* calls = orphans->method.get<RemovalMethod::Calls>();
    ASSERT_TRUE(calls != nullptr);
    ASSERT_EQ(calls->targets.size(), 1u);
    ASSERT_TRUE(calls->targets[0].call.docker() != nullptr);
    EXPECT_EQ(calls->targets[0].call.docker()->path, "/volumes/" + orphan);
    EXPECT_EQ(itemWithID(result, "docker.volume." + orphan), nullptr);
    EXPECT_EQ(itemWithID(result, "docker.volumes.none"), nullptr);

    // The build cache as the engine counts it.
    const auto* cache = itemWithID(result, "docker.build-cache");
    ASSERT_TRUE(cache != nullptr);
    ASSERT_TRUE(usage["BuildCache"].is_array() && !usage["BuildCache"].empty());
    std::int64_t total = 0;
    std::int64_t reclaimable = 0;
    for (const auto& record : usage["BuildCache"]) {
        const auto size = std::max<std::int64_t>(record.value("Size", 0), 0);
        total += size;
        if (!record.value("Shared", false) && !record.value("InUse", false)) {
            reclaimable += size;
        }
    }
    EXPECT_EQ(cache->logicalBytes, total);
    EXPECT_EQ(cache->reclaimableBytes, reclaimable);
    EXPECT_EQ(dockerPath(*cache), "/build/prune");

    // No Docker Desktop here: the disk image is not measured; the notes close the list.
    ASSERT_GE(result.items.size(), 3u);
    EXPECT_EQ(result.items[result.items.size() - 3].id, "docker.disk-image");
    EXPECT_EQ(result.items[result.items.size() - 3].title, L("docker.disk_image.unmeasured.title"));
    EXPECT_EQ(result.items[result.items.size() - 2].id, "docker.note.inside-the-image");
    EXPECT_EQ(result.items.back().id, "docker.note.beyond-df");
    for (const auto& item : result.items) {
        EXPECT_NE(item.risk, RiskTier::on) << item.id;
    }

    // Once the engine is gone, only the disk image and the notes remain.
    engine.stop();
    EXPECT_EQ(cleaner.probe({}), Availability::unavailable(L("docker.unavailable.not_installed")));
    auto down = cleaner.scan({});
    ASSERT_EQ(down.items.size(), 3u);
    ASSERT_EQ(down.failures.size(), 1u);
    EXPECT_EQ(down.failures[0].id, "docker.failure.disk-usage");
}

// What the plan promises is what the engine frees: a stopped container's log
// counts with it, and a layer two images alone share counts once when both go.
TEST(DockerCleanerRealEngine, PromisesOfLogsAndSharedLayersMatchWhatTheEngineFrees) {
    if (auto reason = test::RealEngine::whyUnavailable()) {
        GTEST_SKIP() << "no private container engine: " << *reason;
    }
    test::RealEngine engine;
    test::TemporaryFolder folder;

    // A container that wrote a log of about a megabyte, then stopped.
    engine.createImage("deruzev-talker", "1", {{"marker", "talker"}});
    json body{{"Image", "deruzev-talker:1"},
              {"Cmd",
               {"/bin/sh", "-c",
                "i=0; while [ $i -lt 16384 ]; do echo line-$i-of-the-log-written-here; "
                "i=$((i+1)); done"}},
              {"HostConfig", {{"NetworkMode", "none"}}}};
    const auto talker =
        engine.requestJSON("POST", "/containers/create?name=deruzev-talker", body.dump()).at("Id").get<std::string>();
    engine.requestJSON("POST", "/containers/" + talker + "/start");
    ASSERT_EQ(engine.requestJSON("POST", "/containers/" + talker + "/wait").value("StatusCode", -1), 0);
    const auto log = engine.dataRoot() / "containers" / talker / (talker + "-json.log");
    const auto logBytes = allocatedBytes(log);
    ASSERT_GE(logBytes, 512 * 1024) << log;

    // Two images of the very same layer (one archive imported twice).
    const auto first = engine.createImage("deruzev-twin-a", "1", {{"marker", "twin"}});
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const auto second = engine.createImage("deruzev-twin-b", "1", {{"marker", "twin"}});
    ASSERT_NE(first, second);

    DockerCleaner cleaner(folder.folder("home"), {{"DOCKER_HOST", engine.dockerHost()}},
                          DockerClientParts::socketClients(UnixStreamSockets::live()), folder.folder("system"));
    auto result = cleaner.scan({});
    ASSERT_TRUE(result.failures.empty());
    const auto usage = engine.diskUsage();

    const auto* container = itemWithID(result, "docker.container." + PathIdentity::slug(talker));
    ASSERT_TRUE(container != nullptr);
    const auto* talkerUsage = withKey(usage["Containers"], "Id", talker);
    ASSERT_TRUE(talkerUsage != nullptr);
    const auto writable = std::max<std::int64_t>(talkerUsage->value("SizeRw", 0), 0);
    EXPECT_EQ(container->reclaimableBytes, writable + logBytes);
    EXPECT_FALSE(contains(container->warning, L("docker.container.warning.logs_not_counted")));

    const auto firstRow = "docker.image." + PathIdentity::slug(first);
    const auto secondRow = "docker.image." + PathIdentity::slug(second);
    const auto* a = itemWithID(result, firstRow);
    const auto* b = itemWithID(result, secondRow);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    // Alone, neither frees the layer.
    EXPECT_EQ(a->reclaimableBytes.value_or(-1) + b->reclaimableBytes.value_or(-1), 0);

    // Removing the container and both images frees, by the engine's own count, what the plan promised.
    auto plan = RemovalPlanner::plan(result.items, {container->id, firstRow, secondRow}, folder / "home", std::nullopt,
                                     std::chrono::system_clock::now());
    ASSERT_EQ(plan.executable().size(), 3u);
    const auto promised = plan.estimatedBytes();
    EXPECT_FALSE(promised.isLowerBound);
    const auto layersBefore = usage.value("LayersSize", std::int64_t{0});
    ASSERT_TRUE(engine.request("DELETE", "/containers/" + talker).isSuccessful());
    EXPECT_FALSE(std::filesystem::exists(log));
    for (const auto& image : {first, second}) {
        ASSERT_TRUE(engine.request("DELETE", "/images/" + image).isSuccessful()) << image;
    }
    const auto layersAfter = engine.diskUsage().value("LayersSize", std::int64_t{0});
    const auto layersFreed = layersBefore - layersAfter;
    EXPECT_GT(layersFreed, 0);
    EXPECT_EQ(promised.bytes, layersFreed + writable + logBytes);
}

// A container's logs: its json-file log with rotations and the local
// driver's files, never its other files; nothing outside a readable folder
// of a plain id.
TEST(DockerContainerLogs, OnlyTheLogsOfAReadableFolderAndAPlainIdCount) {
    test::TemporaryFolder root;
    EXPECT_EQ(DockerCleaner::containerLogBytes(root.path(), "abc123"), std::nullopt);
    root.write("containers/abc123/abc123-json.log", std::string(10000, 'x'));
    root.write("containers/abc123/abc123-json.log.1", std::string(5000, 'y'));
    root.write("containers/abc123/config.v2.json", std::string(5000, 'c'));
    root.write("containers/abc123/local-logs/container.log", std::string(3000, 'z'));
    const auto expected = allocatedBytes(root / "containers/abc123/abc123-json.log") +
                          allocatedBytes(root / "containers/abc123/abc123-json.log.1") +
                          allocatedBytes(root / "containers/abc123/local-logs/container.log");
    EXPECT_EQ(DockerCleaner::containerLogBytes(root.path(), "abc123"), expected);
    for (const char* id : {"", "../abc123", "abc123/..", "abc 123"}) {
        EXPECT_EQ(DockerCleaner::containerLogBytes(root.path(), id), std::nullopt) << id;
    }
    EXPECT_EQ(DockerCleaner::containerLogBytes("relative/root", "abc123"), std::nullopt);
}
