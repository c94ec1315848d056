// Times the large-and-duplicate search (the inventory walk, then the
// duplicate finder at a 1-byte minimum) on one folder, and jdupes -r -q on
// the same folder where it is installed.
//
//     DuplicateBench FOLDER [--repeat N] [--scale S] [--copies] [--jdupes /usr/bin/jdupes]
//
// When FOLDER does not exist, the reproducible home-like tree of
// bench/make-tree is built there first (at scale S, default 1: about 240,000
// files and 2 GB, with duplicate sets, second hard links, sparse files and
// packages); with --copies, the same home where about 70 % of the files are
// copies (make-tree --copies: the projects share most dependency packages).
// The first pass warms the cache; then the engine and jdupes are timed in
// turn, N times each (default 3), and the best time of each is kept. Set and
// file counts of both are printed so they can be compared: jdupes also lists
// every further name of a hard-linked file, sparse files and files inside
// packages, which the engine counts once or keeps out of its sets. The
// engine's peak resident memory is taken after its first pass, jdupes's from
// one more run of it under /usr/bin/time. The last line holds every
// figure as key=value pairs and ends with the targets: on the home tree at
// most 0.2 of jdupes's time and under 50,000,000 bytes; with --copies at most
// 0.5 of its time and no more memory than jdupes.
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

// On the home tree: the peak resident memory of one search stays under this,
// and its time at most this share of jdupes's.
constexpr long long peakTarget = 50000000;
constexpr double ratioTarget = 0.2;
// Where most files are copies: at most this share of jdupes's time, and no
// more memory than jdupes.
constexpr double copiesRatioTarget = 0.5;

// jdupes's peak resident memory in bytes, from one more run under
// /usr/bin/time (-1 without it). The bench's own children are forked copies
// of it before they start their program, so the children's usage of this
// process would count the bench's memory too.
long long jdupesPeakBytes(const std::string& executable, const fs::path& folder) {
    const std::string time = "/usr/bin/time";
    if (::access(time.c_str(), X_OK) != 0) {
        return -1;
    }
    try {
        auto output =
            duruzivoza::CommandRunner::live()->run(time, {"-f", "%M", executable, "-r", "-q", folder.string()});
        auto end = output.standardError.find_last_not_of("\n");
        if (end == std::string::npos) {
            return -1;
        }
        auto start = output.standardError.find_last_of('\n', end);
        start = start == std::string::npos ? 0 : start + 1;
        return std::atoll(output.standardError.substr(start, end + 1 - start).c_str()) * 1024;
    } catch (const duruzivoza::CommandError&) {
        return -1;
    }
}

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
    run.nameTableBytes = static_cast<long long>(found.names->memoryBytes());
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
        output = duruzivoza::CommandRunner::live()->run(executable, {"-r", "-q", folder.string()});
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
        std::cerr << "usage: DuplicateBench FOLDER [--repeat N] [--scale S] [--copies] [--jdupes /usr/bin/jdupes]\n";
        return 2;
    }
    const fs::path folder = argv[1];
    int repeat = 3;
    double scale = 1.0;
    bool copies = false;
    std::string jdupes = "/usr/bin/jdupes";
    for (int index = 2; index < argc; index += 2) {
        std::string option = argv[index];
        if (option == "--copies") {
            copies = true;
            --index;
            continue;
        }
        if (index + 1 >= argc) {
            break;
        }
        if (option == "--repeat") {
            repeat = std::max(1, std::atoi(argv[index + 1]));
        } else if (option == "--scale") {
            scale = std::atof(argv[index + 1]);
        } else if (option == "--jdupes") {
            jdupes = argv[index + 1];
        }
    }
    if (!bench::ensureHomeTree(folder, scale, copies)) {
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
                    jdupesBest->seconds > 0 ? engineBest / jdupesBest->seconds : 0.0,
                    copies ? copiesRatioTarget : ratioTarget);
    } else {
        std::printf("jdupes           not installed at %s\n", jdupes.c_str());
    }
    std::printf("candidates kept  %lld bytes of records, %lld bytes of name table\n", first.recordBytes,
                first.nameTableBytes);
    const long long jdupesPeak = haveJdupes ? jdupesPeakBytes(jdupes, folder) : -1;
    const long long memoryTarget = copies ? jdupesPeak : peakTarget;
    const double timeTarget = copies ? copiesRatioTarget : ratioTarget;
    std::printf("peak memory      %lld bytes (jdupes %lld; target %s %lld)\n", peak, jdupesPeak,
                copies ? "at most jdupes's" : "under", memoryTarget);
    const double ratio = jdupesBest && jdupesBest->seconds > 0 ? engineBest / jdupesBest->seconds : -1.0;
    const bool met =
        ratio >= 0 && ratio <= timeTarget && memoryTarget > 0 && (copies ? peak <= memoryTarget : peak < memoryTarget);
    std::printf("files=%lld candidates=%lld sets=%lld set_files=%lld engine_seconds=%.6f jdupes_seconds=%.6f "
                "jdupes_sets=%lld jdupes_files=%lld jdupes_peak_bytes=%lld load_average=%.2f peak_bytes=%lld "
                "peak_target_bytes=%lld ratio=%.4f ratio_target=%.2f met=%s\n",
                first.filesRead, first.candidates, first.sets, first.setFiles, engineBest,
                jdupesBest ? jdupesBest->seconds : -1.0, jdupesBest ? jdupesBest->sets : -1LL,
                jdupesBest ? jdupesBest->files : -1LL, jdupesPeak, bench::loadAverage(), peak, memoryTarget, ratio,
                timeTarget, met ? "yes" : "no");
    return 0;
}
