// What the live composition's catalogues build for a generated home and
// system root that hold the other platform's places (its library folders,
// its mail and container folders, a program named like its defaults tool):
// no row, place, program or text names a program or place of that platform.
// This program links the engine without the other platform's readers.
#include "Live/Live.h"
#include "Modules/Cache/CacheCatalogue.h"
#include "Modules/Cache/CacheCleaner.h"
#include "Modules/Docker/DockerCatalogue.h"
#include "Modules/Maintenance/BrokenPreferences.h"
#include "Modules/Maintenance/MaintenanceRunner.h"
#include "Modules/Security/DownloadProvenance.h"
#include "Modules/Startup/StartupCleaner.h"
#include "Modules/UserJunk/UserJunkCleaner.h"
#include "Services/StartupReaders/LinuxStartupSources.h"
#include "Services/StartupReaders/ProgramSignatureProbe.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

using namespace duruzivoza;
using duruzivoza::test::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

// The other platform's program names and places (what the shipped program's
// check looks for).
constexpr std::array<std::string_view, 8> otherPlatformWords{
    "xcode-select", "spctl", "launchctl", "TCC.db", "/usr/bin/defaults", "Info.plist", "Library/", "com.apple."};

// The texts one module produces, gathered under a name. Every block of the catalogue test fills
// one of these, and a single loop at its end checks them all, so a new module needs only its own
// block.
struct Case {
    std::string what;
    std::vector<std::string> texts;
};

// Takes the id, title and warning of each row along with its paths, as a foreign name could turn
// up in any of them. A row without a warning adds an empty text, which matches no word but still
// counts as a text.
void addItems(Case& found, const ScanResult& result) {
    for (const auto& item : result.items) {
        found.texts.push_back(item.id);
        found.texts.push_back(item.title);
        found.texts.push_back(item.warning.value_or(""));
        if (item.path) {
            found.texts.push_back(item.path->native());
        }
        // What a row would remove is listed apart from the path it shows, so both are collected.
        for (const auto& path : item.removalPaths) {
            found.texts.push_back(path.native());
        }
    }
}

// A location without a path still gives its id and title.
void addLocations(Case& found, const std::vector<CleanupLocation>& locations) {
    for (const auto& location : locations) {
        found.texts.push_back(location.id);
        found.texts.push_back(location.title);
        if (location.url) {
            found.texts.push_back(location.url->native());
        }
    }
}

// A home and a system root holding the other platform's places, each with
// something in it, beside a few of this system's.
struct PlantedMachine {
    // Declared first because members are initialised in this order: the three paths below are made
    // by calling it.
    TemporaryFolder folder;
    fs::path home = folder.folder("home");
    fs::path root = folder.folder("root");
    fs::path temporary = folder.folder("tmp");

    // Runs once home, root and tmp exist, and writes by paths relative to the folder, so
    // "home/..." lands in home and "root/..." in root.
    PlantedMachine() {
        for (const char* path : {
                 "home/Library/Caches/com.example.app/data",
                 "home/Library/Caches/com.apple.Music/data",
                 "home/Library/Caches/CocoaPods/Pods/pod",
                 "home/Library/pnpm/store/package",
                 "home/Library/Logs/app.log",
                 "home/Library/Developer/Xcode/Archives/one",
                 "home/Library/Developer/Xcode/UserData/Previews/Simulator Devices/device",
                 "home/Library/Containers/com.apple.mail/Data/Library/Mail Downloads/attachment.pdf",
                 "home/Library/Mail/V10/message",
                 "home/Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw",
                 "root/Library/Developer/CoreSimulator/Volumes/runtime",
                 "root/Library/Developer/CoreSimulator/Caches/dyld/cache",
                 "root/usr/bin/defaults",
                 "root/Library/PrivilegedHelperTools/com.example.helper",
                 "root/usr/bin/qlmanage",
                 "root/usr/bin/atsutil",
                 "home/.npm/_cacache/index",
                 "home/.cache/tool/data",
                 "home/.local/share/Trash/files/old.txt",
             }) {
            folder.write(path, std::string(4096, 'x'));
        }
        // It starts with the marker of a binary property list, but no valid body follows, so it
        // cannot be parsed as one.
        folder.write("home/Library/Preferences/com.example.broken.plist", "bplist00 cut short");
        // The label holds "com.apple.", while the program it starts, /usr/bin/true, holds none of
        // the searched words. A job that gets picked up therefore shows through its label or its
        // file's path, not through its program.
        const std::string job = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Label</key>"
                                "<string>com.apple.Finder</string><key>ProgramArguments</key><array>"
                                "<string>/usr/bin/true</string></array></dict></plist>";
        folder.write("home/Library/LaunchAgents/com.apple.Finder.plist", job);
        folder.write("root/Library/LaunchAgents/com.example.agent.plist", job);
        folder.write("root/Library/LaunchDaemons/com.example.daemon.plist", job);
        // The record that belongs to files/old.txt, planted above: the trash pairs the two by
        // name, old.txt with old.txt.trashinfo.
        folder.write("home/.local/share/Trash/info/old.txt.trashinfo",
                     "[Trash Info]\nPath=/tmp/old.txt\nDeletionDate=2024-01-01T00:00:00\n");
    }
};

} // namespace

// Builds each module against the same planted machine, collects what it would show or run, and
// searches those texts for the other platform's words. The places have to be planted first: a
// catalogue that named them only where they exist would otherwise pass unnoticed.
TEST(ThisPlatformCatalogues, TheLiveCataloguesNameNoProgramOrPlaceOfTheOtherPlatform) {
    // Titles and warnings are localized, so the language is fixed to keep the texts the same on
    // every machine.
    Localization::setPreferredLanguage("en");
    PlantedMachine machine;
    const auto& home = machine.home;
    std::vector<Case> cases;

    {
        // As the store's cache module builds it.
        CacheCleanerSeams seams;
        // With no claimed paths, no application folders and an environment of HOME alone, these
        // inputs do not vary with the machine running the test.
        seams.claimedPaths = [] { return std::vector<fs::path>{}; };
        seams.applicationFolders = std::vector<fs::path>{};
        seams.environment = std::map<std::string, std::string>{{"HOME", home.native()}};
        // Every path is answered with the same volume, the temporary folder's too. The capture
        // copies the path, although home is a reference.
        seams.volumeOf = [home](const fs::path&) { return home; };
        seams.notesOnlyWherePlacesExist = true;
        const CacheCleaner cleaner(home, machine.root, {machine.temporary}, TemporaryThresholds::default_(), false,
                                   nullptr, std::move(seams));
        Case found{"cache module", {}};
        // The locations come from a catalogue built here for the same home and root, so they are
        // checked even where the scan returns no row for them.
        addLocations(found, CacheCatalogue(home, machine.root).locations());
        // A default stop token has no stop state, so the scan can never be asked to stop.
        addItems(found, cleaner.scan(std::stop_token{}, {}));
        cases.push_back(std::move(found));
    }
    {
        UserJunkSeams seams;
        seams.volumeOf = [home](const fs::path&) { return home; };
        const UserJunkCleaner cleaner(
            home, UserJunkSections::all(),
            TrashInventory(home, static_cast<std::uint32_t>(::getuid()), home / ".local/share",
                           [] { return std::vector<ListedVolume>{}; }),
            DownloadsInventory(home / "Downloads", [] { return std::chrono::system_clock::now(); }),
            [] { return AttachedDiskImages::Paths{}; }, nullptr, std::move(seams));
        Case found{"user-junk module", {}};
        addItems(found, cleaner.scan(std::stop_token{}, {}));
        cases.push_back(std::move(found));
    }
    {
        const DockerCatalogue catalogue(home);
        Case found{"container module's disk image", {}};
        // The places looked in are checked as well as the row built from the measurement below.
        for (const auto& candidate : catalogue.locator().candidates()) {
            found.texts.push_back(candidate.native());
        }
        const auto row = DockerCatalogue::diskImageLocation(catalogue.measureDiskImage());
        found.texts.push_back(row.title);
        found.texts.push_back(row.url ? row.url->native() : "");
        cases.push_back(std::move(found));
    }
    {
        // As the application builds it: the counterparts on, no tool table.
        MaintenanceLinux onLinux;
        onLinux.enabled = true;
        // The three folders are set inside the planted home, not taken from the environment of the
        // test's process.
        onLinux.dataHome = home / ".local/share";
        onLinux.configHome = home / ".config";
        onLinux.cacheHome = home / ".cache";
        // Answers yes for any service, so the plans do not depend on what runs on this machine.
        onLinux.serviceRuns = [](std::string_view) { return true; };
        const MaintenanceRunner runner(Live::commandRunner(), BrokenPreferences(home), nullptr,
                                       MaintenanceRunner::networkStoresAreOff, machine.root,
                                       MaintenanceRunner::isExecutableFile, onLinux);
        Case found{"maintenance tasks", {}};
        for (auto task : allCases<MaintenanceTask>()) {
            // A task may give a reason, a plan, both or neither; whatever it gives is collected.
            if (auto outcome = runner.unavailability(task)) {
                found.texts.push_back(outcome->text().value_or(""));
            }
            if (auto plan = runner.linuxPlan(task)) {
                // The executable and each argument become separate texts, so a word is found only
                // when it lies whole within one of them.
                for (const auto* lines : {&plan->administrator, &plan->user}) {
                    for (const auto& line : *lines) {
                        found.texts.push_back(line.executable.native());
                        found.texts.insert(found.texts.end(), line.arguments.begin(), line.arguments.end());
                    }
                }
            }
        }
        // The folder is collected besides the files found in it: home/Library/Preferences would
        // fail on "Library/" even with no broken file listed.
        const BrokenPreferences preferences(home);
        found.texts.push_back(preferences.directory().native());
        for (const auto& file : preferences.find()) {
            found.texts.push_back(file.native());
        }
        cases.push_back(std::move(found));
    }

    {
        // As the store's startup module builds it.
        const StartupCleaner cleaner(home, machine.root, static_cast<std::uint32_t>(::getuid()),
                                     LinuxStartupSources(LinuxStartupSources::places(home, machine.root, {}),
                                                         ProgramSignatureProbe::reader(home, CodeSigning::live())),
                                     Live::commandRunner());
        Case found{"startup module", {}};
        // The three planted jobs lie under this home and root, so a source that read them would
        // bring "com.apple.Finder" into a row.
        addItems(found, cleaner.scan(std::stop_token{}, {}));
        cases.push_back(std::move(found));
    }

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this a module that produced nothing would pass, as the loop below would have
        // nothing to search.
        EXPECT_FALSE(c.texts.empty());
        for (const auto& text : c.texts) {
            for (auto word : otherPlatformWords) {
                // A case-sensitive search for a part of the text: "/tmp/a/home/Library/Caches"
                // fails on "Library/", "/tmp/a/home/.cache" does not. Full paths are searched, so
                // the temporary folder's own path must hold none of the words either.
                EXPECT_EQ(text.find(word), std::string::npos) << "\"" << text << "\" names " << word;
            }
        }
    }
}

// Plants two marks of the other platform, a quarantine attribute on a file and a store receipt
// inside an application folder, and expects both to read as unrecorded.
TEST(ThisPlatformCatalogues, AProgramsProvenanceIsReadFromThisSystemsAttributesOnly) {
    TemporaryFolder folder;
    const auto program = folder.write("tool", "x");
    folder.write("Tool.app/Contents/_MASReceipt/receipt", "r");
    const std::string mark = "0083;65a1b2c3;Browser;ID";
    // Linux lets ordinary files carry such attributes only under "user.", hence the prefix. Where
    // the file system refuses them the whole test is skipped, the receipt's check included.
    if (::setxattr(program.c_str(), "user.com.apple.quarantine", mark.data(), mark.size(), 0) != 0) {
        GTEST_SKIP() << "this file system keeps no user attributes";
    }
    EXPECT_EQ(ProvenanceReader::read(program), DownloadProvenance::unrecorded());
    // This folder carries no attribute, so only the receipt could give it a provenance.
    EXPECT_EQ(ProvenanceReader::read(folder / "Tool.app"), DownloadProvenance::unrecorded());
}
