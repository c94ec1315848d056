// Times the application inventory over a generated /Applications-like tree.
//
//     ApplicationInventoryBench [--bundles N] [--keep]
//
// The tree is built in a fresh folder under $TMPDIR: N bundles (500 by
// default), most at the top, some in subfolders, some reached through
// symbolic links from a second folder. Each bundle holds a program file and a
// few resources. One untimed pass warms the cache; then the inventory is timed
// with the live readers, and with a stand-in signature reader that reads and
// hashes every file of a bundle (as a real seal check would), once with one
// thread and once with the default bound. The last line holds every figure as
// key=value pairs.
#include "Modules/Security/ApplicationInventory.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace duruzivoza;

void writeFile(const fs::path& path, std::size_t bytes, unsigned seed) {
    std::string contents(bytes, '\0');
    for (std::size_t index = 0; index < bytes; ++index) {
        contents[index] = static_cast<char>((index * 31 + seed) & 0xff);
    }
    std::ofstream(path, std::ios::binary) << contents;
}

void makeBundle(const fs::path& bundle, unsigned seed) {
    fs::create_directories(bundle / "Contents/MacOS");
    fs::create_directories(bundle / "Contents/Resources");
    writeFile(bundle / "Contents/MacOS/program", 96 * 1024, seed);
    for (int index = 0; index < 6; ++index) {
        writeFile(bundle / "Contents/Resources" / ("resource" + std::to_string(index)), 8 * 1024, seed + index);
    }
    std::ofstream(bundle / "Contents/Info.plist") << "<plist><dict/></plist>\n";
}

// FNV-1a over every regular file below the bundle.
std::uint64_t hashBundle(const fs::path& bundle) {
    std::uint64_t hash = 1469598103934665603ull;
    std::error_code error;
    std::vector<char> buffer(64 * 1024);
    for (fs::recursive_directory_iterator walk(bundle, error), end; !error && walk != end; walk.increment(error)) {
        if (!walk->is_regular_file(error)) {
            continue;
        }
        std::ifstream file(walk->path(), std::ios::binary);
        while (file.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || file.gcount() > 0) {
            for (std::streamsize index = 0; index < file.gcount(); ++index) {
                hash = (hash ^ static_cast<unsigned char>(buffer[static_cast<std::size_t>(index)])) * 1099511628211ull;
            }
        }
    }
    return hash;
}

double timed(const ApplicationInventory& inventory, std::size_t& records) {
    auto start = Clock::now();
    records = inventory.scan({}).records.size();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    int bundles = 500;
    bool keep = false;
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        if (argument == "--bundles" && index + 1 < argc) {
            bundles = std::max(2, std::atoi(argv[++index]));
        } else if (argument == "--keep") {
            keep = true;
        } else {
            std::cerr << "usage: ApplicationInventoryBench [--bundles N] [--keep]\n";
            return 2;
        }
    }
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern = std::string(temporary != nullptr ? temporary : "/tmp") + "/deruzev-appbench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    const fs::path system = root / "Applications";
    const fs::path home = root / "home/Applications";
    fs::create_directories(system);
    fs::create_directories(home);
    int made = 0;
    for (int index = 0; index < bundles; ++index) {
        std::string name = "App" + std::to_string(1000 + index) + ".app";
        if (index % 10 == 9) {
            // Reached only through a link from the home folder.
            makeBundle(root / "elsewhere" / name, static_cast<unsigned>(index));
            fs::create_directory_symlink(root / "elsewhere" / name, home / name);
        } else if (index % 5 == 4) {
            makeBundle(system / ("Group" + std::to_string(index % 3)) / name, static_cast<unsigned>(index));
        } else {
            makeBundle(system / name, static_cast<unsigned>(index));
        }
        ++made;
    }
    std::cerr << "generated " << made << " bundles under " << root << "\n";

    const std::vector<fs::path> folders{system, home};
    ApplicationInventory live(folders, root / "home");
    auto hashing = [](const fs::path& url, bool) {
        ApplicationSignature signature;
        signature.signature = ProgramSignature::identified(std::to_string(hashBundle(url)));
        return signature;
    };
    ApplicationInventory oneThread(folders, root / "home", hashing);
    oneThread.maximumThreads = 1;
    ApplicationInventory bounded(folders, root / "home", hashing);
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());

    std::size_t records = 0;
    timed(live, records);      // warm the cache
    timed(oneThread, records); // and the bundles' contents
    double secondsLive = timed(live, records);
    double secondsOneThread = timed(oneThread, records);
    std::size_t boundedRecords = 0;
    double seconds = timed(bounded, boundedRecords);
    if (!keep) {
        std::error_code error;
        fs::remove_all(root, error);
    }
    if (records != static_cast<std::size_t>(bundles) || boundedRecords != records) {
        std::cerr << "expected " << bundles << " records, got " << records << " and " << boundedRecords << "\n";
        return 1;
    }
    std::cout << "bundles=" << records << " threads=" << threads << " seconds_live=" << secondsLive
              << " seconds_one_thread=" << secondsOneThread << " seconds=" << seconds
              << " speedup=" << (seconds > 0 ? secondsOneThread / seconds : 0.0) << "\n";
    return 0;
}
