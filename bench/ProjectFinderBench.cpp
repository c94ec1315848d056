// Times the project finder's walk over a generated tree of many projects and
// compares it with find(1) listing the same folders.
//
//     ProjectFinderBench [--groups N] [--projects-per-group N] [--find /usr/bin/find] [--repeat N] [--keep]
//
// The tree is built in a fresh folder under $TMPDIR: groups of JavaScript,
// Rust and Python projects, each with its artifact trees (node_modules,
// target, .venv) and a source tree, all within depth 6. One untimed pass of
// each warms the cache; then projects() and `find ROOT -maxdepth 6 -type d`
// (spawned without a shell, its lines counted) are timed N times each
// (default 5), alternating, and the best time of each is kept. The last line
// holds every figure as key=value pairs, ending with the ratio to find and
// its target (no slower than find, quiet or busy) and the load average.
#include "BenchSupport.h"
#include "Modules/ProjectArtifacts/ProjectFinder.h"
#include "Services/Commands/CommandError.h"
#include "Services/Commands/CommandRunner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void touch(const fs::path& path, std::string_view contents = "x") { std::ofstream(path) << contents; }

// One project of the given flavour below `folder`; answers the folders made.
std::size_t makeProject(const fs::path& folder, int flavour) {
    std::size_t folders = 0;
    auto make = [&](const fs::path& path) {
        fs::create_directories(path);
        ++folders;
    };
    make(folder);
    for (int index = 0; index < 4; ++index) {
        make(folder / "src" / ("module" + std::to_string(index)));
        touch(folder / "src" / ("module" + std::to_string(index)) / "code.txt");
    }
    ++folders; // src
    switch (flavour % 3) {
    case 0:
        touch(folder / "package.json", "{}");
        touch(folder / "package-lock.json", "{}");
        for (int index = 0; index < 6; ++index) {
            make(folder / "node_modules" / ("pkg" + std::to_string(index)) / "lib");
            touch(folder / "node_modules" / ("pkg" + std::to_string(index)) / "lib" / "index.js");
            ++folders; // pkgN
        }
        ++folders; // node_modules
        break;
    case 1:
        touch(folder / "Cargo.toml");
        make(folder / "target" / "debug" / "deps");
        folders += 2;
        touch(folder / "target" / "debug" / "deps" / "lib.rlib");
        break;
    default:
        touch(folder / "pyproject.toml");
        make(folder / ".venv" / "lib" / "site-packages");
        folders += 2;
        touch(folder / ".venv" / "pyvenv.cfg");
        break;
    }
    return folders;
}

std::size_t countLines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

int main(int argc, char** argv) {
    int groups = 40;
    int perGroup = 50;
    std::string findProgram = "/usr/bin/find";
    bool keep = false;
    int repeat = 5;
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        if (argument == "--groups" && index + 1 < argc) {
            groups = std::atoi(argv[++index]);
        } else if (argument == "--projects-per-group" && index + 1 < argc) {
            perGroup = std::atoi(argv[++index]);
        } else if (argument == "--find" && index + 1 < argc) {
            findProgram = argv[++index];
        } else if (argument == "--repeat" && index + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++index]));
        } else if (argument == "--keep") {
            keep = true;
        } else {
            std::cerr << "usage: ProjectFinderBench [--groups N] [--projects-per-group N] [--find PATH] [--repeat N] "
                         "[--keep]\n";
            return 2;
        }
    }

    std::string pattern = (fs::temp_directory_path() / "project-finder-bench-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root(buffer.data());
    std::size_t made = 1;
    for (int group = 0; group < groups; ++group) {
        auto groupFolder = root / ("group" + std::to_string(group)) / "work";
        made += 2;
        for (int project = 0; project < perGroup; ++project) {
            made += makeProject(groupFolder / ("project" + std::to_string(project)), project);
        }
    }
    std::cerr << "tree: " << root << " (" << made << " folders)\n";

    duruzivoza::ProjectFinder finder({root}, {});
    auto runFind = [&] {
        return duruzivoza::CommandRunner::live()->run(findProgram, {root.string(), "-maxdepth", "6", "-type", "d"});
    };
    std::size_t found = finder.projects().size();
    std::size_t findFolders = 0;
    try {
        findFolders = countLines(runFind().standardOutput);
    } catch (const duruzivoza::CommandError& error) {
        std::cerr << "find failed: " << error.description() << "\n";
        return 1;
    }

    double seconds = -1;
    double findSeconds = -1;
    for (int pass = 0; pass < repeat; ++pass) {
        auto start = Clock::now();
        found = finder.projects().size();
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        seconds = seconds < 0 ? elapsed : std::min(seconds, elapsed);
        start = Clock::now();
        findFolders = countLines(runFind().standardOutput);
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        findSeconds = findSeconds < 0 ? elapsed : std::min(findSeconds, elapsed);
    }
    double ratio = findSeconds > 0 ? seconds / findSeconds : -1;

    if (!keep) {
        fs::remove_all(root);
    }
    std::cout << "projects=" << found << "\n";
    std::printf("finder / find     %.3f (best of %d each)\n", ratio, repeat);
    std::printf("folders=%zu seconds=%.4f folders_per_second=%.0f find_folders=%zu find_seconds=%.4f load_average=%.2f "
                "finder_to_find_ratio=%.4f target_finder_to_find_ratio=1.0\n",
                made, seconds, seconds > 0 ? static_cast<double>(made) / seconds : 0.0, findFolders, findSeconds,
                bench::loadAverage(), ratio);
    return 0;
}
