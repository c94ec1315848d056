// Measures one folder with the deduplicating sizer and compares it with
// GNU du and, where installed, gdu on the same tree.
//
//     SizerBench FOLDER [--repeat N] [--du /usr/bin/du]
//
// The first pass warms the cache (du, gdu and the sizer once each, untimed
// except for the peak memory of the sizer, which is read from VmHWM). Then the
// sizer, du -s and gdu -npc are each timed N times (default 5), alternating,
// and the best time of each is kept. The last line holds every figure as
// key=value pairs (the sizer's allocated bytes are du's, folders' own blocks
// included), ending with the two ratios and their targets: the sizer no
// slower than gdu on a quiet machine, and no slower than du while the machine
// is busy (a build with as many jobs as cores beside it), with the load
// average at the end of the run.
#include "BenchSupport.h"
#include "Measurement/DeduplicatingSizer.h"
#include "Measurement/PrivacyGate.h"
#include "Services/Commands/CommandError.h"
#include "Services/Commands/CommandRunner.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::cpuSeconds;
using bench::peakResidentBytes;
using bench::run;

struct SizerRun {
    double seconds = 0;
    double userSeconds = 0;
    double systemSeconds = 0;
    duruzivoza::DeduplicatingSizer sizer;
};

SizerRun measure(const std::filesystem::path& folder, const duruzivoza::PrivacyGate& gate) {
    SizerRun result{0, 0, 0, duruzivoza::DeduplicatingSizer(gate)};
    rusage usageBefore{};
    ::getrusage(RUSAGE_SELF, &usageBefore);
    auto start = Clock::now();
    result.sizer.beginSection();
    result.sizer.addRecursively(folder);
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    rusage usageAfter{};
    ::getrusage(RUSAGE_SELF, &usageAfter);
    result.userSeconds = cpuSeconds(usageAfter.ru_utime) - cpuSeconds(usageBefore.ru_utime);
    result.systemSeconds = cpuSeconds(usageAfter.ru_stime) - cpuSeconds(usageBefore.ru_stime);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: SizerBench FOLDER [--repeat N] [--du /usr/bin/du]\n";
        return 2;
    }
    std::filesystem::path folder = argv[1];
    int repeat = 5;
    std::string duPath = "/usr/bin/du";
    for (int index = 2; index + 1 < argc; index += 2) {
        std::string option = argv[index];
        if (option == "--repeat") {
            repeat = std::max(1, std::atoi(argv[index + 1]));
        } else if (option == "--du") {
            duPath = argv[index + 1];
        }
    }
    // The tree is measured as it is: no personal folders in the way.
    duruzivoza::PrivacyGate gate("/nonexistent-home-for-the-benchmark");

    const std::vector<std::string> duArguments{"-s", "--block-size=1", folder.string()};
    auto warmDu = run(duPath, duArguments); // also warms the cache
    const std::string gdu = bench::installed({"/usr/bin/gdu", "/usr/local/bin/gdu", "/usr/bin/gdu-go"});
    const std::vector<std::string> gduArguments{"-npc", folder.string()};
    if (!gdu.empty()) {
        run(gdu, gduArguments);
    }

    long long before = peakResidentBytes();
    auto first = measure(folder, gate);
    long long peak = peakResidentBytes();
    const auto& sizer = first.sizer;
    long long entries =
        sizer.countedFiles() + sizer.countedDirectories() + sizer.duplicateIdentityFiles() + sizer.unreadableFiles();
    long long identities = static_cast<long long>(sizer.seenIdentityCount());

    // Alternate the two so that both see the same state of the machine.
    double sizerBest = first.seconds;
    double sizerUser = first.userSeconds;
    double sizerSystem = first.systemSeconds;
    double duBest = -1;
    double duUser = 0;
    double duSystem = 0;
    long long duBytes = -1;
    double gduBest = -1;
    for (int pass = 0; pass < repeat; ++pass) {
        if (!gdu.empty()) {
            if (auto gduRun = run(gdu, gduArguments); gduRun && gduRun->exitStatus == 0) {
                if (gduBest < 0 || gduRun->seconds < gduBest) {
                    gduBest = gduRun->seconds;
                }
            }
        }
        auto sizerRun = measure(folder, gate);
        if (sizerRun.seconds < sizerBest) {
            sizerBest = sizerRun.seconds;
            sizerUser = sizerRun.userSeconds;
            sizerSystem = sizerRun.systemSeconds;
        }
        auto duRun = run(duPath, duArguments);
        if (!duRun || duRun->exitStatus != 0) {
            continue;
        }
        duBytes = std::atoll(duRun->output.c_str());
        if (duBest < 0 || duRun->seconds < duBest) {
            duBest = duRun->seconds;
            duUser = duRun->userSeconds;
            duSystem = duRun->systemSeconds;
        }
    }
    (void)warmDu;

    double entriesPerSecond = sizerBest > 0 ? static_cast<double>(entries) / sizerBest : 0;
    long long growth = peak - before;
    double bytesPerEntry = identities > 0 ? static_cast<double>(growth) / static_cast<double>(identities) : 0;
    double ratio = duBest > 0 ? sizerBest / duBest : -1;
    double gduRatio = gduBest > 0 ? sizerBest / gduBest : -1;

    std::printf("folder            %s\n", folder.c_str());
    std::printf("entries           %lld (%lld files, %lld folders, %lld repeated, %lld unreadable)\n", entries,
                static_cast<long long>(sizer.countedFiles()), static_cast<long long>(sizer.countedDirectories()),
                static_cast<long long>(sizer.duplicateIdentityFiles()),
                static_cast<long long>(sizer.unreadableFiles()));
    std::printf("sizer             %.3f s best of %d (user %.3f s, system %.3f s), %.0f entries/s\n", sizerBest,
                repeat + 1, sizerUser, sizerSystem, entriesPerSecond);
    std::printf("du -s             %.3f s best of %d (user %.3f s, system %.3f s)\n", duBest, repeat, duUser, duSystem);
    if (!gdu.empty()) {
        std::printf("gdu -npc          %.3f s best of %d\n", gduBest, repeat);
    } else {
        std::printf("gdu -npc          not installed (scripts/bootstrap --bench)\n");
    }
    std::printf("sizer / du        %.3f\n", ratio);
    std::printf("sizer / gdu       %.3f\n", gduRatio);
    std::printf("allocated bytes   %lld (du -s %lld)%s\n", static_cast<long long>(sizer.totalAllocatedBytes()), duBytes,
                sizer.totalAllocatedBytes() == duBytes ? "" : "  TOTALS DIFFER");
    std::printf("logical bytes     %lld\n", static_cast<long long>(sizer.totalLogicalBytes()));
    std::printf("peak memory       %lld bytes (grew %lld during the first measurement, %.1f bytes per object)\n", peak,
                growth, bytesPerEntry);
    std::printf("entries=%lld files=%lld folders=%lld repeated=%lld unreadable=%lld sizer_seconds=%.6f "
                "sizer_user_seconds=%.6f sizer_system_seconds=%.6f entries_per_second=%.0f du_seconds=%.6f "
                "du_user_seconds=%.6f du_system_seconds=%.6f sizer_to_du_ratio=%.4f allocated_bytes=%lld "
                "logical_bytes=%lld reclaimable_bytes=%lld du_bytes=%lld peak_memory_bytes=%lld "
                "memory_growth_bytes=%lld bytes_per_object=%.1f gdu_seconds=%.6f load_average=%.2f "
                "sizer_to_gdu_ratio=%.4f target_quiet_sizer_to_gdu_ratio=1.0 target_busy_sizer_to_du_ratio=1.0\n",
                entries, static_cast<long long>(sizer.countedFiles()),
                static_cast<long long>(sizer.countedDirectories()),
                static_cast<long long>(sizer.duplicateIdentityFiles()), static_cast<long long>(sizer.unreadableFiles()),
                sizerBest, sizerUser, sizerSystem, entriesPerSecond, duBest, duUser, duSystem, ratio,
                static_cast<long long>(sizer.totalAllocatedBytes()), static_cast<long long>(sizer.totalLogicalBytes()),
                static_cast<long long>(sizer.reclaimableAllocatedBytes()), duBytes, peak, growth, bytesPerEntry,
                gduBest, bench::loadAverage(), gduRatio);
    return 0;
}
