#include "Modules/Docker/DockerErrorPrinting.h"
#include "Modules/Docker/FakeDockerTransport.h"
#include "Modules/Docker/FakeEngineServer.h"
#include "Platform/UnixStreamSockets.h"
#include "Services/ContainerEngine/DockerAPI.h"
#include "Services/ContainerEngine/DockerAPIError.h"
#include "Services/ContainerEngine/DockerPercentEncoding.h"
#include "Services/ContainerEngine/DockerSocketTransport.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace duruzivoza;

namespace {

std::optional<DockerTransportError> refusalOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const DockerTransportError& error) {
        return error;
    }
    return std::nullopt;
}

std::optional<DockerAPIError> notJSONOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const DockerAPIError& error) {
        return error;
    }
    return std::nullopt;
}

class DockerAPITest : public ::testing::Test {
protected:
    std::shared_ptr<test::FakeDockerTransport> transport = std::make_shared<test::FakeDockerTransport>();
    DockerAPI api{transport};
};

TEST_F(DockerAPITest, VersionPrefix) {
    transport->answer("/v1.45/system/df", 200, "{}");
    transport->answer("/system/df", 200, "{}");
    transport->answer("/_ping", 200, "OK");

    DockerAPI(transport, "1.45").diskUsage();
    DockerAPI(transport, "").diskUsage();
    DockerAPI(transport).diskUsage();
    DockerAPI(transport, "1.45").ping();
    DockerAPI(transport).ping();

    EXPECT_EQ(transport->requests(), (std::vector<std::string>{"GET /v1.45/system/df", "GET /system/df",
                                                               "GET /system/df", "GET /_ping", "GET /_ping"}));
}

TEST_F(DockerAPITest, OnlyPlainVersionsArePutInFrontOfAPath) {
    struct Case {
        const char* version;
        const char* path;
    };
    const Case cases[] = {
        {"1.45", "/v1.45/info"}, {"1", "/v1/info"},  {"1.2.3", "/v1.2.3/info"},
        {"1.45/../x", "/info"},  {"1.45 ", "/info"}, {"1..2", "/info"},
        {".1", "/info"},         {"1.", "/info"},    {"1.4\r\nX: y", "/info"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DockerAPI(transport, c.version).versioned("/info"), c.path) << c.version;
    }
}

TEST_F(DockerAPITest, PingReadsTheVersionHeader) {
    transport->answer("/_ping", 200, "OK", {{"api-version", "1.44"}});
    auto daemon = api.ping();
    EXPECT_EQ(daemon.apiVersion, "1.44");
    EXPECT_EQ(api.speaking(daemon).apiVersion(), "1.44");

    transport->answer("/_ping", 200, "OK");
    EXPECT_EQ(api.ping().apiVersion, std::nullopt);

    // An announced version that is not a plain version is not used.
    transport->answer("/_ping", 200, "OK", {{"api-version", "1.44/../../x"}});
    EXPECT_EQ(api.ping().apiVersion, std::nullopt);
    EXPECT_EQ(api.speaking(api.ping()).versioned("/info"), "/info");
}

TEST_F(DockerAPITest, FailedPingCarriesTheWholeBody) {
    transport->answer("/_ping", 500, "{\"message\":\"engine starting\"}\n");
    EXPECT_EQ(refusalOf([&] { api.ping(); }),
              DockerTransportError::refused(500, "{\"message\":\"engine starting\"}\n"));
}

TEST_F(DockerAPITest, RefusalMessages) {
    struct Case {
        const char* name;
        std::int64_t status;
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {"message member", 500, R"({"message":"  no such thing  "})", "  no such thing  "},
        {"plain text", 404, "page not found\n", "page not found"},
        {"message not text", 500, R"({"message":5})", R"({"message":5})"},
        {"JSON array", 500, " [1] ", "[1]"},
        {"empty", 502, "", ""},
    };
    for (const auto& c : cases) {
        transport->answer("/info", c.status, c.body);
        EXPECT_EQ(refusalOf([&] { api.info(); }), DockerTransportError::refused(c.status, c.message)) << c.name;
    }
}

TEST_F(DockerAPITest, NotJSONCarriesThePathWithoutPrefix) {
    DockerAPI versionedAPI(transport, "1.45");
    auto filterPath = DockerAPI::containersMountingVolumePath("pgdata");
    transport->answer("/v1.45" + filterPath, 200, "<html>");
    transport->answer("/v1.45/info", 200, R"({"NCPU":4})");

    auto listing = notJSONOf([&] { versionedAPI.containers("pgdata"); });
    ASSERT_TRUE(listing.has_value());
    EXPECT_EQ(listing->path(), filterPath);
    EXPECT_FALSE(listing->detail().empty());

    auto info = notJSONOf([&] { versionedAPI.info(); });
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->path(), "/info");
}

TEST_F(DockerAPITest, ContainersMountingVolumeFilterPath) {
    const std::string expected = "/containers/json?all=1&filters=%7B%22volume%22:%5B%22pgdata%22%5D%7D";
    EXPECT_EQ(DockerAPI::containersMountingVolumePath("pgdata"), expected);
    transport->answer(expected, 200, R"([{"Id":"c1","State":"exited"}])");
    transport->answer("/v1.45" + expected, 200, "[]");

    auto users = api.containers("pgdata");
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].id, "c1");
    EXPECT_TRUE(DockerAPI(transport, "1.45").containers("pgdata").empty());
    EXPECT_EQ(transport->requests(), (std::vector<std::string>{"GET " + expected, "GET /v1.45" + expected}));

    // Quotes in a name are escaped inside the JSON before encoding.
    EXPECT_EQ(DockerAPI::containersMountingVolumePath("a\"b"),
              "/containers/json?all=1&filters=%7B%22volume%22:%5B%22a%5C%22b%22%5D%7D");
}

TEST_F(DockerAPITest, IdentifiersArePercentEncoded) {
    EXPECT_EQ(DockerAPI::imageConfigurationPath("library/redis name"), "/images/library%2Fredis%20name/json");
    EXPECT_EQ(DockerAPI::imageConfigurationPath("sha256:0123abcDEF"), "/images/sha256:0123abcDEF/json");
    EXPECT_EQ(DockerAPI::memoryStatsPath("c1/../x"), "/containers/c1%2F..%2Fx/stats?stream=false&one-shot=true");

    transport->answer("/images/a%20b/json", 200, R"({"Config":{"Volumes":{"/data":{}}}})");
    EXPECT_EQ(api.configuration("a b").declaredVolumeDestinations, std::vector<std::string>{"/data"});
}

TEST(DockerPercentEncoding, KeepsExactlyTheSixtySevenCharacters) {
    EXPECT_EQ(DockerPercentEncoding::keptCharacters.size(), 67u);
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte) {
        everyByte.push_back(static_cast<char>(byte));
    }
    auto encoded = DockerPercentEncoding::encoded(everyByte);
    std::size_t kept = 0;
    for (std::size_t index = 0; index < encoded.size(); ++index) {
        if (encoded[index] == '%') {
            index += 2;
        } else {
            ++kept;
        }
    }
    EXPECT_EQ(kept, 67u);
    EXPECT_EQ(encoded.size(), 67u + (256u - 67u) * 3u);
    EXPECT_EQ(DockerPercentEncoding::encoded("a b/é\r\n%"), "a%20b%2F%C3%A9%0D%0A%25");
    EXPECT_TRUE(DockerPercentEncoding::isSafeRequestPath("/x/" + encoded));
    // And back, byte for byte; a "%" without two digits stays.
    EXPECT_EQ(DockerPercentEncoding::decoded(encoded), everyByte);
    EXPECT_EQ(DockerPercentEncoding::decoded("team%2fweb:1%"), "team/web:1%");
    EXPECT_EQ(DockerPercentEncoding::decoded("%zz%4"), "%zz%4");
}

TEST(DockerAPIOverSocket, RequestsReachTheEngineEncoded) {
    test::TemporaryFolder folder;
    test::FakeEngineServer engine(folder / "engine.sock");
    engine.respond("/_ping", 200, "OK", {{"Api-Version", "1.45"}});
    engine.respond("/v1.45/containers/id%20with%20space/stats?stream=false&one-shot=true", 200,
                   R"({"memory_stats":{"usage":10}})");
    DockerAPI unversioned(
        std::make_shared<DockerSocketTransport>((folder / "engine.sock").string(), 10, UnixStreamSockets::live()));

    auto api = unversioned.speaking(unversioned.ping());
    EXPECT_EQ(api.memoryStats("id with space").usedBytes, 10);
    EXPECT_EQ(engine.paths(), (std::vector<std::string>{
                                  "/_ping", "/v1.45/containers/id%20with%20space/stats?stream=false&one-shot=true"}));
}

} // namespace
