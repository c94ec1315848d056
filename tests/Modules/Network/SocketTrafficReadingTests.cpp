/*
 * Checks per-process TCP byte counts against a real exchange of known size and against hand-made
 * counters. LoopbackPair forks a receiver and a sender, has them pass the payload and keeps their
 * connection open; firstSample then runs a TrafficMonitor, and expectExchangeCounted looks the
 * children up by pid in what it delivers. The pair must outlive the sample, since its destructor
 * lets the children exit. The remaining tests call SocketTrafficReading directly for its
 * visibility to another user, its arithmetic, its grouping and its errors.
 */
#include "Modules/Network/SocketTrafficReading.h"
#include "Modules/Network/TrafficMonitor.h"
#include "Modules/Network/TrafficMonitorError.h"
#include "TestSupport/AsNobody.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <sstream>
#include <system_error>

namespace duruzivoza {
namespace {

constexpr std::int64_t payload = 1'000'000;

// Reads one number a child reported; absent when none came within ten seconds.
std::optional<std::int32_t> readNumber(int descriptor) {
    // A closed pipe also wakes poll; the read then returns 0 bytes and the result is absent
    // without waiting out the timeout.
    pollfd readable{descriptor, POLLIN, 0};
    if (::poll(&readable, 1, 10'000) != 1) {
        return std::nullopt;
    }
    std::int32_t value = 0;
    if (::read(descriptor, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) {
        return std::nullopt;
    }
    return value;
}

// Runs in the forked children, so failure ends the process with _exit, which skips the exit
// handlers and buffered output copied from the test process.
void report(int descriptor, std::int32_t value) {
    if (::write(descriptor, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) {
        ::_exit(20);
    }
}

// Blocks until the test closes the control pipe.
void idle(int control) {
    char byte = 0;
    // read returns 0 only once no process holds the write end, which is why the receiver and
    // sender close their copy of control[1] before doing anything else.
    while (::read(control, &byte, 1) > 0) {
    }
}

// Two children talking TCP over a loopback address: the receiver listens and
// reads exactly `payload` bytes, the sender connects, sends them, and forks a
// holder that keeps a copy of its connection; then all of them idle until
// the test ends them.
class LoopbackPair {
public:
    pid_t receiver = -1;
    pid_t sender = -1;
    // Child of the sender, not of the test, so the sender has to reap it.
    pid_t holder = -1;
    std::uint16_t port = 0;

    // False (with a message) when the address family has no loopback here.
    bool start(int family, std::string& problem) {
        int control[2];
        int receiverReport[2];
        int senderReport[2];
        if (::pipe(control) != 0 || ::pipe(receiverReport) != 0 || ::pipe(senderReport) != 0) {
            problem = "no pipes";
            return false;
        }
        // Kept for the destructor: closing this end is the signal that releases the children.
        control_ = control[1];
        receiver = ::fork();
        if (receiver == 0) {
            ::close(control[1]);
            runReceiver(family, control[0], receiverReport[1]);
        }
        ::close(receiverReport[1]);
        // The sender cannot be forked before this number arrives, because it needs the port on
        // which the receiver is already listening.
        auto reportedPort = readNumber(receiverReport[0]);
        if (!reportedPort || *reportedPort <= 0) {
            problem = family == AF_INET6 ? "no IPv6 loopback here" : "the receiver could not listen";
            return false;
        }
        port = static_cast<std::uint16_t>(*reportedPort);
        sender = ::fork();
        if (sender == 0) {
            ::close(control[1]);
            runSender(family, port, control[0], senderReport[1]);
        }
        ::close(senderReport[1]);
        ::close(control[0]);
        // Waiting for both reports makes the counts final before a sample is taken: the sender
        // reports after its last send and the receiver after its last byte.
        auto holderPid = readNumber(senderReport[0]);
        auto received = readNumber(receiverReport[0]);
        ::close(senderReport[0]);
        ::close(receiverReport[0]);
        if (!holderPid || *holderPid <= 0 || !received || *received != 1) {
            problem = "the children did not exchange the bytes";
            return false;
        }
        holder = *holderPid;
        return true;
    }

    // The pipe has to be closed before the waits, or the children would stay in idle and waitpid
    // would block for good. Waiting for the sender covers the holder too, since the sender reaps
    // it before exiting.
    ~LoopbackPair() {
        if (control_ >= 0) {
            ::close(control_);
        }
        for (pid_t child : {sender, receiver}) {
            if (child > 0) {
                int status = 0;
                ::waitpid(child, &status, 0);
            }
        }
    }

private:
    // Fills in the loopback address for either family and returns the size of the structure used,
    // which bind and connect need. Port 0 asks the system to choose a free one.
    static socklen_t loopback(int family, std::uint16_t port, sockaddr_storage& address) {
        std::memset(&address, 0, sizeof address);
        if (family == AF_INET) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
            v4->sin_family = AF_INET;
            v4->sin_port = htons(port);
            v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            return sizeof(sockaddr_in);
        }
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        v6->sin6_addr = in6addr_loopback;
        return sizeof(sockaddr_in6);
    }

    [[noreturn]] static void runReceiver(int family, int control, int out) {
        sockaddr_storage address{};
        socklen_t length = loopback(family, 0, address);
        int listener = ::socket(family, SOCK_STREAM, 0);
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            report(out, -1);
            ::_exit(10);
        }
        // bind was given port 0, so the real port is known only from what getsockname wrote back
        // into address.
        const auto listening = family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                                 : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port;
        report(out, ntohs(listening));
        int connection = ::accept(listener, nullptr, nullptr);
        ::close(listener); // only the connection remains
        std::int64_t total = 0;
        char buffer[65536];
        // Stops on the byte count, not on end of stream: the sender keeps its connection open, so
        // waiting for the end would hang.
        while (connection >= 0 && total < payload) {
            ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            total += got;
        }
        report(out, total == payload ? 1 : 0);
        idle(control);
        ::_exit(0);
    }

    [[noreturn]] static void runSender(int family, std::uint16_t port, int control, int out) {
        sockaddr_storage address{};
        socklen_t length = loopback(family, port, address);
        int connection = ::socket(family, SOCK_STREAM, 0);
        if (connection < 0 || ::connect(connection, reinterpret_cast<sockaddr*>(&address), length) != 0) {
            report(out, -1);
            ::_exit(11);
        }
        std::vector<char> bytes(payload, 'x');
        std::int64_t sent = 0;
        // send may take only part of the data, so the loop continues from the offset reached.
        // MSG_NOSIGNAL makes a lost peer show up as an error return instead of a SIGPIPE that
        // would kill the child before it could report.
        while (sent < payload) {
            ssize_t put =
                ::send(connection, bytes.data() + sent, static_cast<std::size_t>(payload - sent), MSG_NOSIGNAL);
            if (put <= 0) {
                report(out, -1);
                ::_exit(12);
            }
            sent += put;
        }
        // Forking after the connection exists gives the holder a descriptor for the very same
        // socket, so two pids own one connection.
        pid_t holderPid = ::fork();
        if (holderPid == 0) {
            idle(control);
            ::_exit(0);
        }
        // A failed fork gives -1, which start() rejects like any other number that is not
        // positive.
        report(out, holderPid);
        idle(control);
        int status = 0;
        ::waitpid(holderPid, &status, 0);
        ::_exit(0);
    }

    // Stays -1 until the pipes exist, so the destructor knows whether there is anything to close.
    int control_ = -1;
};

// Runs the real monitor until its first sample.
std::optional<std::vector<ProcessTraffic>> firstSample() {
    // These four are declared outside the block so that they outlive the monitor whose callbacks
    // write to them. The reads after the block take no lock and depend on the callbacks being over
    // once the monitor is destroyed.
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<std::vector<ProcessTraffic>> sample;
    std::optional<std::string> failure;
    {
        TrafficMonitor monitor(
            [&](const std::vector<ProcessTraffic>& processes, std::chrono::system_clock::time_point) {
                std::lock_guard lock(mutex);
                // Later samples are ignored, so the result cannot change while the waiting thread
                // wakes up.
                if (!sample) {
                    sample = processes;
                }
                arrived.notify_all();
            },
            [&](const EngineError& error) {
                std::lock_guard lock(mutex);
                failure = error.description();
                arrived.notify_all();
            });
        monitor.start();
        std::unique_lock lock(mutex);
        // A failure ends the wait early as well. If neither comes within ten seconds the result is
        // empty, which the caller has to check.
        arrived.wait_for(lock, std::chrono::seconds(10), [&] { return sample || failure; });
    }
    EXPECT_FALSE(failure.has_value()) << failure.value_or("");
    return sample;
}

const ProcessTraffic* processOf(const std::vector<ProcessTraffic>& processes, pid_t pid) {
    for (const auto& process : processes) {
        if (process.pid == pid) {
            return &process;
        }
    }
    return nullptr;
}

// The ASSERT, FAIL and GTEST_SKIP macros return only from this function, so a test should have
// nothing after the call. A missing IPv6 loopback skips the test, while a missing IPv4 one fails
// it.
void expectExchangeCounted(int family) {
    LoopbackPair pair;
    std::string problem;
    if (!pair.start(family, problem)) {
        if (family == AF_INET6) {
            GTEST_SKIP() << problem;
        }
        FAIL() << problem;
    }
    auto sample = firstSample();
    ASSERT_TRUE(sample.has_value());
    // Strictly rising pids also prove that no process is listed twice.
    for (std::size_t index = 1; index < sample->size(); ++index) {
        EXPECT_LT((*sample)[index - 1].pid, (*sample)[index].pid);
    }

    // A socket shared by two processes is expected under the lower pid. That is usually the
    // sender, but pids wrap around, so the holder may have the smaller one.
    const pid_t owner = std::min(pair.sender, pair.holder);
    const pid_t other = std::max(pair.sender, pair.holder);
    const auto* sender = processOf(*sample, owner);
    ASSERT_NE(sender, nullptr);
    EXPECT_FALSE(sender->shortName.empty());
    ASSERT_EQ(sender->flows.size(), 1u);
    EXPECT_EQ(sender->flows[0].remotePort, pair.port);
    EXPECT_EQ(sender->flows[0].remoteAddress, family == AF_INET ? "127.0.0.1" : "::1");
    EXPECT_EQ(sender->flows[0].bytesOut, payload);
    EXPECT_EQ(sender->bytesOut, payload);
    EXPECT_EQ(sender->bytesIn, 0);
    // The copy the holder keeps is the same connection: counted once.
    EXPECT_EQ(processOf(*sample, other), nullptr);

    const auto* receiver = processOf(*sample, pair.receiver);
    ASSERT_NE(receiver, nullptr);
    ASSERT_EQ(receiver->flows.size(), 1u);
    // The listening port is the receiver's local port and the sender's remote one, so the two
    // flows mirror each other.
    EXPECT_EQ(receiver->flows[0].localPort, pair.port);
    EXPECT_EQ(receiver->flows[0].bytesIn, payload);
    EXPECT_EQ(receiver->bytesIn, payload);
    EXPECT_EQ(receiver->bytesOut, 0);
}

TEST(SocketTrafficReadingTest, CountsALoopbackExchangeOverIPv4) { expectExchangeCounted(AF_INET); }

TEST(SocketTrafficReadingTest, CountsALoopbackExchangeOverIPv6) { expectExchangeCounted(AF_INET6); }

TEST(SocketTrafficReadingTest, AnotherUserDoesNotSeeTheseProcesses) {
    LoopbackPair pair;
    std::string problem;
    ASSERT_TRUE(pair.start(AF_INET, problem)) << problem;
    auto seen = test::runAsNobody([] {
        // The pids travel back as text, each followed by a blank, for example "12 700 ".
        std::ostringstream pids;
        try {
            for (const auto& process : SocketTrafficReading().read({})) {
                pids << process.pid << ' ';
            }
        } catch (const std::exception& error) {
            // An exception becomes part of the text, so a read that failed is caught by the last
            // check instead of passing as an empty list.
            pids << "failed: " << error.what();
        }
        return pids.str();
    });
    if (!seen) {
        GTEST_SKIP() << "could not drop to another user";
    }
    for (pid_t pid : {pair.sender, pair.receiver, pair.holder, ::getpid()}) {
        // Blanks on both sides keep pid 12 from matching inside 112. The first pid in the text has
        // no blank before it, hence the separate starts_with check.
        EXPECT_EQ(seen->find(" " + std::to_string(pid) + " "), std::string::npos) << *seen;
        EXPECT_FALSE(seen->starts_with(std::to_string(pid) + " ")) << *seen;
    }
    EXPECT_EQ(seen->find("failed"), std::string::npos) << *seen;
}

// Retransmitted bytes are taken off what was sent: 302 - 2 = 300. In close-wait the received count
// drops by one for the FIN, 101 - 1 = 100. Neither result may fall below zero, as the last case
// shows with 0 received and 302 sent against 400 retransmitted.
TEST(SocketTrafficReadingTest, BytesOfOneSocket) {
    TcpSocketCounters socket;
    socket.family = AF_INET;
    socket.remoteAddress = {203, 0, 113, 7};
    socket.localPort = 50000;
    socket.remotePort = 443;
    socket.bytesSent = 302;
    socket.bytesRetransmitted = 2;
    socket.bytesReceived = 101;
    socket.state = 1; // established: the peer has not finished
    EXPECT_EQ(SocketTrafficReading::flowOf(socket), (TrafficFlow{50000, "203.0.113.7", 443, 101, 300}));
    socket.state = 8; // close-wait: the peer's FIN is in the count
    EXPECT_EQ(SocketTrafficReading::flowOf(socket).bytesIn, 100);
    socket.bytesReceived = 0;
    socket.bytesRetransmitted = 400;
    EXPECT_EQ(SocketTrafficReading::flowOf(socket), (TrafficFlow{50000, "203.0.113.7", 443, 0, 0}));
}

TEST(SocketTrafficReadingTest, AssemblesProcessesInPidOrder) {
    auto socketOf = [](std::uint64_t inode, std::uint64_t sent) {
        TcpSocketCounters socket;
        socket.family = AF_INET;
        socket.remoteAddress = {8, 8, 8, 8};
        socket.inode = inode;
        socket.bytesSent = sent;
        return socket;
    };
    // The second argument maps socket inodes to pids and the third maps pids to names. Sockets 1
    // and 3 both belong to 700, giving 10 + 30 = 40 bytes. Socket 4 has no owner and is left out,
    // and inode 99 has no socket, so pid 5 does not appear.
    const auto processes =
        SocketTrafficReading::assemble({socketOf(1, 10), socketOf(2, 20), socketOf(3, 30), socketOf(4, 40)},
                                       {{1, 700}, {2, 12}, {3, 700}, {99, 5}}, {{12, "curl"}, {700, "browser"}});
    ASSERT_EQ(processes.size(), 2u);
    EXPECT_EQ(processes[0].pid, 12);
    EXPECT_EQ(processes[0].shortName, "curl");
    EXPECT_EQ(processes[0].bytesOut, 20);
    EXPECT_EQ(processes[1].pid, 700);
    EXPECT_EQ(processes[1].bytesOut, 40);
    ASSERT_EQ(processes[1].flows.size(), 2u);
    // Flows keep the order in which their sockets were passed in, so socket 3 comes second.
    EXPECT_EQ(processes[1].flows[1].bytesOut, 30);
}

TEST(SocketTrafficReadingTest, AFailedDumpIsAReadingErrorWithItsNumber) {
    // The dump is replaced by one that throws, so the error path runs without depending on the
    // system's own sockets. read() has to turn the system_error into a TrafficReadingError that
    // still carries EACCES.
    SocketTrafficReading reading("/proc", [](std::stop_token) -> std::vector<TcpSocketCounters> {
        throw std::system_error(EACCES, std::generic_category());
    });
    try {
        reading.read({});
        FAIL() << "no error";
    } catch (const TrafficReadingError& error) {
        EXPECT_EQ(error.errorNumber(), EACCES);
        EXPECT_NE(error.description().find(std::to_string(EACCES)), std::string::npos) << error.description();
    }
}

} // namespace
} // namespace duruzivoza
