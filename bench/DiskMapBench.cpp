// Times the disk-map walk over one folder and compares it with du -s and,
// where installed, gdu.
//
//     DiskMapBench FOLDER [--repeat N] [--scale S]
//
// When FOLDER does not exist, bench/make-tree builds the home-like tree there
// first (at scale S, default 1: about 240,000 files and 2 GB). The first pass
// warms the cache (du, gdu, the sizer and the walk once each, untimed except
// for the walk's peak memory). Then the walk (limits 8, 24, 192, 0.4 s), du -s
// and gdu -npc are each timed N times (default 5), alternating, and the best
// time of each is kept. The walk's total must equal the deduplicating sizer's
// and du -s's over the same folder (folders' own blocks included). The last line holds every figure as key=value
// pairs, ending with the targets: the walk at most half gdu's time, no slower
// than du, and at most 1.5 times the sizer alone on the same tree, with the
// load average at the end of the run and whether all three were met.
#include "BenchSupport.h"
#include "Live/Live.h"
#include "Measurement/DeduplicatingSizer.h"
#include "Measurement/PrivacyGate.h"
#include "Modules/DiskMap/DiskMapWalk.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace {

const std::filesystem::path benchHome = "/nonexistent-home-for-the-benchmark";

struct WalkRun {
    double seconds = 0;
    double userSeconds = 0;
    double systemSeconds = 0;
    int published = 0;
    duruzivoza::DiskMapTree tree;
};

WalkRun walk(const std::filesystem::path& folder) {
    duruzivoza::DiskMapWalk request(folder, false, duruzivoza::DiskMapWalk::Limits{8, 24, 192, 0.4}, benchHome,
                                    duruzivoza::Live::diskMapWalkParts());
    WalkRun result;
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    auto start = bench::Clock::now();
    result.tree = request.run({}, [&](const duruzivoza::DiskMapTree&) { ++result.published; });
    result.seconds = std::chrono::duration<double>(bench::Clock::now() - start).count();
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    result.userSeconds = bench::cpuSeconds(after.ru_utime) - bench::cpuSeconds(before.ru_utime);
    result.systemSeconds = bench::cpuSeconds(after.ru_stime) - bench::cpuSeconds(before.ru_stime);
    return result;
}

struct Best {
    double seconds = -1;
    double userSeconds = 0;
    double systemSeconds = 0;

    void offer(double wall, double user, double system) {
        if (seconds < 0 || wall < seconds) {
            seconds = wall;
            userSeconds = user;
            systemSeconds = system;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: DiskMapBench FOLDER [--repeat N] [--scale S]\n";
        return 2;
    }
    std::filesystem::path folder = argv[1];
    int repeat = 5;
    double scale = 1.0;
    for (int index = 2; index + 1 < argc; index += 2) {
        std::string option = argv[index];
        if (option == "--repeat") {
            repeat = std::max(1, std::atoi(argv[index + 1]));
        } else if (option == "--scale") {
            scale = std::atof(argv[index + 1]);
        }
    }
    if (!bench::ensureHomeTree(folder, scale)) {
        std::cerr << "DiskMapBench: the tree could not be built at " << folder << "\n";
        return 1;
    }

    const std::string du = "/usr/bin/du";
    const std::string gdu = bench::installed({"/usr/bin/gdu", "/usr/local/bin/gdu", "/usr/bin/gdu-go"});
    const std::vector<std::string> duArguments{"-s", "--block-size=1", folder.string()};
    const std::vector<std::string> gduArguments{"-npc", folder.string()};

    // Warm the cache, and take the sizer's total as the reference.
    bench::run(du, duArguments);
    if (!gdu.empty()) {
        bench::run(gdu, gduArguments);
    }
    duruzivoza::DeduplicatingSizer sizer{duruzivoza::PrivacyGate(benchHome)};
    sizer.beginSection();
    sizer.addRecursively(folder);

    long long before = bench::peakResidentBytes();
    auto first = walk(folder);
    long long peak = bench::peakResidentBytes();

    Best walkBest;
    Best sizerBest;
    Best duBest;
    Best gduBest;
    walkBest.offer(first.seconds, first.userSeconds, first.systemSeconds);
    long long duBytes = -1;
    for (int pass = 0; pass < repeat; ++pass) {
        auto next = walk(folder);
        walkBest.offer(next.seconds, next.userSeconds, next.systemSeconds);
        {
            duruzivoza::DeduplicatingSizer alone{duruzivoza::PrivacyGate(benchHome)};
            auto start = bench::Clock::now();
            alone.beginSection();
            alone.addRecursively(folder);
            sizerBest.offer(std::chrono::duration<double>(bench::Clock::now() - start).count(), 0, 0);
        }
        if (auto duRun = bench::run(du, duArguments); duRun && duRun->exitStatus == 0) {
            duBytes = std::atoll(duRun->output.c_str());
            duBest.offer(duRun->seconds, duRun->userSeconds, duRun->systemSeconds);
        }
        if (!gdu.empty()) {
            if (auto gduRun = bench::run(gdu, gduArguments); gduRun && gduRun->exitStatus == 0) {
                gduBest.offer(gduRun->seconds, gduRun->userSeconds, gduRun->systemSeconds);
            }
        }
    }

    const auto& tree = first.tree;
    bool totalsEqual = tree.allocatedBytes() == sizer.totalAllocatedBytes() && tree.allocatedBytes() == duBytes;
    double duRatio = duBest.seconds > 0 ? walkBest.seconds / duBest.seconds : -1;
    double gduRatio = gduBest.seconds > 0 ? walkBest.seconds / gduBest.seconds : -1;
    double sizerRatio = sizerBest.seconds > 0 ? walkBest.seconds / sizerBest.seconds : -1;
    bool met = gduBest.seconds > 0 && gduRatio <= 0.5 && duRatio <= 1.0 && sizerRatio <= 1.5;
    long long entries = sizer.countedFiles() + sizer.countedDirectories() + sizer.duplicateIdentityFiles() +
                        sizer.duplicateCloneFiles() + sizer.unreadableFiles();

    std::printf("folder            %s\n", folder.c_str());
    std::printf("entries           %lld (%lld files counted, %lld counted once, %lld unreadable)\n", entries,
                static_cast<long long>(tree.filesCounted), static_cast<long long>(tree.countedOnceFiles),
                static_cast<long long>(tree.unreadableCount));
    std::printf("walk              %.3f s best of %d (user %.3f s, system %.3f s), %d partial trees\n",
                walkBest.seconds, repeat + 1, walkBest.userSeconds, walkBest.systemSeconds, first.published);
    std::printf("sizer alone       %.3f s best of %d\n", sizerBest.seconds, repeat);
    std::printf("du -s             %.3f s best of %d\n", duBest.seconds, repeat);
    if (!gdu.empty()) {
        std::printf("gdu -npc          %.3f s best of %d (user %.3f s, system %.3f s)\n", gduBest.seconds, repeat,
                    gduBest.userSeconds, gduBest.systemSeconds);
    } else {
        std::printf("gdu -npc          not installed (scripts/bootstrap --bench)\n");
    }
    std::printf("walk / du         %.3f\n", duRatio);
    std::printf("walk / gdu        %.3f\n", gduRatio);
    std::printf("walk / sizer      %.3f\n", sizerRatio);
    std::printf("allocated bytes   %lld (sizer %lld, du -s %lld)%s\n", static_cast<long long>(tree.allocatedBytes()),
                static_cast<long long>(sizer.totalAllocatedBytes()), duBytes, totalsEqual ? "" : "  TOTALS DIFFER");
    std::printf("peak memory       %lld bytes (grew %lld during the first walk)\n", peak, peak - before);
    std::printf("entries=%lld files=%lld counted_once=%lld unreadable=%lld walk_seconds=%.6f walk_user_seconds=%.6f "
                "walk_system_seconds=%.6f partial_trees=%d sizer_seconds=%.6f du_seconds=%.6f gdu_seconds=%.6f "
                "gdu_user_seconds=%.6f "
                "gdu_system_seconds=%.6f walk_to_du_ratio=%.4f walk_to_gdu_ratio=%.4f allocated_bytes=%lld "
                "sizer_bytes=%lld du_bytes=%lld totals_equal=%d peak_memory_bytes=%lld memory_growth_bytes=%lld "
                "load_average=%.2f walk_to_sizer_ratio=%.4f target_walk_to_gdu_ratio=0.5 "
                "target_walk_to_du_ratio=1.0 target_walk_to_sizer_ratio=1.5 met=%s\n",
                entries, static_cast<long long>(tree.filesCounted), static_cast<long long>(tree.countedOnceFiles),
                static_cast<long long>(tree.unreadableCount), walkBest.seconds, walkBest.userSeconds,
                walkBest.systemSeconds, first.published, sizerBest.seconds, duBest.seconds, gduBest.seconds,
                gduBest.userSeconds, gduBest.systemSeconds, duRatio, gduRatio,
                static_cast<long long>(tree.allocatedBytes()), static_cast<long long>(sizer.totalAllocatedBytes()),
                duBytes, totalsEqual ? 1 : 0, peak, peak - before, bench::loadAverage(), sizerRatio,
                met ? "yes" : "no");
    return totalsEqual ? 0 : 1;
}
