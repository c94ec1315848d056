// The private engine used by the integration tests starts, makes objects and
// leaves nothing behind when it stops.
#include "RealEngine.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

using namespace duruzivoza;

TEST(RealEngineHarness, StartsMakesObjectsAndCleansUp) {
    if (auto reason = test::RealEngine::whyUnavailable()) {
        GTEST_SKIP() << "no private container engine: " << *reason;
    }
    std::filesystem::path folder;
    pid_t pid = -1;
    {
        test::RealEngine engine;
        folder = engine.folder();
        pid = engine.pid();
        EXPECT_LT(engine.socketPath().string().size(), 104u);
        EXPECT_EQ(engine.dockerHost(), "unix://" + engine.socketPath().string());

        auto image = engine.createImage("harness", "1", {{"marker", "harness"}});
        EXPECT_TRUE(image.starts_with("sha256:"));
        auto volume = engine.createVolume();
        EXPECT_EQ(volume.size(), 64u);
        engine.writeIntoVolume(volume, "data.bin", std::string(1000, 'v'));
        auto container = engine.createContainer("harness:1", "harness-run", {"harness-data:/data"}, true);
        engine.createBuildCache("harness");

        auto usage = engine.diskUsage();
        ASSERT_TRUE(usage["Images"].is_array());
        bool foundImage = false;
        for (const auto& entry : usage["Images"]) {
            foundImage = foundImage || entry["Id"] == image;
        }
        EXPECT_TRUE(foundImage);
        ASSERT_EQ(usage["Containers"].size(), 1u);
        EXPECT_EQ(usage["Containers"][0]["Id"], container);
        EXPECT_EQ(usage["Containers"][0]["State"], "exited");
        EXPECT_EQ(usage["Volumes"].size(), 2u);
        EXPECT_TRUE(usage["BuildCache"].is_array() && !usage["BuildCache"].empty());
        engine.stop();
        EXPECT_EQ(engine.pid(), -1);
        engine.stop();
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_NE(::kill(pid, 0), 0) << "the engine is gone";
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        EXPECT_EQ(line.find(folder.string()), std::string::npos) << line;
    }
}
