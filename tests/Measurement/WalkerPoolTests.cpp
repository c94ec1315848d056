#include "Measurement/DeduplicatingSizer.h"
#include "Measurement/EntryReader.h"
#include "Measurement/WalkerPool.h"
#include "Platform/ThreadPriority.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace duruzivoza;

namespace {

namespace fs = std::filesystem;

// The threads of this process right now.
std::size_t threadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

// The threads of this process before a pool starts. A sanitizer's runtime may
// start a thread of its own along with the first thread the program starts:
// one thread started and joined first puts that one in the count. The joined
// thread may stay listed for a moment, so the count is read until it holds.
std::size_t threadsBeforeThePool() {
    std::thread([] {}).join();
    auto count = threadCount();
    for (int unchanged = 0; unchanged < 20;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto now = threadCount();
        unchanged = now == count ? unchanged + 1 : 0;
        count = now;
    }
    return count;
}

// Whether the process comes down to `expected` threads within ten seconds: a
// joined thread may still be listed for a moment while the kernel lets it go.
bool threadsSettleAt(std::size_t expected) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (threadCount() != expected) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// The live reader that, at every folder it opens, notes how many threads the
// process has. Opening the folder "a" waits until every lane has got that far:
// by then each lane has examined its root's batch and holds the pool.
class CountingReader : public EntryReader {
public:
    CountingReader(std::barrier<>& start, std::atomic<std::size_t>& peak) : start_(start), peak_(peak) {}

    int openDirectoryAt(int directory, const char* name) const override {
        std::string_view path(name);
        if (path == "a" || path.ends_with("/a")) {
            std::call_once(started_, [this] { start_.arrive_and_wait(); });
        }
        auto now = threadCount();
        auto seen = peak_.load();
        while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
        }
        return EntryReader::openDirectoryAt(directory, name);
    }

private:
    std::barrier<>& start_;
    std::atomic<std::size_t>& peak_;
    mutable std::once_flag started_;
};

void makeTree(const test::TemporaryFolder& folder, const std::string& name) {
    for (const std::string& sub : {std::string(), std::string("/a"), std::string("/b"), std::string("/a/c")}) {
        for (int file = 0; file < 40; ++file) {
            folder.write(name + sub + "/f" + std::to_string(file), "x");
        }
    }
}

} // namespace

TEST(WalkerPool, EverySliceRunsOnceWithOrWithoutHelpers) {
    auto before = threadsBeforeThePool();
    auto pool = std::make_unique<WalkerPool>(3);
    for (std::size_t helpers : {0u, 1u, 3u, 8u}) {
        std::vector<std::atomic<int>> seen(1000);
        std::set<std::thread::id> threads;
        std::mutex mutex;
        pool->run(seen.size(), 7, helpers, [&](std::size_t begin, std::size_t end) {
            {
                std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
            }
            for (auto index = begin; index < end; ++index) {
                ++seen[index];
            }
        });
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](const auto& count) { return count == 1; }))
            << helpers << " helpers";
        EXPECT_LE(threads.size(), std::min<std::size_t>(helpers, 3) + 1);
        if (helpers == 0) {
            EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
        }
    }
    pool.reset();
    EXPECT_TRUE(threadsSettleAt(before));
}

TEST(WalkerPool, OnePoolWhileItIsHeldAndNoThreadsAfterItsLastUser) {
    auto before = threadsBeforeThePool();
    {
        auto first = WalkerPool::shared();
        auto second = WalkerPool::shared();
        EXPECT_EQ(first, second);
        EXPECT_EQ(first->threads(), WalkerPool::defaultThreads());
        EXPECT_EQ(threadCount(), before + first->threads());
    }
    EXPECT_TRUE(threadsSettleAt(before));
}

TEST(WalkerPool, ThreeSizersAtOnceShareTheHelpers) {
    test::TemporaryFolder folder;
    for (const auto* name : {"one", "two", "three"}) {
        makeTree(folder, name);
    }
    const std::size_t lanes = 3;
    std::barrier<> start(lanes);
    std::atomic<std::size_t> peak{0};
    auto before = threadsBeforeThePool();

    std::vector<std::int64_t> totals(lanes);
    {
        // The names outlive the walkers, which are joined as the block ends.
        const char* names[] = {"one", "two", "three"};
        std::vector<std::jthread> walkers;
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            walkers.emplace_back([&, lane] {
                DeduplicatingSizer sizer(PrivacyGate(folder / "home"), nullptr,
                                         std::make_shared<CountingReader>(start, peak));
                sizer.addRecursively(folder / names[lane]);
                totals[lane] = sizer.totalLogicalBytes();
            });
        }
    }

    EXPECT_GE(totals[0], 160);
    EXPECT_EQ(totals[1], totals[0]);
    EXPECT_EQ(totals[2], totals[0]);
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // The three lanes and the pool's helpers, nothing per walk.
    EXPECT_GE(peak.load(), before + lanes + WalkerPool::defaultThreads());
    EXPECT_LE(peak.load() - before, cores + 3);
    EXPECT_TRUE(threadsSettleAt(before));
}

// A helper reads at the I/O priority of the walk it serves: a background
// walk's helper at best-effort 7, a user's walk's helper at normal priority
// again afterwards, though the same thread served both.
TEST(WalkerPool, HelpersTakeOnTheOwnersIOPriority) {
    constexpr int background = (2 << 13) | 7;
    WalkerPool pool(1);
    auto helperPriority = [&pool] {
        std::mutex mutex;
        std::condition_variable helped;
        const int owner = ThreadPriority::currentThread();
        std::optional<int> seen;
        pool.run(2, 1, 1, [&](std::size_t, std::size_t) {
            std::unique_lock lock(mutex);
            if (ThreadPriority::currentThread() == owner) {
                // Hold the owner's slice until the helper has taken the other.
                helped.wait_for(lock, std::chrono::seconds(20), [&] { return seen.has_value(); });
            } else {
                seen = ThreadPriority::ioPriority();
                helped.notify_all();
            }
        });
        return seen;
    };
    std::optional<int> lowered;
    std::thread walker([&] {
        ThreadPriority::lowerForBackgroundWork();
        lowered = helperPriority();
    });
    walker.join();
    ASSERT_TRUE(lowered) << "the helper never took a slice";
    EXPECT_EQ(*lowered, background);
    const auto normal = helperPriority();
    ASSERT_TRUE(normal);
    EXPECT_EQ(*normal, ThreadPriority::ioPriority());
}
