// Times the large-and-duplicate search (the inventory walk, then the
// duplicate finder at a 1-byte minimum) on one folder, and jdupes -r -q on
// the same folder where it is installed.
//
//     DuplicateBench FOLDER [--repeat N] [--scale S] [--jdupes /usr/bin/jdupes]
//
// When FOLDER does not exist, the reproducible home-like tree of
// bench/make-tree is built there first (at scale S, default 1: about 240,000
// files and 2 GB, with duplicate sets, second hard links, sparse files and
// packages). The first pass warms the cache; then each side is
// timed N times (default 3) and the best time kept. Set and file counts of
// both are printed so they can be compared: jdupes also lists every further
// name of a hard-linked file, sparse files and files inside packages, which
// the engine counts once or keeps out of its sets. The last line holds every
// figure as key=value pairs and ends with the two that have targets: the
// peak resident memory (under 100,000,000 bytes) and the time against
// jdupes (at most 0.5).
#include "BenchSupport.h"
#include "Modules/LargeAndDuplicate/DuplicateFinder.h"
#include "Modules/LargeAndDuplicate/FileInventory.h"
#include "Services/Commands/CommandError.h"
#include "Services/Commands/CommandRunner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench::peakResidentBytes;

// The peak resident memory of one search stays under this, and its time at
// most this share of jdupes's.
constexpr long long peakTarget = 100000000;
constexpr double ratioTarget = 0.5;

struct EngineRun {
    double seconds = 0;
    long long filesRead = 0;
    long long candidates = 0;
    long long sets = 0;
    long long setFiles = 0;
    // What the walk kept: the candidates' records and their name table.
    long long recordBytes = 0;
    long long nameTableBytes = 0;
};

EngineRun runEngine(const fs::path& folder) {
    auto start = Clock::now();
    duruzivoza::FileInventory::Parts parts;
    parts.gate = std::make_shared<const duruzivoza::PrivacyGate>("/nonexistent-home-for-the-benchmark");
    duruzivoza::FileInventory inventory({{folder, false}}, {}, duruzivoza::LargeFileThresholds{1, 31536000, 20}, parts);
    auto found = inventory.scan({}, nullptr);
    auto duplicates = duruzivoza::DuplicateFinder().sets(found.names, found.candidates, {}, nullptr);
    EngineRun run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.filesRead = found.filesRead;
    run.candidates = static_cast<long long>(found.candidates.size());
    run.recordBytes = static_cast<long long>(found.candidates.capacity() * sizeof(duruzivoza::FileRecord));
    run.nameTableBytes = static_cast<long long>(found.names.memoryBytes());
    run.sets = static_cast<long long>(duplicates.sets.size());
    for (const auto& set : duplicates.sets) {
        run.setFiles += static_cast<long long>(set.members.size());
    }
    return run;
}

struct JdupesRun {
    double seconds = 0;
    long long sets = 0;
    long long files = 0;
};

std::optional<JdupesRun> runJdupes(const std::string& executable, const fs::path& folder) {
    auto start = Clock::now();
    duruzivoza::CommandOutput output;
    try {
        output = duruzivoza::CommandRunner::shared()->run(executable, {"-r", "-q", folder.string()});
    } catch (const duruzivoza::CommandError&) {
        return std::nullopt;
    }
    JdupesRun run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    bool inSet = false;
    std::string line;
    for (char c : output.standardOutput) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.empty()) {
            inSet = false;
        } else {
            if (!inSet) {
                run.sets += 1;
                inSet = true;
            }
            run.files += 1;
        }
        line.clear();
    }
    return run;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: DuplicateBench FOLDER [--repeat N] [--scale S] [--jdupes /usr/bin/jdupes]\n";
        return 2;
    }
    const fs::path folder = argv[1];
    int repeat = 3;
    double scale = 1.0;
    std::string jdupes = "/usr/bin/jdupes";
    for (int index = 2; index + 1 < argc; index += 2) {
        std::string option = argv[index];
        if (option == "--repeat") {
            repeat = std::max(1, std::atoi(argv[index + 1]));
        } else if (option == "--scale") {
            scale = std::atof(argv[index + 1]);
        } else if (option == "--jdupes") {
            jdupes = argv[index + 1];
        }
    }
    if (!bench::ensureHomeTree(folder, scale)) {
        std::cerr << "could not build the tree at " << folder << "\n";
        return 1;
    }
    const bool haveJdupes = ::access(jdupes.c_str(), X_OK) == 0;

    // Warm the cache.
    auto first = runEngine(folder);
    const long long peak = peakResidentBytes();
    if (haveJdupes) {
        (void)runJdupes(jdupes, folder);
    }
    double engineBest = first.seconds;
    std::optional<JdupesRun> jdupesBest;
    for (int pass = 0; pass < repeat; ++pass) {
        engineBest = std::min(engineBest, runEngine(folder).seconds);
        if (haveJdupes) {
            auto run = runJdupes(jdupes, folder);
            if (run && (!jdupesBest || run->seconds < jdupesBest->seconds)) {
                jdupesBest = run;
            }
        }
    }

    std::printf("folder           %s\n", folder.c_str());
    std::printf("files read       %lld (%lld candidates)\n", first.filesRead, first.candidates);
    std::printf("engine           %.3f s best of %d: %lld sets, %lld files in sets\n", engineBest, repeat + 1,
                first.sets, first.setFiles);
    if (jdupesBest) {
        std::printf("jdupes -r -q     %.3f s best of %d: %lld sets, %lld files in sets\n", jdupesBest->seconds, repeat,
                    jdupesBest->sets, jdupesBest->files);
        std::printf("engine / jdupes  %.3f (target at most %.2f)\n",
                    jdupesBest->seconds > 0 ? engineBest / jdupesBest->seconds : 0.0, ratioTarget);
    } else {
        std::printf("jdupes           not installed at %s\n", jdupes.c_str());
    }
    std::printf("candidates kept  %lld bytes of records, %lld bytes of name table\n", first.recordBytes,
                first.nameTableBytes);
    std::printf("peak memory      %lld bytes (target under %lld)\n", peak, peakTarget);
    const double ratio = jdupesBest && jdupesBest->seconds > 0 ? engineBest / jdupesBest->seconds : -1.0;
    std::printf("files=%lld candidates=%lld sets=%lld set_files=%lld engine_seconds=%.6f jdupes_seconds=%.6f "
                "jdupes_sets=%lld jdupes_files=%lld peak_bytes=%lld peak_target_bytes=%lld ratio=%.4f "
                "ratio_target=%.2f\n",
                first.filesRead, first.candidates, first.sets, first.setFiles, engineBest,
                jdupesBest ? jdupesBest->seconds : -1.0, jdupesBest ? jdupesBest->sets : -1LL,
                jdupesBest ? jdupesBest->files : -1LL, peak, peakTarget, ratio, ratioTarget);
    return 0;
}
