// Times the large-and-duplicate search (the inventory walk, then the
// duplicate finder at a 1-byte minimum) on one folder, and jdupes -r -q on
// the same folder where it is installed.
//
//     DuplicateBench FOLDER [--repeat N] [--jdupes /usr/bin/jdupes]
//
// When FOLDER does not exist, a small reproducible tree is built there first
// (folders of small files, some of them copies, hard links, sparse files and
// a few large copies). The first pass warms the cache; then each side is
// timed N times (default 3) and the best time kept. Set and file counts of
// both are printed so they can be compared: jdupes also lists every further
// name of a hard-linked file, sparse files and files inside packages, which
// the engine counts once or keeps out of its sets. The last line holds every
// figure as key=value pairs.
#include "BenchSupport.h"
#include "Modules/Cache/CommandError.h"
#include "Modules/Cache/CommandRunner.h"
#include "Modules/LargeAndDuplicate/DuplicateFinder.h"
#include "Modules/LargeAndDuplicate/FileInventory.h"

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

// A small linear congruential generator: the same tree every time.
struct Sequence {
    unsigned long long state = 20240601;
    unsigned long long next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    }
};

bool writeFile(const fs::path& path, const std::string& bytes, long long holeAfter = 0) {
    int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        return false;
    }
    bool ok = ::write(descriptor, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    if (ok && holeAfter > 0) {
        ok = ::ftruncate(descriptor, static_cast<off_t>(bytes.size()) + holeAfter) == 0;
    }
    return ::close(descriptor) == 0 && ok;
}

// 200 folders of 100 files (1 to 16 KiB, every tenth a copy of an earlier
// one, every fiftieth a second hard link), 8 sparse files and 12 files of
// 2 MiB in pairs of equal contents.
bool buildTree(const fs::path& root) {
    Sequence sequence;
    std::vector<std::string> earlier;
    std::error_code error;
    fs::create_directories(root, error);
    if (error) {
        return false;
    }
    for (int folder = 0; folder < 200; ++folder) {
        const fs::path directory = root / ("d" + std::to_string(folder / 20)) / ("f" + std::to_string(folder));
        fs::create_directories(directory, error);
        for (int file = 0; file < 100; ++file) {
            const fs::path path = directory / ("file" + std::to_string(file) + ".dat");
            if (file % 50 == 49) {
                fs::create_hard_link(directory / "file0.dat", path, error);
                continue;
            }
            std::string bytes;
            if (file % 10 == 9 && !earlier.empty()) {
                bytes = earlier[sequence.next() % earlier.size()];
            } else {
                bytes.resize(1 + sequence.next() % 16384);
                for (auto& byte : bytes) {
                    byte = static_cast<char>(sequence.next());
                }
                if (earlier.size() < 500) {
                    earlier.push_back(bytes);
                }
            }
            if (!writeFile(path, bytes)) {
                return false;
            }
        }
    }
    for (int i = 0; i < 8; ++i) {
        if (!writeFile(root / ("disk" + std::to_string(i) + ".img"), "sparse", 64ll << 20)) {
            return false;
        }
    }
    for (int pair = 0; pair < 6; ++pair) {
        std::string bytes(2 << 20, '\0');
        for (auto& byte : bytes) {
            byte = static_cast<char>(sequence.next());
        }
        for (int copy = 0; copy < 2; ++copy) {
            if (!writeFile(root / ("large" + std::to_string(pair) + "-" + std::to_string(copy) + ".bin"), bytes)) {
                return false;
            }
        }
    }
    return true;
}

struct EngineRun {
    double seconds = 0;
    long long filesRead = 0;
    long long candidates = 0;
    long long sets = 0;
    long long setFiles = 0;
};

EngineRun runEngine(const fs::path& folder) {
    auto start = Clock::now();
    duruzivoza::FileInventory::Parts parts;
    parts.gate = std::make_shared<const duruzivoza::PrivacyGate>("/nonexistent-home-for-the-benchmark");
    duruzivoza::FileInventory inventory({{folder, false}}, {}, duruzivoza::LargeFileThresholds{1, 31536000, 20}, parts);
    auto found = inventory.scan({}, nullptr);
    auto duplicates = duruzivoza::DuplicateFinder().sets(found.candidates, {}, nullptr);
    EngineRun run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.filesRead = found.filesRead;
    run.candidates = static_cast<long long>(found.candidates.size());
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
        std::cerr << "usage: DuplicateBench FOLDER [--repeat N] [--jdupes /usr/bin/jdupes]\n";
        return 2;
    }
    const fs::path folder = argv[1];
    int repeat = 3;
    std::string jdupes = "/usr/bin/jdupes";
    for (int index = 2; index + 1 < argc; index += 2) {
        std::string option = argv[index];
        if (option == "--repeat") {
            repeat = std::max(1, std::atoi(argv[index + 1]));
        } else if (option == "--jdupes") {
            jdupes = argv[index + 1];
        }
    }
    std::error_code error;
    if (!fs::exists(folder, error)) {
        std::printf("building a tree at %s\n", folder.c_str());
        if (!buildTree(folder)) {
            std::cerr << "could not build the tree at " << folder << "\n";
            return 1;
        }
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
        std::printf("engine / jdupes  %.3f\n", jdupesBest->seconds > 0 ? engineBest / jdupesBest->seconds : 0.0);
    } else {
        std::printf("jdupes           not installed at %s\n", jdupes.c_str());
    }
    std::printf("peak memory      %lld bytes\n", peak);
    std::printf("files=%lld candidates=%lld sets=%lld set_files=%lld engine_seconds=%.6f jdupes_seconds=%.6f "
                "jdupes_sets=%lld jdupes_files=%lld ratio=%.4f peak_bytes=%lld\n",
                first.filesRead, first.candidates, first.sets, first.setFiles, engineBest,
                jdupesBest ? jdupesBest->seconds : -1.0, jdupesBest ? jdupesBest->sets : -1LL,
                jdupesBest ? jdupesBest->files : -1LL,
                jdupesBest && jdupesBest->seconds > 0 ? engineBest / jdupesBest->seconds : -1.0, peak);
    return 0;
}
