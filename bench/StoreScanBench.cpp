// Full scans of the application store over a generated home folder, against
// the same cleaners run on three plain threads.
//
//     StoreScanBench [HOME] [--repeat N] [--folders F] [--files N]
//
// Without HOME a home is generated in a temporary folder and removed at the
// end: F top folders (default 12) shaped like caches and junk (nested
// folders of small files, some larger "downloads"), N files each (default
// 15000), sizes from a fixed pseudo-random sequence. Each top folder is read by
// one bench cleaner that measures it with the location measurer as one row
// and reports progress (the registry holds only the container module so far;
// landed modules replace these cleaners).
//
// Every pass runs the cleaners once on three plain threads (cleaners_seconds)
// and once as a full store scan (scan_seconds); the best of N passes
// (default 3) of each is kept. overhead = (scan - cleaners) / scan; the
// target is below 5 %. The last line holds every figure as key=value.
#include "BenchSupport.h"
#include "Measurement/LocationMeasurer.h"
#include "Model/CleanupLocation.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StoreParts.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using bench::peakResidentBytes;

// A small linear congruential generator: the same home every run.
struct Sequence {
    std::uint64_t state = 20241212;
    std::uint64_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 33;
    }
};

void generateHome(const fs::path& home, int folders, int filesPerFolder) {
    Sequence sequence;
    const std::string filler(64 * 1024, 'x');
    for (int f = 0; f < folders; ++f) {
        const fs::path top = home / ("top-" + std::to_string(f));
        const bool junk = f % 3 == 2;
        for (int i = 0; i < filesPerFolder; ++i) {
            // Caches: folders of up to 50 small files, three levels deep; junk: flat, larger files.
            const fs::path folder =
                junk ? top / ("batch-" + std::to_string(i / 500))
                     : top / ("app-" + std::to_string(i / 1000)) / ("shard-" + std::to_string((i / 50) % 20)) / "data";
            if (i % 50 == 0 || (junk && i % 500 == 0)) {
                fs::create_directories(folder);
            }
            const std::size_t size = junk ? sequence.next() % filler.size() : sequence.next() % 8192;
            std::ofstream(folder / ("file-" + std::to_string(i)))
                .write(filler.data(), static_cast<std::streamsize>(size));
        }
    }
}

// One top folder of the home, measured as one row.
class TopFolderCleaner final : public duruzivoza::Cleaner {
public:
    explicit TopFolderCleaner(fs::path folder) : folder_(std::move(folder)) {}

    std::string id() const override { return "bench." + folder_.filename().string(); }
    std::string title() const override { return folder_.filename().string(); }
    duruzivoza::ResourceDimension dimension() const override { return duruzivoza::ResourceDimension::disk; }
    duruzivoza::Availability probe(std::stop_token) const override { return duruzivoza::Availability::available(); }

    duruzivoza::ScanResult scan(std::stop_token stop, const duruzivoza::ScanProgressHandler& progress) const override {
        progress({folder_.string(), 0});
        duruzivoza::LocationMeasurer measurer(
            duruzivoza::DeduplicatingSizer(duruzivoza::PrivacyGate::live()), stop,
            duruzivoza::LocationMeasurer::volumesReadOnce(duruzivoza::VolumeSource::live()));
        duruzivoza::CleanupLocation location;
        location.id = id();
        location.groupID = "cache.group.system-caches";
        location.title = title();
        location.url = folder_;
        location.risk = duruzivoza::RiskTier::on;
        location.method = duruzivoza::RemovalMethod::byPreference();
        location.reversibility = duruzivoza::Reversibility::trash;
        std::vector<duruzivoza::CleanupItem> items;
        if (auto row = measurer.item(location)) {
            items.push_back(std::move(*row));
        }
        progress({folder_.string(), static_cast<std::int64_t>(items.size())});
        return duruzivoza::ScanResult(std::move(items), measurer.unreadablePaths(), measurer.unreadableFileCount(), {},
                                      {});
    }
    using Cleaner::scan;

private:
    fs::path folder_;
};

deruzev::CleanerStore::CleanerList cleanersFor(const fs::path& home) {
    std::vector<fs::path> tops;
    for (const auto& entry : fs::directory_iterator(home)) {
        if (entry.is_directory() && !entry.is_symlink()) {
            tops.push_back(entry.path());
        }
    }
    std::sort(tops.begin(), tops.end());
    deruzev::CleanerStore::CleanerList cleaners;
    for (const auto& top : tops) {
        cleaners.push_back(std::make_shared<TopFolderCleaner>(top));
    }
    return cleaners;
}

// The same cleaners on three plain threads, probe then scan, progress ignored.
double plainSeconds(const deruzev::CleanerStore::CleanerList& cleaners) {
    std::atomic<std::size_t> next{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < cleaners.size(); i = next++) {
                if (cleaners[i]->probe({}).isAvailable()) {
                    cleaners[i]->scan({}, [](const duruzivoza::ScanProgress&) {});
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    fs::path home;
    int repeat = 3;
    int folders = 12;
    int files = 15000;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--repeat" && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--folders" && i + 1 < argc) {
            folders = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--files" && i + 1 < argc) {
            files = std::max(1, std::atoi(argv[++i]));
        } else if (!argument.starts_with("--") && home.empty()) {
            home = argument;
        } else {
            std::cerr << "usage: StoreScanBench [HOME] [--repeat N] [--folders F] [--files N]\n";
            return 2;
        }
    }
    fs::path generated;
    if (home.empty()) {
        generated = fs::temp_directory_path() / ("store-scan-bench-" + std::to_string(::getpid()));
        home = generated / "home";
        const auto start = Clock::now();
        generateHome(home, folders, files);
        std::cerr << "generated " << folders << " x " << files << " files in "
                  << std::chrono::duration<double>(Clock::now() - start).count() << " s\n";
    }

    const auto cleaners = cleanersFor(home);
    plainSeconds(cleaners); // warms the file-system caches

    deruzev::CleanerStore::Parts parts;
    parts.makeCleaners = [&] { return cleaners; };
    parts.homeDirectory = home;
    parts.removalLog = nullptr;
    deruzev::CleanerStore store(parts);

    // When the last reading landed, to tell the lanes from the scan's tail
    // (capacity, access report, record).
    Clock::time_point lastLanding;
    QObject::connect(&store.scan(), &deruzev::ScanSession::modulesChanged, [&] { lastLanding = Clock::now(); });

    double bestScan = 1e300;
    double bestCleaners = 1e300;
    std::size_t rows = 0;
    for (int pass = 0; pass < repeat; ++pass) {
        bestCleaners = std::min(bestCleaners, plainSeconds(cleaners));
        const auto start = Clock::now();
        bool ended = false;
        store.scan().refresh([&] {
            ended = true;
            QCoreApplication::quit();
        });
        if (!ended) {
            QCoreApplication::exec();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        bestScan = std::min(bestScan, seconds);
        rows = 0;
        for (const auto& module : store.scan().modules()) {
            rows += module.items.size();
        }
        std::cerr << "pass " << pass + 1 << ": scan " << seconds << " s, of which after the last landing "
                  << std::chrono::duration<double>(Clock::now() - lastLanding).count() << " s\n";
    }
    if (!generated.empty()) {
        fs::remove_all(generated);
    }
    const double overhead = (bestScan - bestCleaners) / bestScan;
    std::printf("scan_seconds=%.4f cleaners_seconds=%.4f overhead=%.4f peak_rss_bytes=%lld rows=%zu\n", bestScan,
                bestCleaners, overhead, peakResidentBytes(), rows);
    return 0;
}
