// Times one read of the process table against ps on the same table.
//
//     ProcessSnapshotBench [--children N] [--rounds N] [--ps /usr/bin/ps]
//
// Starts N child processes of its own (default 2000) that only wait, so the
// table is about as large as a busy desktop's. Then ProcessList::snapshot()
// and "ps -eo pid,rss" are each run the given number of rounds (default 10),
// one after the other in each round, and the best time of each is kept; both
// run on the processor the program started on (on a machine whose processors
// differ in speed, as a virtual machine's may, which processor each of the
// two happened to run on would otherwise decide the ratio). For
// comparison it also times what the memory tab does every few seconds (a
// snapshot and the 12 heaviest holders, whose private memory is read) and a
// snapshot that reads every process's private memory. The children are ended
// by pid at the end.
//
// The target: a snapshot costs no more than ps on the same table (elapsed
// time, ratio at most 1). The processor time of both is printed too. The
// last line holds every figure as key=value pairs, the target and whether it
// was met.
#include "BenchSupport.h"
#include "Modules/Memory/MemoryHolders.h"
#include "Platform/ProcessProbe.h"
#include "Services/Processes/ProcessList.h"

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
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

// Processor time (user and system) this process has used so far.
double ownProcessorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return bench::cpuSeconds(usage.ru_utime) + bench::cpuSeconds(usage.ru_stime);
}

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

    // ps inherits this.
    const int processor = ::sched_getcpu();
    if (processor >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(processor, &one);
        if (::sched_setaffinity(0, sizeof one, &one) != 0) {
            std::perror("sched_setaffinity");
        }
    }

    const duruzivoza::ProcessList list("/proc", duruzivoza::ProcessProbe::live());
    double bestSnapshot = 1e9;
    double bestPs = 1e9;
    double bestSnapshotProcessor = 1e9;
    double bestPsProcessor = 1e9;
    double bestHolders = 1e9;
    double bestPrivate = 1e9;
    std::size_t heaviest = 0;
    std::size_t measured = 0;
    std::size_t processes = 0;
    bool psFailed = false;
    for (int round = 0; round < rounds; ++round) {
        const double processorBefore = ownProcessorSeconds();
        auto start = Clock::now();
        auto snapshot = list.snapshot();
        bestSnapshot = std::min(bestSnapshot, seconds(Clock::now() - start));
        bestSnapshotProcessor = std::min(bestSnapshotProcessor, ownProcessorSeconds() - processorBefore);
        processes = snapshot.size();

        auto listed = bench::run(ps, {"-eo", "pid,rss"});
        if (!listed || listed->exitStatus != 0) {
            std::cerr << "ps could not list the table\n";
            psFailed = true;
            break;
        }
        bestPs = std::min(bestPs, listed->seconds);
        bestPsProcessor = std::min(bestPsProcessor, listed->userSeconds + listed->systemSeconds);

        start = Clock::now();
        heaviest =
            duruzivoza::MemoryHolders::heaviest(list.snapshot(), ::getpid(), 12, {}, list.privateMemoryReader()).size();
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

    std::printf("children=%zu rounds=%d processor=%d\n", started.size(), rounds, processor);
    std::printf("holders=%zu memory_tab_seconds=%.4f measured=%zu all_private_seconds=%.4f\n", heaviest, bestHolders,
                measured, bestPrivate);
    if (!psFailed) {
        // Processor time, which a busy machine disturbs less than elapsed time.
        std::printf("snapshot_processor_seconds=%.4f ps_processor_seconds=%.4f processor_ratio=%.2f\n",
                    bestSnapshotProcessor, bestPsProcessor,
                    bestPsProcessor > 0 ? bestSnapshotProcessor / bestPsProcessor : 0.0);
    }
    constexpr double target = 1.0;
    if (psFailed) {
        std::printf("processes=%zu snapshot_seconds=%.4f ps_seconds=unavailable ratio=unavailable target_ratio=%.2f "
                    "met=unknown\n",
                    processes, bestSnapshot, target);
        return 1;
    }
    const double ratio = bestSnapshot / bestPs;
    std::printf("processes=%zu snapshot_seconds=%.4f ps_seconds=%.4f ratio=%.2f target_ratio=%.2f met=%s\n", processes,
                bestSnapshot, bestPs, ratio, target, ratio <= target ? "yes" : "no");
    return 0;
}
