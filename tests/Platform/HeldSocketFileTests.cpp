/*
 * Checks that a socket file, once opened and held, stays tied to the socket it was opened on
 * rather than to its path. A small listener binds real sockets in a temporary folder; the first
 * test holds one, swaps another in at the same path and looks at which listener got the
 * connection. The second test covers paths that cannot be held, each with a null result and its
 * own errno.
 */
#include "Platform/HeldSocketFile.h"
#include "Platform/UnixStreamSockets.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace duruzivoza {
namespace {

namespace fs = std::filesystem;

// A listening socket bound at a path, closed at the end.
class Listener {
public:
    explicit Listener(const fs::path& path) {
        descriptor_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed above and the copy stops one byte short, so the path always ends
        // in a null byte.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(descriptor_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(descriptor_, 4), 0);
    }
    ~Listener() { ::close(descriptor_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Whether a connection is waiting to be accepted (and takes it).
    bool accepts() const {
        // SOCK_NONBLOCK here applies to the accepted socket, not to the listener. With nothing
        // waiting the call would block, so nonBlocking() has to run first; it then fails at once
        // and the answer is false.
        const int accepted = ::accept4(descriptor_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (accepted < 0) {
            return false;
        }
        ::close(accepted);
        return true;
    }

    void nonBlocking() const { ::fcntl(descriptor_, F_SETFL, O_NONBLOCK); }

private:
    int descriptor_ = -1;
};

TEST(HeldSocketFile, ConnectionsReachTheHeldSocketWhateverIsPutAtItsPathLater) {
    test::TemporaryFolder folder;
    const auto path = folder / "engine.sock";
    Listener first(path);
    first.nonBlocking();
    // Starts at a value that is not success, so the later check for 0 shows that open() wrote it.
    int error = -1;
    auto held = HeldSocketFile::open(path.string(), error);
    ASSERT_NE(held, nullptr) << std::strerror(error);
    EXPECT_EQ(error, 0);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(held->device(), static_cast<std::uint64_t>(status.st_dev));
    EXPECT_EQ(held->inode(), static_cast<std::uint64_t>(status.st_ino));
    EXPECT_EQ(held->path(), path.string());
    EXPECT_TRUE(held->connectPath().starts_with("/proc/self/fd/")) << held->connectPath();

    // Another socket takes the path: a connection through the held file
    // still reaches the first one, never the newcomer.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    Listener second(path);
    second.nonBlocking();
    const auto sockets = UnixStreamSockets::live();
    auto connected = sockets->connect(held->connectPath(), std::chrono::seconds(1));
    ASSERT_GE(connected.value, 0) << std::strerror(connected.errnoValue);
    sockets->close(static_cast<int>(connected.value));
    // The client end is already closed, but its connection stays queued until accepted.
    EXPECT_TRUE(first.accepts());
    EXPECT_FALSE(second.accepts());
}

TEST(HeldSocketFile, WhatIsNoSocketIsNotHeld) {
    test::TemporaryFolder folder;
    const auto file = folder.write("plain.txt", "x");
    int error = 0;
    EXPECT_EQ(HeldSocketFile::open(file.string(), error), nullptr);
    EXPECT_EQ(error, ENOTSOCK);
    EXPECT_EQ(HeldSocketFile::open((folder / "missing.sock").string(), error), nullptr);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(HeldSocketFile::open("", error), nullptr);
    EXPECT_EQ(error, EINVAL);
}

} // namespace
} // namespace duruzivoza
