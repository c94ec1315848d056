#include "Platform/ThreadPriority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

using namespace duruzivoza;

TEST(ThreadPriority, LowersOnlyTheCallingThread) {
    auto ownNice = [] { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))); };
    auto ownIOPriority = [] {
        return static_cast<int>(::syscall(SYS_ioprio_get, 1, static_cast<int>(::syscall(SYS_gettid))));
    };
    int callerNice = ownNice();
    int workerNice = -100;
    int workerIO = -1;
    bool lowered = false;
    std::thread worker([&] {
        lowered = ThreadPriority::lowerForBackgroundWork();
        workerNice = ownNice();
        workerIO = ownIOPriority();
    });
    worker.join();
    ASSERT_TRUE(lowered);
    EXPECT_EQ(workerNice, 10);
    // Best effort (class 2, from bit 13 on), level 7.
    EXPECT_EQ(workerIO, (2 << 13) | 7);
    EXPECT_EQ(ownNice(), callerNice);
}
