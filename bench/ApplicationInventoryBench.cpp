// Times the inventory of installed applications (this system's desktop
// entries) over a generated system root, against grep reading the same
// entries.
//
//     ApplicationInventoryBench [--entries N] [--rounds N] [--grep /usr/bin/grep] [--keep]
//
// The root is built in a fresh folder under $TMPDIR: N desktop entries (400
// by default, a well-stocked desktop) in usr/share/applications, a tenth of
// them in a vendor subfolder and every seventh hidden from menus; a twentieth
// as many in usr/local/share/applications; a tenth as many in the home
// folder's .local/share/applications, half of them the user's copies of
// system entries. Every entry starts a program of its own in usr/bin, and the
// package database (var/lib/dpkg) names a package for each system entry and
// its program. The database is read once, as the inventory's callers do; then
// LinuxApplications::scan() and "grep -rl ^Type=Application" over the three
// applications folders (which opens and reads every entry once, the least an
// inventory can do) are each run the given number of rounds (default 30), one
// after the other, after one untimed pass of each; the best time of each is
// kept.
//
// The target: the inventory costs no more than twice what grep costs on the
// same entries (the inventory also parses every entry, looks up its program
// and asks the package database who installed it). The last line holds every
// figure as key=value pairs, the target and whether it was met.
#include "BenchSupport.h"
#include "Services/LinuxApplications/DebianPackageDatabase.h"
#include "Services/LinuxApplications/LinuxApplications.h"
#include "Services/LinuxApplications/XdgLocations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace duruzivoza;

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

void writeFile(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

std::string entryText(const std::string& name, const std::string& program, bool hidden) {
    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Version=1.5\n"
         << "Name=" << name << "\n"
         << "Name[de]=" << name << " (de)\n"
         << "Name[fr]=" << name << " (fr)\n"
         << "GenericName=Tool\n"
         << "Comment=Does what " << name << " does\n"
         << "Comment[de]=Tut, was " << name << " tut\n"
         << "Exec=" << program << " %U\n"
         << "TryExec=" << program << "\n"
         << "Icon=" << name << "\n"
         << "Terminal=false\n"
         << "Categories=Utility;Development;\n"
         << "Keywords=tool;work;\n"
         << "StartupNotify=true\n"
         << "MimeType=text/plain;application/x-example;\n";
    if (hidden) {
        text << "NoDisplay=true\n";
    }
    text << "\n[Desktop Action new-window]\nName=New Window\nExec=" << program << " --new-window\n";
    return text.str();
}

void makeProgram(const fs::path& path) {
    writeFile(path, "#!/bin/sh\nexit 0\n");
    ::chmod(path.c_str(), 0755);
}

} // namespace

int main(int argc, char** argv) {
    int entries = 400;
    int rounds = 30;
    bool keep = false;
    std::string grep = "/usr/bin/grep";
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        if (argument == "--entries" && index + 1 < argc) {
            entries = std::max(20, std::atoi(argv[++index]));
        } else if (argument == "--rounds" && index + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++index]));
        } else if (argument == "--grep" && index + 1 < argc) {
            grep = argv[++index];
        } else if (argument == "--keep") {
            keep = true;
        } else {
            std::cerr << "usage: ApplicationInventoryBench [--entries N] [--rounds N] [--grep PATH] [--keep]\n";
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
    const fs::path home = root / "home";
    const fs::path system = root / "usr/share/applications";
    const fs::path local = root / "usr/local/share/applications";
    const fs::path user = home / ".local/share/applications";

    std::ostringstream status;
    int made = 0;
    for (int index = 0; index < entries; ++index) {
        const std::string number = std::to_string(1000 + index);
        const std::string program = "/usr/bin/tool" + number;
        makeProgram(root / ("usr/bin/tool" + number));
        const fs::path entry = index % 10 == 9 ? system / "vendor" / ("app" + number + ".desktop")
                                               : system / ("app" + number + ".desktop");
        writeFile(entry, entryText("App " + number, program, index % 7 == 6));
        ++made;
        const std::string package = "pkg" + number;
        status << "Package: " << package << "\nStatus: install ok installed\nPriority: optional\n"
               << "Installed-Size: 120\nVersion: 1." << index << "-1\n\n";
        writeFile(root / ("var/lib/dpkg/info/" + package + ".list"),
                  "/usr\n/usr/bin\n" + program + "\n/usr/share/applications\n/" +
                      entry.lexically_relative(root).string() + "\n");
    }
    writeFile(root / "var/lib/dpkg/status", status.str());
    for (int index = 0; index < entries / 20; ++index) {
        const std::string number = std::to_string(5000 + index);
        makeProgram(root / ("usr/local/bin/local" + number));
        writeFile(local / ("local" + number + ".desktop"),
                  entryText("Local " + number, "/usr/local/bin/local" + number, false));
        ++made;
    }
    for (int index = 0; index < entries / 10; ++index) {
        // Even: the user's copy of a system entry; odd: the user's own.
        const std::string number = std::to_string(index % 2 == 0 ? 1000 + index : 8000 + index);
        const std::string program = (home / ".local/bin" / ("mine" + number)).string();
        makeProgram(program);
        writeFile(user / ("app" + number + ".desktop"), entryText("Mine " + number, program, false));
        ++made;
    }
    std::cerr << "generated " << made << " desktop entries under " << root << "\n";

    const XdgLocations locations(home, root, {});
    auto start = Clock::now();
    const auto packages = DebianPackageDatabase::read(root);
    const double databaseSeconds = seconds(Clock::now() - start);

    const std::vector<std::string> grepArguments{
        "-r", "-l", "-s", "^Type=Application", system.string(), local.string(), user.string()};
    std::size_t applications = LinuxApplications::scan(locations, packages).applications.size();
    bool grepFailed = !bench::run(grep, grepArguments);
    double bestScan = 1e9;
    double bestGrep = 1e9;
    for (int round = 0; round < rounds && !grepFailed; ++round) {
        start = Clock::now();
        applications = LinuxApplications::scan(locations, packages).applications.size();
        bestScan = std::min(bestScan, seconds(Clock::now() - start));

        auto grepped = bench::run(grep, grepArguments);
        if (!grepped || grepped->exitStatus != 0) {
            grepFailed = true;
            break;
        }
        bestGrep = std::min(bestGrep, grepped->seconds);
    }
    if (!keep) {
        std::error_code error;
        fs::remove_all(root, error);
    }

    constexpr double target = 2.0;
    std::printf("entries=%d applications=%zu packages=%zu database_seconds=%.4f rounds=%d\n", made, applications,
                packages.packages().size(), databaseSeconds, rounds);
    if (grepFailed) {
        std::printf("inventory_seconds=%.4f grep_seconds=unavailable ratio=unavailable target_ratio=%.2f met=unknown\n",
                    bestScan, target);
        return 1;
    }
    const double ratio = bestScan / bestGrep;
    std::printf("inventory_seconds=%.4f grep_seconds=%.4f ratio=%.2f target_ratio=%.2f met=%s\n", bestScan, bestGrep,
                ratio, target, ratio <= target ? "yes" : "no");
    return 0;
}
