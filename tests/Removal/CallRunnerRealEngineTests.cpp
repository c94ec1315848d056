// The call runner against a private real container engine, alone and inside
// removal runs of plans made from the container module's own rows.
#include "Live/Live.h"
#include "Measurement/VolumeProbe.h"
#include "Modules/Docker/DockerCleaner.h"
#include "Modules/Docker/DockerErrorPrinting.h"
#include "Modules/Docker/DockerTransportError.h"
#include "Modules/Docker/RealEngine.h"
#include "Removal/FinderTrash.h"
#include "Removal/RemovalCallRunner.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalPlanner.h"
#include "Removal/RemovalRunner.h"
#include "Removal/Trash.h"
#include "Support/Localization.h"
#include "Support/LogSink.h"
#include "Support/PathIdentity.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include <unistd.h>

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
    return RemovalCallRunner(Live::commandRunner(), RemovalCallRunner::resolvingDocker(
                                                        [home, host] {
                                                            return DockerEndpointResolver(home, {{"DOCKER_HOST", host}});
                                                        },
                                                        &Live::socketTransport));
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
    auto missing =
        refusalOf([&] { calls.perform(DockerCall{DockerCall::Verb::delete_, "/volumes/callrunner-none", "none"}); });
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

    auto error = refusalOf(
        [&] { calls.perform(DockerCall{DockerCall::Verb::delete_, "/volumes/callrunner-data", "volume"}); });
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
        return DockerCleaner(home, {{"DOCKER_HOST", engine->dockerHost()}}, folder.folder("system")).scan({});
    }

    RemovalRunResult run(const ScanResult& scanned, const std::unordered_set<std::string>& chosen) const {
        auto plan = RemovalPlanner::plan(scanned.items, chosen, home, std::nullopt, std::chrono::system_clock::now());
        EXPECT_EQ(plan.executable().size(), chosen.size());
        RemovalRunner runner(log, [] { return std::chrono::system_clock::now(); }, VolumeProbe::live(),
                             std::make_shared<RemovalCallRunner>(runnerFor(*engine, home)),
                             FinderTrash::throughTrash(std::make_shared<const Trash>(
                                 folder / "share", ::getuid(), [](const std::filesystem::path&) {
                                     return std::optional<std::filesystem::path>();
                                 })),
                             Live::removalRunnerParts());
        return runner.run(plan);
    }

    std::vector<RemovalRecord> logged() const { return log->records(std::chrono::system_clock::now()); }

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
    std::shared_ptr<RemovalLog> log = std::make_shared<RemovalLog>(folder / "removals");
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
    EXPECT_EQ(records[1].allocatedBytes, imageRow.reclaimableBytes.value_or(imageRow.logicalBytes));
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

} // namespace
