// The container engine's client as the program makes it: the endpoint found
// from this process's environment at each reading, connections through the
// real socket calls, the host's memory from this machine.
#include "Live/Live.h"
#include "Modules/Docker/DockerMemory.h"
#include "Services/ContainerEngine/DockerTransportError.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>

namespace duruzivoza {
namespace {

// DOCKER_HOST for the time of a test; the test environment names none.
class DockerHost {
public:
    explicit DockerHost(const std::string& value) { set(value); }
    ~DockerHost() { ::unsetenv("DOCKER_HOST"); }
    DockerHost(const DockerHost&) = delete;
    DockerHost& operator=(const DockerHost&) = delete;

    void set(const std::string& value) { ::setenv("DOCKER_HOST", value.c_str(), 1); }
};

std::optional<DockerTransportError> transportFailureOf(std::future<DockerMemory> reading) {
    try {
        reading.get();
    } catch (const DockerTransportError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(LiveContainerEngine, TheClientFindsTheEngineOfThisProcessAtEachReading) {
    test::TemporaryFolder folder;
    const auto first = (folder / "first.sock").string();
    const auto second = (folder / "second.sock").string();
    DockerHost host("unix://" + first);
    const auto parts = Live::dockerClientParts();
    ASSERT_TRUE(parts.resolver && parts.makeAPI && parts.hostMemory);

    // Nobody listens at either path: the real socket calls say so, naming the
    // socket the environment named at the time of the reading.
    EXPECT_EQ(transportFailureOf(DockerMemory::readInBackground(parts)),
              DockerTransportError::connectionFailed(first, ENOENT));
    host.set("unix://" + second);
    EXPECT_EQ(transportFailureOf(DockerMemory::readInBackground(parts)),
              DockerTransportError::connectionFailed(second, ENOENT));

    const auto total = parts.hostMemory();
    ASSERT_TRUE(total.has_value());
    EXPECT_GT(*total, 0);
}

} // namespace
} // namespace duruzivoza
