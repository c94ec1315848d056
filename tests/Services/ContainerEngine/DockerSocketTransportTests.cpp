#include "Modules/Docker/DockerClientParts.h"
#include "Modules/Docker/DockerErrorPrinting.h"
#include "Modules/Docker/FakeEngineServer.h"
#include "Services/ContainerEngine/DockerSocketTransport.h"
#include "Services/ContainerEngine/DockerTransportError.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>

using namespace duruzivoza;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view fixedRemainder = " HTTP/1.1\r\n"
                                            "Host: docker\r\n"
                                            "Accept: application/json\r\n"
                                            "User-Agent: Deruzev\r\n"
                                            "Content-Length: 0\r\n"
                                            "Connection: close\r\n"
                                            "\r\n";

std::optional<DockerTransportError> failureOf(const std::function<void()>& exchange) {
    try {
        exchange();
    } catch (const DockerTransportError& error) {
        return error;
    }
    return std::nullopt;
}

class DockerSocketTransportTest : public ::testing::Test {
protected:
    std::filesystem::path socketPath() const { return folder / "engine.sock"; }

    test::TemporaryFolder folder;
    // The real socket calls, to the test's own engine in the folder.
    const std::shared_ptr<const UnixStreamSockets> live = UnixStreamSockets::live();
};

TEST_F(DockerSocketTransportTest, PingRequestBytesAreExact) {
    test::FakeEngineServer engine(socketPath());
    engine.respond("/_ping", 200, "OK", {{"Api-Version", "1.45"}});

    auto response = DockerSocketTransport(socketPath(), 10, live).get("/_ping");

    EXPECT_EQ(fixedRemainder.size(), 112u);
    ASSERT_EQ(engine.requests().size(), 1u);
    EXPECT_EQ(engine.requests()[0].raw, "GET /_ping" + std::string(fixedRemainder));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Api-Version"), "1.45");
    EXPECT_EQ(response.body, "OK");
}

TEST_F(DockerSocketTransportTest, SendUsesTheVerbAndReturnsRefusalsAsAnswers) {
    test::FakeEngineServer engine(socketPath());
    engine.respond("/volumes/data", 409, R"({"message":"volume is in use"})");
    engine.respondRaw("/build/prune", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                      "2\r\n{}\r\n0\r\n\r\n");
    DockerSocketTransport transport(socketPath(), 10, live);

    auto refused = transport.send(DockerCall::Verb::delete_, "/volumes/data");
    auto pruned = transport.send(DockerCall::Verb::post, "/build/prune");

    auto requests = engine.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].raw.rfind("DELETE /volumes/data HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(requests[1].raw.rfind("POST /build/prune HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(refused.status, 409);
    EXPECT_FALSE(refused.isSuccessful());
    EXPECT_EQ(pruned.body, "{}");
}

TEST_F(DockerSocketTransportTest, SocketPathOf103BytesWorksAnd104IsRefused) {
    auto base = folder.path().string() + "/";
    if (base.size() + 2 > 100) {
        GTEST_SKIP() << "temporary folder path too long for this test";
    }
    // folder/<padding>/s with the padding chosen to make exactly 103 bytes.
    auto padding = std::string(103 - base.size() - 2, 'p');
    std::filesystem::create_directories(base + padding);
    auto exact = base + padding + "/s";
    ASSERT_EQ(exact.size(), 103u);
    test::FakeEngineServer engine(exact);
    engine.respond("/_ping", 200, "OK");

    EXPECT_EQ(DockerSocketTransport(exact, 10, live).get("/_ping").status, 200);

    auto tooLong = exact + "x";
    EXPECT_EQ(failureOf([&] { DockerSocketTransport(tooLong, 10, live).get("/_ping"); }),
              DockerTransportError::socketPathTooLong(tooLong));
}

TEST_F(DockerSocketTransportTest, MissingSocketAndNobodyListening) {
    auto missing = (folder / "missing.sock").string();
    EXPECT_EQ(failureOf([&] { DockerSocketTransport(missing, 10, live).get("/_ping"); }),
              DockerTransportError::connectionFailed(missing, ENOENT));

    // A socket file whose socket is gone: nobody listens there.
    auto stale = (folder / "stale.sock").string();
    int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, stale.data(), stale.size());
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(descriptor);
    EXPECT_EQ(failureOf([&] { DockerSocketTransport(stale, 10, live).get("/_ping"); }),
              DockerTransportError::connectionFailed(stale, ECONNREFUSED));
}

TEST_F(DockerSocketTransportTest, StalledEngineGivesTheTimeOut) {
    test::FakeEngineServer engine(socketPath());
    engine.stall("/system/df");

    auto failure = failureOf([&] { DockerSocketTransport(socketPath(), 0.2, live).get("/system/df"); });

    EXPECT_EQ(failure, DockerTransportError::transferFailed(EAGAIN));
}

TEST_F(DockerSocketTransportTest, TricklingEngineRunsIntoTheExchangeDeadline) {
    test::FakeEngineServer engine(socketPath());
    engine.drip("/system/df", test::FakeEngineServer::answer(200, std::string(1000, 'x')), 1, 20ms);
    DockerSocketTransport::Limits limits;
    limits.exchangeDeadline = 300ms;

    // Every single read is quick, so only the overall deadline ends it.
    auto failure = failureOf([&] { DockerSocketTransport(socketPath(), 5, limits, live).get("/system/df"); });

    EXPECT_EQ(failure, DockerTransportError::transferFailed(ETIMEDOUT));
}

TEST_F(DockerSocketTransportTest, AnswerLargerThanTheCapIsATransferFailure) {
    test::FakeEngineServer engine(socketPath());
    engine.respond("/system/df", 200, std::string(300'000, 'x'));
    engine.respond("/info", 200, std::string(100, 'x'));
    DockerSocketTransport::Limits limits;
    limits.maximumAnswerBytes = 200'000;
    DockerSocketTransport transport(socketPath(), 10, limits, live);

    EXPECT_EQ(failureOf([&] { transport.get("/system/df"); }), DockerTransportError::transferFailed(EMSGSIZE));
    EXPECT_EQ(transport.get("/info").body.size(), 100u);
}

TEST_F(DockerSocketTransportTest, EngineThatClosesEarlyNeverKillsTheProcess) {
    test::FakeEngineServer engine(socketPath());
    engine.closeOnAccept(true);
    DockerSocketTransport transport(socketPath(), 2, live);

    // A request far larger than the socket buffer is still being written when
    // the engine hangs up, so the write meets the closed peer.
    std::string longPath = "/" + std::string(4 * 1024 * 1024, 'a');
    auto large = failureOf([&] { transport.get(longPath); });
    ASSERT_TRUE(large.has_value());
    EXPECT_EQ(large->kind(), DockerTransportError::Kind::transferFailed);
    EXPECT_TRUE(large->errnoValue() == EPIPE || large->errnoValue() == ECONNRESET) << large->errnoValue();

    // A small request is written whole; then the answer is empty or reset.
    auto small = failureOf([&] { transport.get("/_ping"); });
    ASSERT_TRUE(small.has_value());
    EXPECT_TRUE(*small == DockerTransportError::malformedResponse(DockerTransportError::Malformation::noHeaderEnd) ||
                *small == DockerTransportError::transferFailed(ECONNRESET) ||
                *small == DockerTransportError::transferFailed(EPIPE));
}

// Socket calls played from a script, to reach the failure paths the kernel
// will not produce on demand.
class ScriptedSockets : public UnixStreamSockets {
public:
    Outcome connectResult{7, 0};
    mutable std::deque<Outcome> sendResults;
    mutable std::deque<std::pair<Outcome, std::string>> receiveResults;
    mutable int connects = 0;
    mutable int closes = 0;
    mutable std::chrono::microseconds connectTimeout{0};
    mutable std::string sent;
    mutable std::string connectedTo;

    Outcome connect(const std::string& path, std::chrono::microseconds timeout) const override {
        ++connects;
        connectedTo = path;
        connectTimeout = timeout;
        return connectResult;
    }
    Outcome send(int, const char* bytes, std::size_t length, std::chrono::microseconds) const override {
        if (sendResults.empty()) {
            sent.append(bytes, length);
            return {static_cast<std::ptrdiff_t>(length), 0};
        }
        auto result = sendResults.front();
        sendResults.pop_front();
        if (result.value > 0) {
            sent.append(bytes, static_cast<std::size_t>(result.value));
        }
        return result;
    }
    Outcome receive(int, char* buffer, std::size_t capacity, std::chrono::microseconds) const override {
        if (receiveResults.empty()) {
            return {0, 0};
        }
        auto [result, data] = receiveResults.front();
        receiveResults.pop_front();
        std::memcpy(buffer, data.data(), std::min(capacity, data.size()));
        return result;
    }
    void close(int) const override { ++closes; }
};

TEST(DockerSocketTransportScripted, InterruptedCallsAreRetriedAndPartialWritesContinue) {
    auto sockets = std::make_shared<ScriptedSockets>();
    sockets->sendResults = {{-1, EINTR}, {3, 0}};
    std::string answer = "HTTP/1.1 200 OK\r\n\r\n{}";
    sockets->receiveResults = {{{-1, EINTR}, ""}, {{static_cast<std::ptrdiff_t>(answer.size()), 0}, answer}};
    DockerSocketTransport transport("/run/engine.sock", 1.5, {}, sockets);

    auto response = transport.get("/info");

    EXPECT_EQ(response.body, "{}");
    EXPECT_EQ(sockets->sent, DockerSocketTransport::request("GET", "/info"));
    EXPECT_EQ(sockets->connectTimeout, 1'500'000us);
    EXPECT_EQ(sockets->closes, 1);
}

TEST(DockerSocketTransportScripted, FailuresCloseTheSocketOnce) {
    struct Case {
        const char* name;
        std::deque<UnixStreamSockets::Outcome> sends;
        std::deque<std::pair<UnixStreamSockets::Outcome, std::string>> receives;
        DockerTransportError expected;
    };
    const Case cases[] = {
        {"write makes no progress", {{0, 0}}, {}, DockerTransportError::transferFailed(EIO)},
        {"write fails", {{-1, EPIPE}}, {}, DockerTransportError::transferFailed(EPIPE)},
        {"read fails", {}, {{{-1, ECONNRESET}, ""}}, DockerTransportError::transferFailed(ECONNRESET)},
        {"engine closes at once",
         {},
         {},
         DockerTransportError::malformedResponse(DockerTransportError::Malformation::noHeaderEnd)},
    };
    for (const auto& c : cases) {
        auto sockets = std::make_shared<ScriptedSockets>();
        sockets->sendResults = c.sends;
        sockets->receiveResults = c.receives;
        DockerSocketTransport transport("/run/engine.sock", 10, {}, sockets);
        EXPECT_EQ(failureOf([&] { transport.get("/info"); }), c.expected) << c.name;
        EXPECT_EQ(sockets->closes, 1) << c.name;
    }
}

TEST(DockerSocketTransportScripted, RefusedBeforeAnySocketExists) {
    auto sockets = std::make_shared<ScriptedSockets>();
    sockets->connectResult = {-1, EACCES};
    EXPECT_EQ(failureOf([&] { DockerSocketTransport("/run/engine.sock", 10, {}, sockets).get("/info"); }),
              DockerTransportError::connectionFailed("/run/engine.sock", EACCES));
    EXPECT_EQ(sockets->closes, 0);

    std::string tooLong(104, 'x');
    EXPECT_EQ(failureOf([&] { DockerSocketTransport(tooLong, 10, {}, sockets).get("/info"); }),
              DockerTransportError::socketPathTooLong(tooLong));
    std::string withZero("/run/a\0b", 8);
    EXPECT_EQ(failureOf([&] { DockerSocketTransport(withZero, 10, {}, sockets).get("/info"); }),
              DockerTransportError::connectionFailed(withZero, EINVAL));
    EXPECT_EQ(sockets->connects, 1);
}

TEST(DockerSocketTransportScripted, UnsafePathsAreNeverSent) {
    auto sockets = std::make_shared<ScriptedSockets>();
    DockerSocketTransport transport("/run/engine.sock", 10, {}, sockets);
    for (const std::string& path :
         std::vector<std::string>{"/images/a b/json", "/images/x\r\nHost: evil\r\n/json", "/images/\xC3\xA9",
                                  "images/x", "", "/a%2", "/a%zz", std::string("/a\0b", 4), "/a#b"}) {
        EXPECT_EQ(failureOf([&] { transport.send(DockerCall::Verb::delete_, path); }),
                  DockerTransportError::unsafePath(path));
    }
    EXPECT_EQ(sockets->connects, 0);

    for (const std::string& path :
         std::vector<std::string>{"/v1.45/containers/json?all=1&filters=%7B%22volume%22:%5B%22pg%22%5D%7D",
                                  "/images/sha256:0123abcd/json", "/build/prune", "/_ping"}) {
        sockets->receiveResults = {{{19, 0}, "HTTP/1.1 200 OK\r\n\r\n"}};
        EXPECT_EQ(transport.get(path).status, 200) << path;
    }
}

TEST(DockerSocketTransportScripted, ATransportIsMadeOnlyWithItsSocketCalls) {
    const std::shared_ptr<const UnixStreamSockets> none;
    EXPECT_THROW(DockerSocketTransport("/run/engine.sock", 10, none), std::invalid_argument);
    EXPECT_THROW(DockerSocketTransport("/run/engine.sock", 10, {}, none), std::invalid_argument);
    EXPECT_THROW(DockerSocketTransport(std::shared_ptr<const HeldSocketFile>(), 10, none), std::invalid_argument);
    EXPECT_THROW(DockerClientParts::socketClients(none), std::invalid_argument);
}

// The clients the composition gives the module and the memory reading go
// through the socket calls they were made with, to the endpoint's socket,
// with the standard time-out and no API version yet.
TEST(DockerSocketTransportScripted, SocketClientsConnectThroughTheirSocketCalls) {
    auto sockets = std::make_shared<ScriptedSockets>();
    std::string answer = "HTTP/1.1 200 OK\r\nApi-Version: 1.45\r\n\r\nOK";
    sockets->receiveResults = {{{static_cast<std::ptrdiff_t>(answer.size()), 0}, answer}};
    auto makeAPI = DockerClientParts::socketClients(sockets);

    const auto api = makeAPI(DockerEndpoint{"/run/user/1000/docker.sock"});
    EXPECT_EQ(api.apiVersion(), std::nullopt);
    auto daemon = api.ping();

    EXPECT_EQ(daemon.apiVersion, "1.45");
    EXPECT_EQ(sockets->connects, 1);
    EXPECT_EQ(sockets->connectedTo, "/run/user/1000/docker.sock");
    EXPECT_EQ(sockets->connectTimeout, 10s);
    EXPECT_EQ(sockets->sent, DockerSocketTransport::request("GET", "/_ping"));
}

} // namespace
