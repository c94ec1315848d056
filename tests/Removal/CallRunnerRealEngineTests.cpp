// The call runner against a private real container engine, alone and inside
// removal runs of plans made from the container module's own rows.
#include "Live/Live.h"
#include "Measurement/VolumeProbe.h"
#include "Modules/Docker/DockerCleaner.h"
#include "Modules/Docker/DockerErrorPrinting.h"
#include "Modules/Docker/RealEngine.h"
#include "Removal/RemovalCallRunner.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalPlanner.h"
#include "Removal/RemovalRunner.h"
#include "Removal/Trash.h"
#include "Removal/TrashRoute.h"
#include "Services/ContainerEngine/DockerTransportError.h"
#include "Support/Localization.h"
#include "Support/LogSink.h"
#include "Support/PathIdentity.h"
#include "TestSupport/FileRemovalParts.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

using namespace duruzivoza;

namespace {

std::optional<DockerTransportError> refusalOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DockerTransportError& error) {
        return error;
    }
    return std::nullopt;
}

RemovalCallRunner runnerFor(const test::RealEngine& engine, const std::filesystem::path& home) {
    auto host = engine.dockerHost();
    return RemovalCallRunner(Live::commandRunner(),
                             RemovalCallRunner::resolvingDocker(
                                 [home, host] {
                                     return DockerEndpointResolver(home, {{"DOCKER_HOST", host}});
                                 },
                                 &Live::heldSocketTransport));
}

TEST(RemovalCallRunnerRealEngine, AttachmentAndDeletionsAsTheEngineSeesThem) {
    if (auto reason = test::RealEngine::whyUnavailable()) {
        GTEST_SKIP() << "no private container engine: " << *reason;
    }
    test::TemporaryFolder folder;
    test::RealEngine engine;
    auto calls = runnerFor(engine, folder.folder("home"));
    auto image = engine.createImage("callrunner", "1");
    engine.createVolume("callrunner-data");
    engine.createVolume("callrunner-loose");
    auto container = engine.createContainer("callrunner:1", "callrunner-stopped", {"callrunner-data:/data"}, true);

    // A stopped container still holds its volume; an unmounted volume is free.
    EXPECT_FALSE(calls.isUnattached("callrunner-data"));
    EXPECT_TRUE(calls.isUnattached("callrunner-loose"));

    // The engine refuses what is in use and what is not there, with its own words.
    auto inUse = refusalOf([&] { calls.perform(DockerCall{DockerCall::Verb::delete_, "/images/" + image, "image"}); });
    ASSERT_TRUE(inUse);
    EXPECT_EQ(inUse->kind(), DockerTransportError::Kind::refused);
    EXPECT_EQ(inUse->status(), 409);
    EXPECT_NE(inUse->message(), "409");
    auto missing = refusalOf([&] {
        calls.perform(DockerCall{DockerCall::Verb::delete_, "/volumes/callrunner-none", "none"});
    });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status(), 404);
    EXPECT_NE(missing->message().find("callrunner-none"), std::string::npos) << missing->message();

    // Container first, then what it held.
    calls.perform(DockerCall{DockerCall::Verb::delete_, "/containers/" + container, "container"});
    EXPECT_TRUE(calls.isUnattached("callrunner-data"));
    calls.perform(DockerCall{DockerCall::Verb::delete_, "/volumes/callrunner-data", "volume"});
    calls.perform(DockerCall{DockerCall::Verb::delete_, "/images/" + image, "image"});
    calls.perform(DockerCall{DockerCall::Verb::post, "/build/prune", "build cache"});

    auto usage = engine.diskUsage();
    EXPECT_TRUE(usage["Containers"].empty());
    for (const auto& entry : usage["Images"]) {
        EXPECT_NE(entry["Id"], image);
    }
    for (const auto& entry : usage["Volumes"]) {
        EXPECT_NE(entry["Name"], "callrunner-data");
    }
}

TEST(RemovalCallRunnerRealEngine, StoppedEngineIsAConnectionFailureAndCountsAsAttached) {
    if (auto reason = test::RealEngine::whyUnavailable()) {
        GTEST_SKIP() << "no private container engine: " << *reason;
    }
    test::TemporaryFolder folder;
    test::RealEngine engine;
    auto calls = runnerFor(engine, folder.folder("home"));
    engine.createVolume("callrunner-data");
    ASSERT_TRUE(calls.isUnattached("callrunner-data"));
    engine.stop();
    test::LogCapture log;

    auto error = refusalOf([&] {
        calls.perform(DockerCall{DockerCall::Verb::delete_, "/volumes/callrunner-data", "volume"});
    });
    bool unattached = calls.isUnattached("callrunner-data");
    auto entries = log.entries("removal");

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), DockerTransportError::Kind::connectionFailed);
    EXPECT_EQ(error->errnoValue(), ENOENT);
    EXPECT_FALSE(unattached);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, LogLevel::error);
    EXPECT_EQ(entries[0].message, "volume attachment check failed for <private>: <private>");
}

// ---------------------------------------------------------------- removal runs

// A scan of the engine by the container module, a plan of chosen rows, and a
// run of it through the live call runner into a removal log of its own.
class RemovalRunRealEngine : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto reason = test::RealEngine::whyUnavailable()) {
            GTEST_SKIP() << "no private container engine: " << *reason;
        }
        engine.emplace();
    }

    ScanResult scan() const {
        return DockerCleaner(home, {{"DOCKER_HOST", engine->dockerHost()}}, Live::dockerClientParts().makeAPI,
                             folder.folder("system"))
            .scan({});
    }

    RemovalRunResult run(const ScanResult& scanned, const std::unordered_set<std::string>& chosen) const {
        auto plan = RemovalPlanner::plan(scanned.items, chosen, home, std::nullopt, std::chrono::system_clock::now());
        EXPECT_EQ(plan.executable().size(), chosen.size());
        RemovalRunner runner(
            log, [] { return std::chrono::system_clock::now(); }, VolumeProbe::over(VolumeSource::live()),
            std::make_shared<RemovalCallRunner>(runnerFor(*engine, home)),
            TrashRoute::throughTrash(std::make_shared<const Trash>(
                folder / "share", ::getuid(),
                [](const std::filesystem::path&) { return std::optional<std::filesystem::path>(); },
                FileSystemCalls::shared(), systemClock())),
            Live::removalRunnerParts());
        return runner.run(plan);
    }

    std::vector<RemovalRecord> logged() const { return log->records(std::chrono::system_clock::now()); }

    RemovalPlan planOf(const ScanResult& scanned, const std::unordered_set<std::string>& chosen) const {
        return RemovalPlanner::plan(scanned.items, chosen, home, std::nullopt, std::chrono::system_clock::now());
    }

    RemovalRunResult runPlan(const RemovalPlan& plan) const {
        RemovalRunner runner(
            log, [] { return std::chrono::system_clock::now(); }, VolumeProbe::over(VolumeSource::live()),
            std::make_shared<RemovalCallRunner>(runnerFor(*engine, home)),
            TrashRoute::throughTrash(std::make_shared<const Trash>(
                folder / "share", ::getuid(),
                [](const std::filesystem::path&) { return std::optional<std::filesystem::path>(); },
                FileSystemCalls::shared(), systemClock())),
            test::fileRemovalRunnerParts());
        return runner.run(plan);
    }

    // What the engine keeps on disk by its own disk-usage answer, each byte
    // once: the image layers, the build-cache records not shared with them,
    // the volumes and the containers' writable layers.
    std::int64_t engineHolds() const {
        auto usage = engine->diskUsage();
        std::int64_t total = usage.value("LayersSize", std::int64_t{0});
        for (const auto& record : usage["BuildCache"]) {
            if (!record.value("Shared", false)) {
                total += std::max<std::int64_t>(record.value("Size", std::int64_t{0}), 0);
            }
        }
        for (const auto& volume : usage["Volumes"]) {
            total += std::max<std::int64_t>(volume["UsageData"].value("Size", std::int64_t{0}), 0);
        }
        for (const auto& container : usage["Containers"]) {
            total += std::max<std::int64_t>(container.value("SizeRw", std::int64_t{0}), 0);
        }
        return total;
    }

    // Incompressible bytes, so that layer sizes are what they hold.
    static std::string noise(std::size_t bytes, unsigned seed) {
        std::string text(bytes, '\0');
        std::uint32_t state = seed * 2654435761u + 1;
        for (auto& c : text) {
            state = state * 1664525u + 1013904223u;
            c = static_cast<char>(state >> 24);
        }
        return text;
    }

    // Every item of the run took one step, and each ended so.
    static void expectEveryStep(const RemovalRunResult& result, std::size_t items, const RemovalOutcome& outcome) {
        ASSERT_EQ(result.items.size(), items);
        for (const auto& item : result.items) {
            ASSERT_EQ(item.attempts.size(), 1u) << item.itemID;
            EXPECT_EQ(item.attempts[0].outcome, outcome) << item.itemID;
        }
    }

    static const CleanupItem& row(const ScanResult& scanned, const std::string& id) {
        for (const auto& item : scanned.items) {
            if (item.id == id) {
                return item;
            }
        }
        throw std::runtime_error("no row " + id);
    }

    test::TemporaryFolder folder;
    std::filesystem::path home = folder.folder("home");
    std::shared_ptr<RemovalLog> log =
        std::make_shared<RemovalLog>(folder / "removals", DayFormatter::shared(), systemClock());
    std::optional<test::RealEngine> engine;
};

TEST_F(RemovalRunRealEngine, StoppedContainerGoesBeforeTheImageItHolds) {
    auto image = engine->createImage("runheld", "1");
    auto container = engine->createContainer("runheld:1", "run-stopped", {}, true);
    auto scanned = scan();
    const auto& imageRow = row(scanned, "docker.image." + PathIdentity::slug(image));
    const auto& containerRow = row(scanned, "docker.container." + PathIdentity::slug(container));
    // The scan lists images before containers, so plan order alone would fail.
    ASSERT_LT(&imageRow, &containerRow);

    auto result = run(scanned, {imageRow.id, containerRow.id});

    EXPECT_EQ(result.removedCount(), 2);
    EXPECT_EQ(result.failedCount(), 0);
    EXPECT_EQ(result.skippedCount(), 0);
    EXPECT_TRUE(result.removedAnythingThroughACall());
    auto usage = engine->diskUsage();
    EXPECT_TRUE(usage["Containers"].empty());
    for (const auto& entry : usage["Images"]) {
        EXPECT_NE(entry["Id"], image);
    }
    // One record per removal, the container's first.
    auto records = logged();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].path, containerRow.title);
    EXPECT_EQ(records[1].path, imageRow.title);
    for (const auto& record : records) {
        EXPECT_EQ(record.method, RemovalRecord::callMethod);
    }
    // Alone the image could free nothing; with its container, all its own bytes.
    EXPECT_EQ(imageRow.reclaimableBytes, 0);
    ASSERT_EQ(imageRow.freedWith.size(), 1u);
    EXPECT_EQ(records[1].allocatedBytes, imageRow.freedWith[0].bytes);
}

TEST_F(RemovalRunRealEngine, VolumeMountedAfterTheScanIsSkippedByItsPrecondition) {
    engine->createImage("runvolume", "1");
    engine->createVolume("run-data");
    engine->writeIntoVolume("run-data", "db.bin", std::string(2000, 'd'));
    auto scanned = scan();
    const auto& volumeRow = row(scanned, "docker.volume.run-data");
    ASSERT_EQ(volumeRow.preconditions.size(), 1u);
    ASSERT_TRUE(volumeRow.preconditions[0].isSatisfied);
    // Between the review and the run, a container takes the volume.
    engine->createContainer("runvolume:1", "run-late-user", {"run-data:/data"}, true);

    auto result = run(scanned, {volumeRow.id});

    ASSERT_EQ(result.items.size(), 1u);
    ASSERT_EQ(result.items[0].attempts.size(), 1u);
    const auto& outcome = result.items[0].attempts[0].outcome;
    EXPECT_EQ(outcome.kind(), RemovalOutcome::Kind::skipped);
    EXPECT_EQ(outcome.reason(), L("result.skipped.precondition", volumeRow.preconditions[0].statement));
    EXPECT_EQ(engine->request("GET", "/volumes/run-data").status, 200) << "the volume is still there";
    EXPECT_TRUE(logged().empty());
}

TEST_F(RemovalRunRealEngine, AnImageWithTwoNamesIsRemovedWithOneRecord) {
    auto image = engine->createImage("runmulti", "1");
    engine->requestJSON("POST", "/images/" + image + "/tag?repo=runmulti&tag=2");
    engine->requestJSON("POST", "/images/" + image + "/tag?repo=team%2Frunmulti&tag=3");
    auto scanned = scan();
    const auto& imageRow = row(scanned, "docker.image." + PathIdentity::slug(image));
    const auto* calls = imageRow.method.get<RemovalMethod::Calls>();
    ASSERT_TRUE(calls != nullptr);
    ASSERT_EQ(calls->targets.size(), 3u);

    auto result = run(scanned, {imageRow.id});

    EXPECT_EQ(result.failedCount(), 0);
    EXPECT_EQ(result.skippedCount(), 0);
    EXPECT_EQ(result.removedCount(), 3);
    EXPECT_EQ(engine->request("GET", "/images/" + image + "/json").status, 404) << "the image is gone";
    for (const auto* name : {"runmulti:1", "runmulti:2", "team/runmulti:3"}) {
        EXPECT_EQ(engine->request("GET", "/images/" + std::string(name) + "/json").status, 404) << name;
    }
    auto records = logged();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].path, imageRow.title);
    EXPECT_EQ(records[0].allocatedBytes, imageRow.reclaimableBytes.value_or(-1));
}

TEST_F(RemovalRunRealEngine, AnUntaggedImageHeldByAStoppedContainerWaitsForIt) {
    auto image = engine->createImage("runholder", "1", {{"marker", "old"}});
    auto container = engine->createContainer(image, "run-holder", {}, true);
    // The name moves to a new image; the old one is left untagged, held by the container.
    engine->createImage("runholder", "1", {{"marker", "new"}});
    auto scanned = scan();
    const auto& imageRow = row(scanned, "docker.image." + PathIdentity::slug(image));
    const auto& containerRow = row(scanned, "docker.container." + PathIdentity::slug(container));
    EXPECT_EQ(imageRow.title, L("docker.image.untagged.title", image.substr(7, 12)));

    // Alone: skipped with its reason, not failed.
    auto alone = run(scanned, {imageRow.id});
    ASSERT_EQ(alone.items.size(), 1u);
    ASSERT_EQ(alone.items[0].attempts.size(), 1u);
    EXPECT_EQ(
        alone.items[0].attempts[0].outcome,
        RemovalOutcome::skipped(L("result.skipped.precondition", L("docker.image.precondition.unused", "run-holder"))));
    EXPECT_EQ(engine->request("GET", "/images/" + image + "/json").status, 200);
    EXPECT_TRUE(logged().empty());

    // With its container: the container goes first, then the image.
    auto both = run(scanned, {imageRow.id, containerRow.id});
    EXPECT_EQ(both.removedCount(), 2);
    EXPECT_EQ(both.failedCount(), 0);
    EXPECT_EQ(both.skippedCount(), 0);
    EXPECT_EQ(engine->request("GET", "/images/" + image + "/json").status, 404);
    EXPECT_EQ(logged().size(), 2u);
}

TEST_F(RemovalRunRealEngine, RemovalSafetyAParentOfChildImagesIsReportedUntaggedWithNothingFreed) {
    auto parent = engine->createImage("runparent", "1", {{"blob", noise(200'000, 12)}});
    engine->requestJSON("POST", "/images/" + parent + "/tag?repo=runparent&tag=2");
    // A child image built on it, made locally: a container of the parent
    // committed as a new image; the container then goes.
    auto maker = engine->createContainer("runparent:1", "run-child-maker", {}, true);
    engine->requestJSON("POST", "/commit?container=" + maker + "&repo=runchild&tag=1");
    ASSERT_EQ(engine->request("DELETE", "/containers/" + maker).status, 204);
    auto scanned = scan();
    const auto& parentRow = row(scanned, "docker.image." + PathIdentity::slug(parent));
    const auto* calls = parentRow.method.get<RemovalMethod::Calls>();
    ASSERT_TRUE(calls != nullptr);
    ASSERT_EQ(calls->targets.size(), 2u);

    auto result = run(scanned, {parentRow.id});

    ASSERT_EQ(result.items.size(), 1u);
    ASSERT_EQ(result.items[0].attempts.size(), 2u);
    EXPECT_EQ(result.failedCount(), 0);
    // The engine took both names, and kept the image for its child.
    const auto* last = result.items[0].attempts[1].outcome.get<RemovalOutcome::Removed>();
    ASSERT_NE(last, nullptr) << result.items[0].attempts[1].outcome.reason();
    const auto* first = result.items[0].attempts[0].outcome.get<RemovalOutcome::Removed>();
    ASSERT_NE(first, nullptr) << result.items[0].attempts[0].outcome.reason();
    EXPECT_EQ(first->left, std::nullopt) << "the first name's step leaves the image to the last by design";
    const auto* lastCall = calls->targets[1].call.docker();
    ASSERT_NE(lastCall, nullptr);
    EXPECT_EQ(last->left, L("result.call.untagged", lastCall->label.substr(15)))
        << "the note names the name the step removed";
    EXPECT_EQ(last->record.logicalBytes, 0);
    EXPECT_EQ(last->record.allocatedBytes, 0);
    EXPECT_EQ(result.recordedBytes(), 0);
    EXPECT_EQ(engine->request("GET", "/images/" + parent + "/json").status, 200) << "the image stays";
    EXPECT_EQ(engine->request("GET", "/images/runchild:1/json").status, 200);
    for (const auto* name : {"runparent:1", "runparent:2"}) {
        EXPECT_EQ(engine->request("GET", "/images/" + std::string(name) + "/json").status, 404) << name;
    }
    auto records = logged();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].allocatedBytes, 0);
}

TEST_F(RemovalRunRealEngine, ABuildKitImageFreesWhatItPromisesAloneAndWithTheBuildCache) {
    engine->createBuildCache(noise(2'000'000, 1), "runbk:1");
    engine->createBuildCache(noise(3'000'000, 2), "runbk:2");
    auto imageID = [&](const std::string& name) {
        return engine->requestJSON("GET", "/images/" + name + "/json").at("Id").get<std::string>();
    };
    const auto first = imageID("runbk:1");
    const auto second = imageID("runbk:2");

    // Alone: the image's bytes only move into the build cache.
    auto scanned = scan();
    const auto& firstRow = row(scanned, "docker.image." + PathIdentity::slug(first));
    ASSERT_EQ(firstRow.freedWith.size(), 1u);
    EXPECT_GT(firstRow.freedWith[0].bytes, 1'900'000);
    auto plan = planOf(scanned, {firstRow.id});
    const auto promisedAlone = plan.estimatedBytes().bytes;
    auto before = engineHolds();
    auto result = runPlan(plan);
    ASSERT_EQ(result.removedCount(), 1);
    auto freed = before - engineHolds();
    EXPECT_EQ(promisedAlone, 0);
    EXPECT_LE(std::llabs(freed - promisedAlone), 4096) << "freed " << freed;

    // With the build cache: everything the plan promised goes, within 1 %.
    scanned = scan();
    const auto& secondRow = row(scanned, "docker.image." + PathIdentity::slug(second));
    plan = planOf(scanned, {secondRow.id, "docker.build-cache"});
    const auto promised = plan.estimatedBytes().bytes;
    EXPECT_GT(promised, 5'000'000) << "both images' bytes, the first's now only in the build cache";
    before = engineHolds();
    result = runPlan(plan);
    EXPECT_EQ(result.removedCount(), 2);
    EXPECT_EQ(result.failedCount(), 0);
    freed = before - engineHolds();
    EXPECT_LE(std::llabs(freed - promised), promised / 100) << "freed " << freed << ", promised " << promised;
    // The records keep the same figures, so lifetime totals count what went.
    EXPECT_EQ(result.recordedBytes(), promised);
}

TEST_F(RemovalRunRealEngine, ASparseVolumePromisesWhatItOccupies) {
    engine->createVolume("run-sparse");
    const auto mountpoint = engine->requestJSON("GET", "/volumes/run-sparse").at("Mountpoint").get<std::string>();
    const auto file = std::filesystem::path(mountpoint) / "holes.bin";
    {
        std::ofstream out(file, std::ios::binary);
        out.seekp(50'000'000 - 1);
        out.put('x');
    }
    // The file's blocks and the data folder's own: both go with the volume.
    std::int64_t occupied = 0;
    for (const auto& place : {file, std::filesystem::path(mountpoint)}) {
        struct stat status {};
        ASSERT_EQ(::lstat(place.c_str(), &status), 0);
        occupied += static_cast<std::int64_t>(status.st_blocks) * 512;
    }
    ASSERT_LT(occupied, 1'000'000);

    auto scanned = scan();
    const auto& volumeRow = row(scanned, "docker.volume.run-sparse");
    EXPECT_EQ(volumeRow.reclaimableBytes, occupied);
    auto usage = engine->diskUsage();
    for (const auto& volume : usage["Volumes"]) {
        if (volume["Name"] == "run-sparse") {
            EXPECT_GE(volume["UsageData"]["Size"].get<std::int64_t>(), 50'000'000) << "the engine's apparent size";
        }
    }
    auto result = run(scanned, {volumeRow.id});
    EXPECT_EQ(result.removedCount(), 1);
    auto records = logged();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].allocatedBytes, occupied);
}

// ---------------------------------------------------------------- the engine scanned

TEST_F(RemovalRunRealEngine, EngineIdentityASecondEngineOnTheSameSocketGetsNothing) {
    const std::vector<std::map<std::string, std::string>> layers{{{"twin.bin", noise(300'000, 31)}}};
    const auto image = engine->loadImage("runtwin", "1", layers);
    engine->createVolume("run-twin-data");
    engine->writeIntoVolume("run-twin-data", "data.bin", noise(100'000, 32));
    auto scanned = scan();
    const auto& imageRow = row(scanned, "docker.image." + PathIdentity::slug(image));
    const auto& volumeRow = row(scanned, "docker.volume.run-twin-data");

    // Another engine takes the socket's path, holding an image of the same
    // id and a volume of the same name.
    std::optional<test::RealEngine> second;
    second.emplace(engine->socketPath());
    ASSERT_EQ(second->loadImage("runtwin", "1", layers), image);
    second->createVolume("run-twin-data");
    second->writeIntoVolume("run-twin-data", "data.bin", noise(100'000, 33));

    auto result = run(scanned, {imageRow.id, volumeRow.id});

    expectEveryStep(result, 2, RemovalOutcome::skipped(L("docker.error.not_the_scanned_engine")));
    EXPECT_EQ(result.recordedBytes(), 0);
    EXPECT_TRUE(logged().empty()) << "no record claims bytes for a refused call";
    EXPECT_EQ(second->request("GET", "/images/" + image + "/json").status, 200);
    EXPECT_EQ(second->request("GET", "/volumes/run-twin-data").status, 200);
    // The second engine goes first: it holds the path now.
    second.reset();
}

// Another engine's data moved to the scanned engine's data root path and
// started on its socket: it says of itself what the scanned one said (the
// same data root path and name, and the same id where the engines share
// their key file) and holds an image of the same id and a volume of the same
// name. Its data root is another folder, and it gets nothing.
TEST_F(RemovalRunRealEngine, BelongsToItAnotherEngineOverTheScannedDataRootGetsNothing) {
    const std::vector<std::map<std::string, std::string>> layers{{{"moved.bin", noise(200'000, 61)}}};
    const auto image = engine->loadImage("runmovedroot", "1", layers);
    engine->createVolume("run-moved-root");
    engine->writeIntoVolume("run-moved-root", "data.bin", noise(50'000, 62));
    auto scanned = scan();
    const auto& imageRow = row(scanned, "docker.image." + PathIdentity::slug(image));
    const auto& volumeRow = row(scanned, "docker.volume.run-moved-root");
    const auto before = engine->requestJSON("GET", "/info");

    test::RealEngine other;
    ASSERT_EQ(other.loadImage("runmovedroot", "1", layers), image);
    other.createVolume("run-moved-root");
    other.writeIntoVolume("run-moved-root", "data.bin", noise(50'000, 63));
    engine->restartOverDataRootOf(other);
    const auto after = engine->requestJSON("GET", "/info");
    ASSERT_EQ(after.at("DockerRootDir"), before.at("DockerRootDir"));
    ASSERT_EQ(after.at("Name"), before.at("Name"));

    auto result = run(scanned, {imageRow.id, volumeRow.id});

    expectEveryStep(result, 2, RemovalOutcome::skipped(L("docker.error.not_the_scanned_engine")));
    EXPECT_TRUE(logged().empty());
    EXPECT_EQ(engine->request("GET", "/images/" + image + "/json").status, 200);
    EXPECT_EQ(engine->request("GET", "/volumes/run-moved-root").status, 200);
}

TEST_F(RemovalRunRealEngine, EngineIdentityATagAddedToADanglingImageAfterTheScanKeepsIt) {
    const auto dangling = engine->createImage("rundangling", "1", {{"marker", "old"}});
    engine->createImage("rundangling", "1", {{"marker", "new"}});
    auto scanned = scan();
    const auto& danglingRow = row(scanned, "docker.image." + PathIdentity::slug(dangling));
    ASSERT_EQ(danglingRow.title, L("docker.image.untagged.title", dangling.substr(7, 12)));
    // After the scan, a name is put on it.
    engine->requestJSON("POST", "/images/" + dangling + "/tag?repo=runlate&tag=1");

    auto result = run(scanned, {danglingRow.id});

    ASSERT_EQ(result.items.size(), 1u);
    ASSERT_EQ(result.items[0].attempts.size(), 1u);
    EXPECT_EQ(result.items[0].attempts[0].outcome,
              RemovalOutcome::skipped(L("result.skipped.precondition", L("docker.image.precondition.unnamed"))));
    EXPECT_EQ(engine->request("GET", "/images/runlate:1/json").status, 200) << "the name and its image stay";
    EXPECT_EQ(engine->request("GET", "/images/" + dangling + "/json").status, 200);
    EXPECT_TRUE(logged().empty());
}

TEST_F(RemovalRunRealEngine, EngineIdentityAnImageWithTwoNamesStepsAndNotes) {
    const auto image = engine->createImage("runpair", "1", {{"blob", noise(150'000, 34)}});
    engine->requestJSON("POST", "/images/" + image + "/tag?repo=runpair&tag=2");
    auto scanned = scan();
    const auto& imageRow = row(scanned, "docker.image." + PathIdentity::slug(image));
    const auto* calls = imageRow.method.get<RemovalMethod::Calls>();
    ASSERT_TRUE(calls != nullptr);
    ASSERT_EQ(calls->targets.size(), 2u);

    auto result = run(scanned, {imageRow.id});

    ASSERT_EQ(result.items.size(), 1u);
    const auto& attempts = result.items[0].attempts;
    ASSERT_EQ(attempts.size(), 2u);
    for (std::size_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(attempts[index].subject, calls->targets[index].call.docker()->label);
        const auto* removed = attempts[index].outcome.get<RemovalOutcome::Removed>();
        ASSERT_NE(removed, nullptr) << attempts[index].outcome.reason();
        EXPECT_EQ(removed->left, std::nullopt) << "no image stayed, and no step says one did";
    }
    EXPECT_EQ(engine->request("GET", "/images/" + image + "/json").status, 404);
    auto records = logged();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].path, imageRow.title);
    EXPECT_EQ(records[0].allocatedBytes, imageRow.reclaimableBytes.value_or(-1));
}

TEST_F(RemovalRunRealEngine, EngineIdentityAnEngineStoppedBeforeTheRunFailsWithTheConnectionError) {
    const auto image = engine->createImage("runstopped", "1");
    engine->createVolume("run-stopped-data");
    engine->writeIntoVolume("run-stopped-data", "data.bin", noise(10'000, 35));
    auto scanned = scan();
    const auto& imageRow = row(scanned, "docker.image." + PathIdentity::slug(image));
    const auto& volumeRow = row(scanned, "docker.volume.run-stopped-data");
    const auto socket = engine->socketPath().string();
    engine->stop();

    auto result = run(scanned, {imageRow.id, volumeRow.id});

    ASSERT_EQ(result.items.size(), 2u);
    const auto reason = DockerTransportError::connectionFailed(socket, ENOENT).description();
    for (const auto& item : result.items) {
        ASSERT_EQ(item.attempts.size(), 1u) << item.itemID;
        EXPECT_EQ(item.attempts[0].outcome, RemovalOutcome::failed(reason)) << item.itemID;
    }
    EXPECT_TRUE(logged().empty());
}

// Two images share a base with a third that stays, and a middle layer with
// each other alone: removed together they free the middle layer once, and
// the plan promises what the engine frees.
TEST_F(RemovalRunRealEngine, EngineIdentitySharedLayersOfImagesRemovedTogetherArePromised) {
    const std::map<std::string, std::string> base{{"base.bin", noise(600'000, 41)}};
    const std::map<std::string, std::string> middle{{"middle.bin", noise(1'100'000, 42)}};
    engine->loadImage("runbase", "1", {base});
    const auto first = engine->loadImage("runpair-a", "1", {base, middle, {{"a.bin", noise(300'000, 43)}}});
    const auto second = engine->loadImage("runpair-b", "1", {base, middle, {{"b.bin", noise(200'000, 44)}}});
    auto scanned = scan();
    const auto& firstRow = row(scanned, "docker.image." + PathIdentity::slug(first));
    const auto& secondRow = row(scanned, "docker.image." + PathIdentity::slug(second));
    // Alone, neither frees the middle layer; together they do, once. (The
    // base goes only with all three.)
    std::vector<FreedWithRow> pair;
    for (const auto* image : {&firstRow, &secondRow}) {
        const auto& other = image == &firstRow ? secondRow.id : firstRow.id;
        for (const auto& freed : image->freedWith) {
            if (freed.itemIDs == std::vector<std::string>{other}) {
                pair.push_back(freed);
            }
        }
    }
    ASSERT_EQ(pair.size(), 1u);
    EXPECT_GE(pair[0].bytes, 1'100'000);
    EXPECT_LT(pair[0].bytes, 1'200'000) << "the base stays with the third image";

    auto plan = planOf(scanned, {firstRow.id, secondRow.id});
    const auto promised = plan.estimatedBytes().bytes;
    const auto before = engineHolds();
    auto result = runPlan(plan);
    const auto freed = before - engineHolds();

    EXPECT_EQ(result.removedCount(), 2);
    EXPECT_EQ(result.failedCount(), 0);
    EXPECT_GT(promised, 1'500'000);
    EXPECT_LE(std::llabs(freed - promised), promised / 100) << "freed " << freed << ", promised " << promised;
    EXPECT_EQ(result.recordedBytes(), promised);
}

// An engine restarted between the scan and the run (its service restarted,
// the machine rebooted) is the one scanned: same path, id, data folder and
// name, only its socket file is new.
TEST_F(RemovalRunRealEngine, EngineIdentityShippedPathARestartedEngineIsTheOneScanned) {
    const auto image = engine->createImage("runrestart", "1", {{"blob", noise(120'000, 51)}});
    engine->createVolume("run-restart-data");
    engine->writeIntoVolume("run-restart-data", "data.bin", noise(40'000, 52));
    auto scanned = scan();
    const auto& imageRow = row(scanned, "docker.image." + PathIdentity::slug(image));
    const auto& volumeRow = row(scanned, "docker.volume.run-restart-data");
    struct stat before {};
    ASSERT_EQ(::stat(engine->socketPath().c_str(), &before), 0);
    const auto info = engine->requestJSON("GET", "/info");

    engine->restart();

    struct stat after {};
    ASSERT_EQ(::stat(engine->socketPath().c_str(), &after), 0);
    ASSERT_NE(after.st_ino, before.st_ino) << "a new socket file";
    ASSERT_EQ(engine->requestJSON("GET", "/info").at("ID"), info.at("ID"));
    auto result = run(scanned, {imageRow.id, volumeRow.id});

    EXPECT_EQ(result.removedCount(), 2);
    EXPECT_EQ(result.skippedCount(), 0);
    EXPECT_EQ(result.failedCount(), 0);
    EXPECT_EQ(engine->request("GET", "/images/" + image + "/json").status, 404);
    EXPECT_EQ(engine->request("GET", "/volumes/run-restart-data").status, 404);
    EXPECT_EQ(logged().size(), 2u);
}

// Someone else empties the build cache between the scan and the run: the
// prune finds nothing, and nothing is claimed.
TEST_F(RemovalRunRealEngine, ShippedPathABuildCacheEmptiedBySomeoneElseIsNotRecordedAsFreed) {
    engine->createBuildCache(noise(800'000, 53));
    auto scanned = scan();
    const auto& cacheRow = row(scanned, "docker.build-cache");
    ASSERT_GT(cacheRow.reclaimableBytes.value_or(0), 700'000);
    engine->requestJSON("POST", "/build/prune?all=1");

    auto result = run(scanned, {cacheRow.id});

    ASSERT_EQ(result.items.size(), 1u);
    ASSERT_EQ(result.items[0].attempts.size(), 1u);
    EXPECT_EQ(result.items[0].attempts[0].outcome, RemovalOutcome::skipped(L("result.skipped.nothing_reclaimed")));
    EXPECT_EQ(result.recordedBytes(), 0);
    EXPECT_TRUE(logged().empty());
}

// A prune that frees the build cache records what the engine reclaimed,
// never more than the row promised.
TEST_F(RemovalRunRealEngine, ShippedPathABuildCachePruneRecordsWhatTheEngineReclaimed) {
    engine->createBuildCache(noise(600'000, 54));
    auto scanned = scan();
    const auto& cacheRow = row(scanned, "docker.build-cache");
    const auto promised = cacheRow.reclaimableBytes.value_or(0);
    ASSERT_GT(promised, 500'000);

    auto result = run(scanned, {cacheRow.id});

    ASSERT_EQ(result.removedCount(), 1);
    auto records = logged();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_LE(records[0].allocatedBytes, promised);
    EXPECT_GT(records[0].allocatedBytes, 500'000);
    EXPECT_EQ(result.recordedBytes(), records[0].allocatedBytes);
}

// A container made from an image after the scan keeps the image: its removal
// is skipped with the reason, not failed with the engine's refusal.
TEST_F(RemovalRunRealEngine, ShippedPathAContainerMadeFromAnImageAfterTheScanSkipsItsRemoval) {
    const auto single = engine->createImage("runlateuse", "1");
    const auto pair = engine->createImage("runlatepair", "1", {{"marker", "pair"}});
    engine->requestJSON("POST", "/images/" + pair + "/tag?repo=runlatepair&tag=2");
    auto scanned = scan();
    const auto& singleRow = row(scanned, "docker.image." + PathIdentity::slug(single));
    const auto& pairRow = row(scanned, "docker.image." + PathIdentity::slug(pair));
    engine->createContainer(single, "run-late-single");
    engine->createContainer(pair, "run-late-pair", {}, true);

    auto result = run(scanned, {singleRow.id, pairRow.id});

    const auto unused =
        RemovalOutcome::skipped(L("result.skipped.precondition", L("docker.image.precondition.no_container")));
    ASSERT_EQ(result.items.size(), 2u);
    for (const auto& item : result.items) {
        SCOPED_TRACE(item.itemID);
        if (item.itemID == singleRow.id) {
            ASSERT_EQ(item.attempts.size(), 1u);
            EXPECT_EQ(item.attempts[0].outcome, unused);
        } else {
            ASSERT_EQ(item.itemID, pairRow.id);
            ASSERT_EQ(item.attempts.size(), 2u);
            EXPECT_EQ(item.attempts[0].outcome, unused);
            EXPECT_EQ(item.attempts[1].outcome, RemovalOutcome::skipped(L("result.skipped.previous_step")));
        }
    }
    EXPECT_EQ(result.failedCount(), 0);
    EXPECT_EQ(engine->request("GET", "/images/" + single + "/json").status, 200);
    EXPECT_EQ(engine->request("GET", "/images/runlatepair:1/json").status, 200) << "no name was taken";
    EXPECT_EQ(engine->request("GET", "/images/runlatepair:2/json").status, 200);
    EXPECT_TRUE(logged().empty());
}

// One name of a two-name image moves to another image after the scan: that
// name's step is skipped, and the image's other name is not removed alone
// (which would take the image with it).
TEST_F(RemovalRunRealEngine, ShippedPathANameMovedAwayStopsTheImagesOtherName) {
    const auto image = engine->createImage("runmoved", "1", {{"marker", "old"}});
    engine->requestJSON("POST", "/images/" + image + "/tag?repo=runmoved&tag=2");
    auto scanned = scan();
    const auto& imageRow = row(scanned, "docker.image." + PathIdentity::slug(image));
    const auto* calls = imageRow.method.get<RemovalMethod::Calls>();
    ASSERT_TRUE(calls != nullptr);
    ASSERT_EQ(calls->targets.size(), 2u);
    // The first name the row removes goes to a new image.
    const auto first = calls->targets[0].call.docker()->label.substr(std::string("DELETE /images/").size());
    const auto colon = first.rfind(':');
    const auto other = engine->createImage(first.substr(0, colon), first.substr(colon + 1), {{"marker", "new"}});
    ASSERT_NE(other, image);

    auto result = run(scanned, {imageRow.id});

    ASSERT_EQ(result.items.size(), 1u);
    const auto& attempts = result.items[0].attempts;
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_EQ(attempts[0].outcome.kind(), RemovalOutcome::Kind::skipped) << attempts[0].outcome.reason();
    EXPECT_EQ(attempts[1].outcome, RemovalOutcome::skipped(L("result.skipped.previous_step")));
    EXPECT_EQ(engine->request("GET", "/images/" + image + "/json").status, 200) << "the image stays";
    EXPECT_EQ(engine->request("GET", "/images/" + other + "/json").status, 200) << "and so does the other";
    EXPECT_EQ(engine->request("GET", "/images/" + first + "/json").status, 200);
    EXPECT_TRUE(logged().empty());
}

// ---------------------------------------------------------------- promises kept

// A state with every kind of row; a selection of its rows is planned and
// run, and the plan's total is never more than what the engine freed.
class RemovalPromisesRealEngine : public RemovalRunRealEngine {
protected:
    void makeState() {
        engine->createImage("promise-unused", "1", {{"blob", noise(400'000, 3)}});
        auto multi = engine->createImage("promise-multi", "1", {{"blob", noise(300'000, 4)}});
        engine->requestJSON("POST", "/images/" + multi + "/tag?repo=promise-multi&tag=2");
        auto old = engine->createImage("promise-held", "1", {{"blob", noise(200'000, 5)}});
        engine->createContainer(old, "promise-holder", {}, true);
        engine->createImage("promise-held", "1", {{"blob", noise(100'000, 6)}});
        engine->createBuildCache(noise(1'000'000, 7), "promise-bk:1");
        engine->createBuildCache(noise(500'000, 8));
        engine->createVolume("promise-data");
        engine->writeIntoVolume("promise-data", "data.bin", noise(250'000, 9));
        engine->createVolume("promise-sparse");
        const auto mountpoint =
            engine->requestJSON("GET", "/volumes/promise-sparse").at("Mountpoint").get<std::string>();
        std::ofstream out(std::filesystem::path(mountpoint) / "holes.bin", std::ios::binary);
        out.seekp(20'000'000 - 1);
        out.put('x');
        out.close();
        auto orphan = engine->createVolume();
        engine->writeIntoVolume(orphan, "left.bin", noise(3'000, 10));
        engine->writeIntoVolume(orphan, "more.bin", noise(120'000, 11));
    }

    void expectKept(const std::function<bool(const CleanupItem&)>& chosen) {
        makeState();
        auto scanned = scan();
        std::unordered_set<std::string> ids;
        for (const auto& item : scanned.items) {
            if (item.risk != RiskTier::info && chosen(item)) {
                ids.insert(item.id);
            }
        }
        ASSERT_FALSE(ids.empty());
        auto plan = planOf(scanned, ids);
        const auto promised = plan.estimatedBytes().bytes;
        const auto before = engineHolds();
        auto result = runPlan(plan);
        const auto freed = before - engineHolds();
        EXPECT_EQ(result.failedCount(), 0);
        EXPECT_GT(promised, 0);
        EXPECT_LE(promised, freed) << "promised " << promised << ", the engine freed " << freed;
        EXPECT_EQ(result.recordedBytes(), promised) << "every promise was kept by a removal";
    }
};

TEST_F(RemovalPromisesRealEngine, AllRows) {
    expectKept([](const CleanupItem&) { return true; });
}

TEST_F(RemovalPromisesRealEngine, OnlyTheOffRows) {
    expectKept([](const CleanupItem& item) { return item.risk == RiskTier::off; });
}

TEST_F(RemovalPromisesRealEngine, ImagesOnly) {
    expectKept([](const CleanupItem& item) { return item.groupID == "docker.group.images"; });
}

TEST_F(RemovalPromisesRealEngine, ImagesAndTheBuildCache) {
    expectKept([](const CleanupItem& item) {
        return item.groupID == "docker.group.images" || item.id == "docker.build-cache";
    });
}

} // namespace
