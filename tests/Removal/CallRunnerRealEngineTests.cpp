// The call runner against a private real container engine.
#include "Modules/Docker/DockerErrorPrinting.h"
#include "Modules/Docker/DockerTransportError.h"
#include "Modules/Docker/RealEngine.h"
#include "Removal/RemovalCallRunner.h"
#include "Support/LogSink.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <mutex>
#include <optional>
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
    return RemovalCallRunner(nullptr, RemovalCallRunner::resolvingDocker([home, host] {
                                 return DockerEndpointResolver(home, {{"DOCKER_HOST", host}});
                             }));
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
    std::mutex mutex;
    std::vector<LogEntry> entries;
    int observer = LogSink::addObserver([&](const LogEntry& entry) {
        std::lock_guard lock(mutex);
        if (entry.category == "removal") {
            entries.push_back(entry);
        }
    });

    auto error = refusalOf(
        [&] { calls.perform(DockerCall{DockerCall::Verb::delete_, "/volumes/callrunner-data", "volume"}); });
    bool unattached = calls.isUnattached("callrunner-data");
    LogSink::removeObserver(observer);

    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), DockerTransportError::Kind::connectionFailed);
    EXPECT_EQ(error->errnoValue(), ENOENT);
    EXPECT_FALSE(unattached);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, LogLevel::error);
    EXPECT_EQ(entries[0].message, "volume attachment check failed for <private>: <private>");
}

} // namespace
