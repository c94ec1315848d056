/*
 * Runs the single-instance guard over a real Unix socket inside a temporary folder. One instance
 * becomes primary and serves on the test's own thread, while a second launch or a raw client runs
 * on a helper thread, because both ends need to make progress at once. The tests check what counts
 * as a valid request, who may connect, how leftovers of an ended instance are replaced, and which
 * folders are refused. In each serving test start comes before serve, and the event loop must turn
 * for requests to be answered.
 */
#include "DeruzevApp/Support/EventLoop.h"
#include "Interface/Shell/SingleInstance.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace deruzev;

namespace {

// Runs a second launch on another thread while this one turns the event loop.
SingleInstance::Role secondLaunch(const std::filesystem::path& folder) {
    // Set as the last act of the helper thread, so once the loop sees it true the role has been
    // written.
    std::atomic<bool> done = false;
    SingleInstance::Role role = SingleInstance::Role::failed;
    std::thread launch([&] {
        SingleInstance second(folder);
        role = second.start();
        done = true;
    });
    // Joining straight away would stop this thread's loop, which the first instance needs in order
    // to answer the launch.
    test::runUntil([&] { return done.load(); });
    launch.join();
    return role;
}

// Sends raw bytes to the instance socket; answers the reply (empty when none).
std::string sendRaw(const std::filesystem::path& folder, const std::string& message) {
    // An empty reply covers a failed connection, a close without an answer and a receive error
    // alike.
    std::atomic<bool> done = false;
    std::string reply;
    std::thread client([&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const auto path = (folder / SingleInstance::socketName).string();
        // The extra byte copies the terminating null. The whole path has to fit in sun_path, so
        // the test folder's path must stay short.
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        // MSG_NOSIGNAL keeps an early close by the other side from ending the test process with
        // SIGPIPE. Shutting down the write side marks the end of the message, which matters for
        // input with no newline.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
            ::shutdown(fd, SHUT_WR);
            char buffer[16];
            const auto count = ::recv(fd, buffer, sizeof buffer, 0);
            if (count > 0) {
                reply.assign(buffer, static_cast<std::size_t>(count));
            }
        }
        ::close(fd);
        done = true;
    });
    test::runUntil([&] { return done.load(); });
    client.join();
    return reply;
}

} // namespace

TEST(SingleInstance, ASecondLaunchAsksTheFirstToShowAndEnds) {
    duruzivoza::test::TemporaryFolder folder;
    const auto runtime = folder / "runtime";
    SingleInstance first(runtime);
    ASSERT_EQ(first.start(), SingleInstance::Role::primary) << first.failure();
    first.serve();
    int shows = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++shows; });

    // The test only names this folder, so the mode seen here is the one start gave it: access for
    // the owner alone. lstat would report a symbolic link itself, not its target.
    struct stat facts {};
    ASSERT_EQ(::lstat(runtime.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0700u);

    EXPECT_EQ(secondLaunch(runtime), SingleInstance::Role::forwarded);
    EXPECT_EQ(secondLaunch(runtime), SingleInstance::Role::forwarded);
    // The helper can return before the signal has been handled here, so the count is waited for.
    EXPECT_TRUE(test::runUntil([&] { return shows == 2; }));
}

TEST(SingleInstance, OnlyShowIsUnderstood) {
    duruzivoza::test::TemporaryFolder folder;
    SingleInstance first(folder / "runtime");
    ASSERT_EQ(first.start(), SingleInstance::Role::primary);
    first.serve();
    int shows = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++shows; });
    // Each message misses the exact request in one way: another word, no newline, too long, wrong
    // case, nothing at all.
    for (const std::string message : {"hide\n", "show", "showshowshowshowshow\n", "SHOW\n", ""}) {
        EXPECT_EQ(sendRaw(folder / "runtime", message), "") << message;
    }
    // A valid request still works after five bad ones, and the final count of 1 shows that none of
    // those five got through.
    EXPECT_EQ(sendRaw(folder / "runtime", "show\n"), "ok\n");
    test::settle();
    EXPECT_EQ(shows, 1);
}

TEST(SingleInstance, ConnectionsFromAnotherUserAreRefused) {
    duruzivoza::test::TemporaryFolder folder;
    SingleInstance first(folder / "runtime");
    ASSERT_EQ(first.start(), SingleInstance::Role::primary);
    // The client here runs as the same user, so a check that turns down every uid stands in for a
    // foreign one. It is in place before serving begins.
    first.acceptsPeer = [](uid_t) { return false; };
    first.serve();
    int shows = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++shows; });
    EXPECT_EQ(sendRaw(folder / "runtime", "show\n"), "");
    test::settle();
    EXPECT_EQ(shows, 0);
}

TEST(SingleInstance, ADeadInstancesSocketAndLockAreTakenOver) {
    duruzivoza::test::TemporaryFolder folder;
    const auto runtime = folder / "runtime";
    {
        SingleInstance dead(runtime);
        ASSERT_EQ(dead.start(), SingleInstance::Role::primary);
        // Gone without tidying up: its socket file and lock file stay.
    }
    // Without the leftover socket file the next start would be an ordinary first launch and prove
    // nothing about takeover.
    ASSERT_TRUE(std::filesystem::exists(runtime / SingleInstance::socketName));
    SingleInstance next(runtime);
    ASSERT_EQ(next.start(), SingleInstance::Role::primary) << next.failure();
    next.serve();
    // Being primary is not enough: a forwarded launch shows that the new instance really listens
    // at the old path.
    EXPECT_EQ(secondLaunch(runtime), SingleInstance::Role::forwarded);
}

TEST(SingleInstance, RefusesAFolderOthersCouldReach) {
    duruzivoza::test::TemporaryFolder folder;
    const auto open = folder.folder("open");
    ::chmod(open.c_str(), 0755);
    const auto real = folder.folder("real");
    ::chmod(real.c_str(), 0700);
    // The target has mode 0700 and would pass a check of the mode alone, so a refusal here is due
    // to the link itself.
    std::filesystem::create_symlink(real, folder / "link");
    for (const auto& path : {open, folder / "link"}) {
        SingleInstance instance(path);
        EXPECT_EQ(instance.start(), SingleInstance::Role::failed) << path;
        EXPECT_FALSE(instance.failure().empty());
    }
}
