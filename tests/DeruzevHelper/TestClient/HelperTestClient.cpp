// A small stand-in for the application in the real helper's tests. Installed
// as "<prefix>/bin/Deruzev" in a temporary installation, it talks to the
// helper through the engine's real client.
//
//   Deruzev purge <socket> [timed]       one measured purge; prints one line:
//                                        "result <freed bytes>", "refused <status>",
//                                        "connection <errno>", "noReply", "unsigned";
//                                        with "timed", then "took <ms>": from the
//                                        connection to the answer, this program's
//                                        own start left out
//   Deruzev hold <socket>                keeps a connection open until its
//                                        standard input ends, connecting again
//                                        whenever the helper closes it
//   Deruzev silent <socket>              connects, sends nothing and waits for
//                                        the helper to close; prints "closed"
//                                        (or "open" after 60 s), then waits
//                                        for its standard input to end
//   Deruzev idle                         waits for its standard input to end
//   Deruzev fuzz <socket> <count> <seed> sends that many random malformed
//                                        frames, one connection each; prints
//                                        "fuzz <sent> <unexpected>"
//   Deruzev flood <socket> <count>       opens that many connections at once,
//                                        asks on each and reads the replies;
//                                        prints "flood <answered> <statuses>
//                                        <closed>": the number of distinct
//                                        statuses, and of connections closed
//                                        without an answer
//   Deruzev press <socket> <count> <how> keeps pressing on the helper until its
//                                        standard input ends: "ask" keeps
//                                        <count> connections asking again as
//                                        soon as answered, "silent" keeps them
//                                        open without a word, both connecting
//                                        again whenever the helper closes one;
//                                        "knock" connects and hangs up at
//                                        once, over and over. Prints
//                                        "pressing" once under way, then
//                                        "<how> <answers> <closes> <connects>"
#include "DeruzevHelperInterface/PrivilegedHelping.h"
#include "Modules/Memory/MemoryPurge.h"
#include "Modules/Memory/PrivilegedHelper.h"
#include "Modules/Memory/PrivilegedHelperError.h"
#include "Platform/UnixStreamSockets.h"
#include "Services/Commands/CommandRunner.h"
#include "Services/MemoryFigures/MemorySnapshot.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace duruzivoza;
namespace wire = deruzev::PrivilegedHelping;

namespace {

int purge(const std::string& socket, bool timed) {
    const auto asked = std::chrono::steady_clock::now();
    const auto tellTime = [&] {
        if (timed) {
            const auto took = std::chrono::steady_clock::now() - asked;
            std::printf("took %lld\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        }
    };
    PrivilegedHelper::Setup setup;
    setup.socketPath = socket;
    setup.runner = CommandRunner::live();
    setup.sockets = UnixStreamSockets::live();
    PrivilegedHelper helper(setup);
    try {
        auto result =
            MemoryPurge::run([&] { return helper.purgeMemory({}); }, [] { return MemorySnapshot::current(); });
        std::printf("result %lld\n", static_cast<long long>(result.freedBytes));
        tellTime();
    } catch (const MemoryPurgeError& error) {
        std::printf("refused %d\n", error.exitCode());
        tellTime();
    } catch (const PrivilegedHelperError& error) {
        if (auto* failed = std::get_if<PrivilegedHelperError::Connection>(&error.value())) {
            std::printf("connection %d\n", failed->errnoValue);
        } else if (std::holds_alternative<PrivilegedHelperError::UnsignedApp>(error.value())) {
            std::printf("unsigned\n");
        } else {
            std::printf("noReply\n");
        }
        tellTime();
    } catch (const std::exception& error) {
        std::printf("failed %s\n", error.what());
        return 1;
    }
    return 0;
}

void waitForEndOfInput() {
    char ignored[64];
    while (::read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
    }
}

int hold(const std::string& socket) {
    auto sockets = UnixStreamSockets::live();
    bool announced = false;
    for (;;) {
        auto connected = sockets->connect(socket, std::chrono::seconds(5));
        if (connected.value < 0) {
            std::printf("connection %d\n", connected.errnoValue);
            return 1;
        }
        int descriptor = static_cast<int>(connected.value);
        if (!announced) {
            std::printf("holding\n");
            std::fflush(stdout);
            announced = true;
        }
        // The helper closes a connection that asks nothing for a while: this
        // one then connects again, so the helper always has one open.
        pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {descriptor, POLLIN, 0}};
        for (;;) {
            if (::poll(watched, 2, -1) < 0) {
                continue;
            }
            if (watched[0].revents != 0) {
                char ignored[64];
                if (::read(STDIN_FILENO, ignored, sizeof ignored) <= 0) {
                    sockets->close(descriptor);
                    return 0;
                }
            }
            if (watched[1].revents != 0) {
                break;
            }
        }
        sockets->close(descriptor);
    }
}

int silent(const std::string& socket) {
    auto sockets = UnixStreamSockets::live();
    auto connected = sockets->connect(socket, std::chrono::seconds(5));
    if (connected.value < 0) {
        std::printf("connection %d\n", connected.errnoValue);
        return 1;
    }
    int descriptor = static_cast<int>(connected.value);
    pollfd closed{descriptor, POLLIN, 0};
    int ready = ::poll(&closed, 1, 60'000);
    char ignored[8];
    bool ended = ready == 1 && ::recv(descriptor, ignored, sizeof ignored, 0) <= 0;
    std::printf(ended ? "closed\n" : "open\n");
    std::fflush(stdout);
    waitForEndOfInput();
    sockets->close(descriptor);
    return 0;
}

int flood(const std::string& socket, int count) {
    const auto request = *wire::encode(wire::Request{wire::protocolVersion, std::string(wire::purgeMemoryCall)});
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    std::vector<pollfd> waiting;
    int answered = 0;
    int closed = 0;
    std::set<std::int32_t> statuses;
    for (int i = 0; i < count; ++i) {
        int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0 || ::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            std::printf("connection %d\n", errno);
            return 1;
        }
        if (::send(descriptor, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
            // The helper closed it already.
            ++closed;
            ::close(descriptor);
            continue;
        }
        waiting.push_back({descriptor, POLLIN, 0});
    }
    while (!waiting.empty()) {
        int ready = ::poll(waiting.data(), waiting.size(), 60'000);
        if (ready <= 0) {
            break;
        }
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (it->revents == 0) {
                ++it;
                continue;
            }
            char buffer[64];
            ssize_t got = ::recv(it->fd, buffer, sizeof buffer, 0);
            closed += got <= 0 ? 1 : 0;
            auto found = wire::nextFrame(std::string_view(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0))));
            if (auto* frame = std::get_if<wire::Frame>(&found)) {
                auto reply = wire::decodeReply(frame->payload);
                if (reply && reply->kind == wire::ReplyKind::status) {
                    ++answered;
                    statuses.insert(reply->value);
                }
            }
            ::close(it->fd);
            it = waiting.erase(it);
        }
    }
    for (auto& left : waiting) {
        ::close(left.fd);
    }
    std::printf("flood %d %zu %d\n", answered, statuses.size(), closed);
    return 0;
}

bool inputEnded() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, 0) <= 0) {
        return false;
    }
    char ignored[64];
    return ::read(STDIN_FILENO, ignored, sizeof ignored) <= 0;
}

int press(const std::string& socket, int count, const std::string& how) {
    const auto request = *wire::encode(wire::Request{wire::protocolVersion, std::string(wire::purgeMemoryCall)});
    const bool asking = how == "ask";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    long answers = 0;
    long closes = 0;
    long connects = 0;
    auto open = [&]() -> int {
        int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (descriptor < 0 || ::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(descriptor);
            return -1;
        }
        ++connects;
        if (asking) {
            (void)::send(descriptor, request.data(), request.size(), MSG_NOSIGNAL);
        }
        return descriptor;
    };
    if (how == "knock") {
        std::printf("pressing\n");
        std::fflush(stdout);
        while (!inputEnded()) {
            for (int i = 0; i < 64; ++i) {
                ::close(open());
            }
        }
    } else {
        std::vector<pollfd> watched(static_cast<std::size_t>(count) + 1);
        watched[0] = {STDIN_FILENO, POLLIN, 0};
        for (std::size_t i = 1; i < watched.size(); ++i) {
            watched[i] = {open(), POLLIN, 0};
        }
        std::printf("pressing\n");
        std::fflush(stdout);
        for (;;) {
            if (::poll(watched.data(), watched.size(), 100) < 0) {
                continue;
            }
            if (watched[0].revents != 0 && inputEnded()) {
                break;
            }
            for (std::size_t i = 1; i < watched.size(); ++i) {
                auto& one = watched[i];
                if (one.fd >= 0 && one.revents == 0) {
                    continue;
                }
                char buffer[256];
                ssize_t got = one.fd < 0 ? 0 : ::recv(one.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got > 0) {
                    // Replies are whole frames of ten bytes.
                    answers += got / 10;
                    if (asking) {
                        (void)::send(one.fd, request.data(), request.size(), MSG_NOSIGNAL);
                    }
                    continue;
                }
                if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
                    continue;
                }
                if (one.fd >= 0) {
                    ++closes;
                    ::close(one.fd);
                }
                one.fd = open();
            }
        }
        for (std::size_t i = 1; i < watched.size(); ++i) {
            ::close(watched[i].fd);
        }
    }
    std::printf("%s %ld %ld %ld\n", how.c_str(), answers, closes, connects);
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
        return purge(argv[2], false);
    }
    if (mode == "purge" && argc == 4 && std::string(argv[3]) == "timed") {
        return purge(argv[2], true);
    }
    if (mode == "hold" && argc == 3) {
        return hold(argv[2]);
    }
    if (mode == "silent" && argc == 3) {
        return silent(argv[2]);
    }
    if (mode == "idle" && argc == 2) {
        waitForEndOfInput();
        return 0;
    }
    if (mode == "flood" && argc == 4) {
        return flood(argv[2], std::atoi(argv[3]));
    }
    if (mode == "press" && argc == 5 &&
        (std::string(argv[4]) == "ask" || std::string(argv[4]) == "silent" || std::string(argv[4]) == "knock")) {
        return press(argv[2], std::atoi(argv[3]), argv[4]);
    }
    if (mode == "fuzz" && argc == 5) {
        return fuzz(argv[2], std::atoi(argv[3]), static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)));
    }
    std::fprintf(stderr, "usage: Deruzev purge|hold|silent <socket> | idle | fuzz <socket> <count> <seed> | "
                         "flood <socket> <count> | press <socket> <count> ask|silent|knock\n");
    return 2;
}
