// Times one read of the process table against ps on the same table.
//
//     ProcessSnapshotBench [--children N] [--rounds N] [--ps /usr/bin/ps]
//
// Starts N child processes of its own (default 2000) that only wait, so the
// table is about as large as a busy desktop's. Then ProcessList::snapshot()
// and "ps -eo pid,rss" are each run the given number of rounds (default 10),
// one after the other in each round, and the best time of each is kept. For
// comparison it also times what the memory tab does every few seconds (a
// snapshot and the 12 heaviest holders, whose private memory is read) and a
// snapshot that reads every process's private memory. The children are ended
// by pid at the end.
//
// The target: a snapshot costs no more than ps on the same table (ratio at
// most 1). The last line holds every figure as key=value pairs, the target
// and whether it was met.
#include "Modules/Cache/CommandRunner.h"
#include "Modules/Memory/MemoryHolders.h"
#include "Modules/Memory/ProcessList.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

} // namespace

int main(int argc, char** argv) {
    int children = 2000;
    int rounds = 10;
    std::string ps = "/usr/bin/ps";
    for (int index = 1; index + 1 < argc; index += 2) {
        std::string option = argv[index];
        if (option == "--children") {
            children = std::max(0, std::atoi(argv[index + 1]));
        } else if (option == "--rounds") {
            rounds = std::max(1, std::atoi(argv[index + 1]));
        } else if (option == "--ps") {
            ps = argv[index + 1];
        } else {
            std::cerr << "unknown option " << option << "\n";
            return 2;
        }
    }

    std::vector<pid_t> started;
    started.reserve(static_cast<std::size_t>(children));
    for (int index = 0; index < children; ++index) {
        pid_t child = ::fork();
        if (child < 0) {
            std::perror("fork");
            break;
        }
        if (child == 0) {
            while (true) {
                ::pause();
            }
        }
        started.push_back(child);
    }

    duruzivoza::ProcessList list;
    duruzivoza::CommandRunner runner;
    double bestSnapshot = 1e9;
    double bestPs = 1e9;
    double bestHolders = 1e9;
    double bestPrivate = 1e9;
    std::size_t heaviest = 0;
    std::size_t measured = 0;
    std::size_t processes = 0;
    bool psFailed = false;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        auto snapshot = list.snapshot();
        bestSnapshot = std::min(bestSnapshot, seconds(Clock::now() - start));
        processes = snapshot.size();

        start = Clock::now();
        try {
            // Fails (throws) unless ps exits with status 0.
            runner.run(ps, {"-eo", "pid,rss"});
        } catch (const std::exception& error) {
            std::cerr << "ps: " << error.what() << "\n";
            psFailed = true;
        }
        bestPs = std::min(bestPs, seconds(Clock::now() - start));

        start = Clock::now();
        heaviest = duruzivoza::MemoryHolders::heaviest(list.snapshot(), ::getpid(), 12).size();
        bestHolders = std::min(bestHolders, seconds(Clock::now() - start));

        start = Clock::now();
        measured = list.snapshot(duruzivoza::ProcessList::Footprints::privateMemory).size();
        bestPrivate = std::min(bestPrivate, seconds(Clock::now() - start));
    }

    for (auto child : started) {
        ::kill(child, SIGKILL);
    }
    for (auto child : started) {
        ::waitpid(child, nullptr, 0);
    }

    std::printf("children=%zu rounds=%d\n", started.size(), rounds);
    std::printf("holders=%zu memory_tab_seconds=%.4f measured=%zu all_private_seconds=%.4f\n", heaviest, bestHolders,
                measured, bestPrivate);
    constexpr double target = 1.0;
    if (psFailed) {
        std::printf("processes=%zu snapshot_seconds=%.4f ps_seconds=unavailable ratio=unavailable target_ratio=%.2f "
                    "met=unknown\n",
                    processes, bestSnapshot, target);
        return 1;
    }
    const double ratio = bestSnapshot / bestPs;
    std::printf("processes=%zu snapshot_seconds=%.4f ps_seconds=%.4f ratio=%.2f target_ratio=%.2f met=%s\n",
                processes, bestSnapshot, bestPs, ratio, target, ratio <= target ? "yes" : "no");
    return 0;
}
