// A small stand-in for the application in the real helper's tests. Installed
// as "<prefix>/bin/Deruzev" in a temporary installation, it talks to the
// helper through the engine's real client.
//
//   Deruzev purge <socket>               one measured purge; prints one line:
//                                        "result <freed bytes>", "refused <status>",
//                                        "connection <errno>", "noReply", "unsigned"
//   Deruzev hold <socket>                connects and keeps the connection open
//                                        until its standard input ends
//   Deruzev fuzz <socket> <count> <seed> sends that many random malformed
//                                        frames, one connection each; prints
//                                        "fuzz <sent> <unexpected>"
#include "DeruzevHelperInterface/PrivilegedHelping.h"
#include "Modules/Memory/MemoryPurge.h"
#include "Modules/Memory/PrivilegedHelper.h"
#include "Modules/Memory/PrivilegedHelperError.h"
#include "Platform/UnixStreamSockets.h"
#include "Services/MemoryFigures/MemorySnapshot.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

using namespace duruzivoza;
namespace wire = deruzev::PrivilegedHelping;

namespace {

int purge(const std::string& socket) {
    PrivilegedHelper::Setup setup;
    setup.socketPath = socket;
    PrivilegedHelper helper(setup);
    try {
        auto result =
            MemoryPurge::run([&] { return helper.purgeMemory({}); }, [] { return MemorySnapshot::current(); });
        std::printf("result %lld\n", static_cast<long long>(result.freedBytes));
    } catch (const MemoryPurgeError& error) {
        std::printf("refused %d\n", error.exitCode());
    } catch (const PrivilegedHelperError& error) {
        if (auto* failed = std::get_if<PrivilegedHelperError::Connection>(&error.value())) {
            std::printf("connection %d\n", failed->errnoValue);
        } else if (std::holds_alternative<PrivilegedHelperError::UnsignedApp>(error.value())) {
            std::printf("unsigned\n");
        } else {
            std::printf("noReply\n");
        }
    } catch (const std::exception& error) {
        std::printf("failed %s\n", error.what());
        return 1;
    }
    return 0;
}

int hold(const std::string& socket) {
    auto sockets = UnixStreamSockets::live();
    auto connected = sockets->connect(socket, std::chrono::seconds(5));
    if (connected.value < 0) {
        std::printf("connection %d\n", connected.errnoValue);
        return 1;
    }
    std::printf("holding\n");
    std::fflush(stdout);
    char ignored[64];
    while (::read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
    }
    sockets->close(static_cast<int>(connected.value));
    return 0;
}

// One random malformed exchange; true when the helper behaved: an error reply
// and a close for a whole frame, a close without reply for a cut one.
bool fuzzOnce(const UnixStreamSockets& sockets, const std::string& socket, std::mt19937& random) {
    auto connected = sockets.connect(socket, std::chrono::seconds(5));
    if (connected.value < 0) {
        std::fprintf(stderr, "fuzz: connect failed: %d\n", connected.errnoValue);
        return false;
    }
    int descriptor = static_cast<int>(connected.value);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string payload;
    std::string sent;
    bool whole = true;
    switch (random() % 4) {
    case 0: { // a random payload in a proper frame
        std::size_t length = random() % 40;
        for (std::size_t i = 0; i < length; ++i) {
            payload.push_back(static_cast<char>(byte(random)));
        }
        // One that happens to be a genuine request is made wrong.
        if (std::holds_alternative<wire::Request>(wire::decodeRequest(payload))) {
            payload.push_back('!');
        }
        sent = *wire::frame(payload);
        break;
    }
    case 1: { // a request spoiled in one byte
        sent = *wire::encode(wire::Request{1, std::string(wire::purgeMemoryCall)});
        std::size_t at = 4 + random() % (sent.size() - 4);
        sent[at] = static_cast<char>(sent[at] ^ (1 + random() % 255));
        if (std::holds_alternative<wire::Request>(wire::decodeRequest(std::string_view(sent).substr(4)))) {
            sent.push_back('!');
            sent[3] = static_cast<char>(sent[3] + 1);
        }
        break;
    }
    case 2: { // a length beyond the limit
        std::uint32_t length = 257 + random() % 100000;
        sent = {static_cast<char>(length >> 24), static_cast<char>((length >> 16) & 0xFF),
                static_cast<char>((length >> 8) & 0xFF), static_cast<char>(length & 0xFF)};
        sent.append(random() % 20, 'x');
        break;
    }
    default: { // a frame cut short, then the end of the stream
        auto full = *wire::encode(wire::Request{1, std::string(wire::purgeMemoryCall)});
        sent = full.substr(0, random() % full.size());
        whole = false;
        break;
    }
    }
    bool behaved = true;
    if (!sent.empty()) {
        auto outcome = sockets.send(descriptor, sent.data(), sent.size(), std::chrono::seconds(5));
        behaved = outcome.value == static_cast<std::ptrdiff_t>(sent.size());
    }
    if (!whole) {
        ::shutdown(descriptor, SHUT_WR);
    }
    std::string received;
    char buffer[64];
    for (;;) {
        auto outcome = sockets.receive(descriptor, buffer, sizeof buffer, std::chrono::seconds(5));
        if (outcome.value <= 0) {
            behaved = behaved && outcome.value == 0; // closed by the helper, not timed out
            break;
        }
        received.append(buffer, static_cast<std::size_t>(outcome.value));
    }
    sockets.close(descriptor);
    if (!whole) {
        return behaved && received.empty();
    }
    auto found = wire::nextFrame(received);
    if (!std::holds_alternative<wire::Frame>(found)) {
        return false;
    }
    auto reply = wire::decodeReply(std::get<wire::Frame>(found).payload);
    return behaved && reply && reply->kind == wire::ReplyKind::error &&
           std::get<wire::Frame>(found).consumed == received.size();
}

int fuzz(const std::string& socket, int count, unsigned seed) {
    auto sockets = UnixStreamSockets::live();
    std::mt19937 random(seed);
    int unexpected = 0;
    for (int i = 0; i < count; ++i) {
        if (!fuzzOnce(*sockets, socket, random)) {
            ++unexpected;
        }
    }
    std::printf("fuzz %d %d\n", count, unexpected);
    return unexpected == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "purge" && argc == 3) {
        return purge(argv[2]);
    }
    if (mode == "hold" && argc == 3) {
        return hold(argv[2]);
    }
    if (mode == "fuzz" && argc == 5) {
        return fuzz(argv[2], std::atoi(argv[3]), static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)));
    }
    std::fprintf(stderr, "usage: Deruzev purge|hold <socket> | fuzz <socket> <count> <seed>\n");
    return 2;
}
