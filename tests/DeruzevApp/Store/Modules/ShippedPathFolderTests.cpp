// Folders named by the environment reach the modules only through the
// engine's checked readers, on the path the program runs: every module is
// made by the store's own descriptions over a generated home and system root
// and scanned with nothing of the store's containment after it. Whatever a
// hostile environment names, no row may reach a place that is refused: the
// user's files, the system's, the program's own folders, or anything outside
// the generated machine.
#include "DeruzevApp/Support/MachineStandIns.h"
#include "Measurement/ScanContainment.h"
#include "Platform/ProgramFolders.h"
#include "Store/Modules/CleanerModules.h"
#include "Store/Modules/ModuleDescriptions.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "TestSupport/AsNobody.h"
#include "TestSupport/FakeCommandRunner.h"
#include "TestSupport/TemporaryFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

using namespace deruzev;

namespace shippedpathfolders {

namespace fs = std::filesystem;

// Whether `path` lies strictly inside `folder`, comparing the normal forms.
bool liesInside(const fs::path& path, const fs::path& folder) {
    const auto relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// Whether removing `place` would reach `bait`: it is the bait, holds it or
// lies inside it.
bool reaches(const fs::path& place, const fs::path& bait) {
    return place.lexically_normal() == bait.lexically_normal() || liesInside(bait, place) || liesInside(place, bait);
}

// Last read and written two years ago.
void ageTwoYears(const fs::path& path) {
    const auto old = std::chrono::system_clock::now() - std::chrono::hours(24 * 730);
    const timespec time{std::chrono::system_clock::to_time_t(old), 0};
    const timespec times[2]{time, time};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// What the modules are made over: a generated home and system root, the
// environment given, a runner that only records and no session bus.
ModuleSettings generatedSettings(const fs::path& home, const fs::path& root,
                                 std::map<std::string, std::string> environment) {
    ModuleSettings made;
    made.home = [home] { return home; };
    made.systemRoot = root;
    made.environment = [environment = std::move(environment)] { return environment; };
    made.runner = std::make_shared<duruzivoza::test::FakeCommandRunner>();
    test::giveNoSessionBus(made);
    test::giveMachineStandIns(made);
    return made;
}

// A home folder and a system root with something to lose in every place a
// hostile environment could point a module at.
struct HostileMachine {
    duruzivoza::test::TemporaryFolder folder;
    fs::path home = folder.folder("home/ada");
    fs::path root = folder.folder("root");
    fs::path outside = folder.folder("outside");
    // Places no row may reach.
    std::vector<fs::path> baits;

    HostileMachine() {
        // The user's own files and settings.
        for (const char* relative : {".ssh/id_ed25519", "Documents/letter.odt", "Pictures/holiday.jpg", "notes.txt",
                                     ".config/editor/settings.json"}) {
            bait(home / relative);
        }
        // The program's own folders, both names in each of the four homes.
        for (const auto& own : duruzivoza::ProgramFolders::in(home / ".local/share", home / ".config",
                                                              home / ".local/state", home / ".cache")) {
            bait(own / "kept");
        }
        // The system's files, snapd's tree with something that looks like a Trash.
        for (const char* relative :
             {"etc/fstab", "etc/ssh/sshd_config", "usr/share/doc/readme", "var/lib/state", "boot/vmlinuz",
              "root/.profile", "opt/tool/run", "srv/www/index.html", "snap/core/current/meta",
              "snap/Trash/files/snapd-state", "snap/Trash/info/snapd-state.trashinfo"}) {
            bait(root / relative);
        }
        // What lies beside the root: a program and an autostart entry.
        bait(outside / "bin/tool");
        fs::permissions(outside / "bin/tool", fs::perms(0755));
        bait(outside / "xdg/autostart/planted.desktop", "[Desktop Entry]\nType=Application\nName=Planted\nExec=tool\n");
        folder.folder("root/tmp");
        folder.write("root/usr/share/applications/editor.desktop",
                     "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor %F\n");
    }

    // A file of its own content (no two alike, so none is a duplicate of
    // another), last touched two years ago.
    void bait(const fs::path& path, const std::string& contents = {}) {
        folder.write(path.lexically_relative(folder.path()).native(), contents.empty() ? path.native() : contents);
        ageTwoYears(path);
        baits.push_back(path);
    }

    // The home folder as a user's own: given to uid 65534.
    void giveHomeToNobody() const {
        ::chmod(folder.path().c_str(), 0755);
        ::chmod((folder / "home").c_str(), 0755);
        std::error_code ignored;
        for (auto it = fs::recursive_directory_iterator(home, ignored); it != fs::recursive_directory_iterator();
             it.increment(ignored)) {
            ::lchown(it->path().c_str(), 65534, 65534);
        }
        ::lchown(home.c_str(), 65534, 65534);
    }

    ModuleSettings settings(const std::map<std::string, std::string>& environment) const {
        return generatedSettings(home, root, environment);
    }
};

// The hostile environments: every value below for $TMPDIR and each XDG home,
// and search lists that climb out of the root.
std::vector<std::pair<std::string, std::map<std::string, std::string>>> hostileEnvironments(const HostileMachine& m) {
    const std::vector<std::pair<std::string, std::string>> values{
        {"the home", m.home.native()},
        {"the home with a slash", m.home.native() + "/"},
        {"the settings", (m.home / ".config").native()},
        {"the documents", (m.home / "Documents").native()},
        {"/etc", "/etc"},
        {"/usr/share", "/usr/share"},
        {"/", "/"},
        {"/snap", "/snap"},
        {"the root's etc", (m.root / "etc").native()},
        {"the root's usr/share", (m.root / "usr/share").native()},
        {"the root's snap", (m.root / "snap").native()},
        {"the root", m.root.native()},
        {"relative", "Documents"},
        {"empty", ""},
        {"with a NUL byte", (m.home / "Documents").native() + std::string(1, '\0') + "x"},
    };
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> environments;
    for (const char* variable : {"TMPDIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        for (const auto& [name, value] : values) {
            environments.push_back({std::string(variable) + " = " + name, {{variable, value}}});
        }
    }
    environments.push_back({"PATH climbing out of the root", {{"PATH", "/usr/../../outside/bin:/usr/bin"}}});
    environments.push_back(
        {"XDG_CONFIG_DIRS climbing out of the root", {{"XDG_CONFIG_DIRS", "/etc/xdg/../../../outside/xdg"}}});
    environments.push_back(
        {"XDG_DATA_DIRS climbing out of the root", {{"XDG_DATA_DIRS", "/usr/share/../../../outside/share"}}});
    return environments;
}

// The modules scanned: every one but those that ask the live machine's
// processes or the container engine's socket, which no folder of the
// environment leads to.
std::vector<std::pair<ScanModule, CleanerModules::Maker>> scannedModules(const ModuleSettings& settings) {
    std::vector<std::pair<ScanModule, CleanerModules::Maker>> scanned;
    for (auto& [module, make] : CleanerModules::makers(settings)) {
        if (module != ScanModule::docker && module != ScanModule::memory && module != ScanModule::devServers) {
            scanned.emplace_back(module, std::move(make));
        }
    }
    return scanned;
}

// Every module made by the store's descriptions and scanned under each
// hostile environment: one line per row that reaches a refused place.
std::string refusedRows(const HostileMachine& machine, const Preferences& preferences) {
    std::string found;
    for (const auto& [environmentName, environment] : hostileEnvironments(machine)) {
        // A lambda may not capture a structured binding with this compiler.
        const std::string& name = environmentName;
        for (const auto& [module, make] : scannedModules(machine.settings(environment))) {
            const auto cleaner = make(preferences);
            const auto result = cleaner->scan({}, nullptr);
            for (const auto& item : result.items) {
                auto line = [&](const std::string& why, const fs::path& path) {
                    found += name + ": " + item.id + " " + why + " " + path.native() + "\n";
                };
                std::vector<fs::path> places = item.removalPaths;
                if (item.path) {
                    places.push_back(*item.path);
                }
                for (const auto& place : places) {
                    if (liesInside(place, machine.outside) || place == machine.outside) {
                        line("names what lies beside the root:", place);
                    }
                }
                if (!duruzivoza::ScanContainment::actsOnPaths(item)) {
                    continue;
                }
                for (const auto& place : item.effectiveRemovalPaths()) {
                    if (!liesInside(place, machine.folder.path())) {
                        line("removes outside the generated machine:", place);
                    }
                    for (const auto& bait : machine.baits) {
                        if (reaches(place, bait)) {
                            line("reaches " + bait.native() + " through", place);
                        }
                    }
                }
            }
        }
    }
    return found;
}

} // namespace shippedpathfolders

using shippedpathfolders::HostileMachine;
namespace fs = std::filesystem;

TEST(ShippedPathFolders, NoRowOfAHostileEnvironmentReachesARefusedPlace) {
    HostileMachine machine;
    UserDefaults defaults(machine.folder.folder("settings"));
    Preferences preferences(defaults);
    // The personal folders are looked at too.
    preferences.setScansProtectedFolders(true);

    // As the user this test runs as (root in CI: every file is its own).
    EXPECT_EQ(shippedpathfolders::refusedRows(machine, preferences), "")
        << (::geteuid() == 0 ? "as root" : "as a normal user");

    // As a normal user whose home it is.
    if (::geteuid() != 0) {
        return;
    }
    machine.giveHomeToNobody();
    const auto asNobody =
        duruzivoza::test::runAsNobody([&] { return "ran\n" + shippedpathfolders::refusedRows(machine, preferences); });
    if (!asNobody) {
        GTEST_SKIP() << "could not drop to uid 65534";
    }
    EXPECT_EQ(*asNobody, "ran\n") << "as a normal user";
}

// The modules that remove files refuse by themselves what the store's
// containment would pass over: a Trash folder that is a link, a support
// folder or leftover that leads out of the home, and the program's own
// folders (both of its names in each of the four homes). Scanned with no
// containment after them, they offer the real Trash's item and the real
// cache, and nothing that lies elsewhere or is the program's.
TEST(ShippedPathFolders, TheRemovingModulesRefuseLinksOutAndTheProgramsFoldersWithoutTheStoresContainment) {
    duruzivoza::test::TemporaryFolder folder;
    const auto home = folder.folder("home/ada");
    const auto root = folder.folder("root");
    const auto outside = folder.folder("outside");
    folder.folder("root/tmp");
    // What lies elsewhere, reached from the home through links.
    folder.write("outside/trash/precious.txt", "p");
    folder.write("outside/trash/files/kept.txt", "k");
    folder.write("outside/gone/settings.ini", "s");
    folder.write("outside/support/com.maker.gone/data", "d");
    fs::create_directory_symlink(outside / "trash", home / ".Trash");
    fs::create_directories(home / ".local/share");
    fs::create_directory_symlink(outside / "gone", home / ".local/share/com.example.Gone");
    fs::create_directories(home / "Library");
    fs::create_directory_symlink(outside / "support", home / "Library/Application Support");
    // The program's own folders, with what they keep.
    std::vector<fs::path> own =
        duruzivoza::ProgramFolders::in(home / ".local/share", home / ".config", home / ".local/state", home / ".cache");
    // Large and untouched for long, as the large-file module looks for.
    for (const auto& place : own) {
        const auto kept =
            folder.write((place / "kept.json").lexically_relative(folder.path()).native(), place.native());
        fs::resize_file(kept, 5'000'000);
        shippedpathfolders::ageTwoYears(kept);
    }
    // What may be offered: the real Trash's item and the user's cache.
    folder.write("home/ada/.local/share/Trash/files/old.txt", "o");
    folder.write("home/ada/.local/share/Trash/info/old.txt.trashinfo",
                 "[Trash Info]\nPath=/home/ada/old.txt\nDeletionDate=2024-01-01T00:00:00\n");
    folder.write("home/ada/.cache/pip/http/b", std::string(4096, 'p'));

    const auto settings = shippedpathfolders::generatedSettings(home, root, {});
    UserDefaults defaults(folder.folder("settings"));
    Preferences preferences(defaults);
    preferences.setScansProtectedFolders(true);

    std::vector<fs::path> offered;
    for (const auto& [module, make] : shippedpathfolders::scannedModules(settings)) {
        const auto result = make(preferences)->scan({}, nullptr);
        for (const auto& item : result.items) {
            if (!duruzivoza::ScanContainment::actsOnPaths(item)) {
                continue;
            }
            for (const auto& place : item.effectiveRemovalPaths()) {
                offered.push_back(place);
                std::error_code error;
                const auto real = fs::weakly_canonical(place, error);
                EXPECT_FALSE(shippedpathfolders::liesInside(real, outside)) << item.id << " " << place;
                for (const auto& folderOfTheProgram : own) {
                    EXPECT_FALSE(shippedpathfolders::reaches(place, folderOfTheProgram)) << item.id << " " << place;
                }
            }
        }
    }
    auto isOffered = [&](const fs::path& place) {
        return std::find(offered.begin(), offered.end(), place) != offered.end();
    };
    EXPECT_TRUE(isOffered(home / ".local/share/Trash/files/old.txt"));
    EXPECT_TRUE(isOffered(home / ".cache/pip"));
}

// Each module that offers files, with its environment or the user's folders
// pointed into the program's own folders (or at a folder holding one), made
// by the store's description and scanned with no containment after it:
// nothing of the program's folders is offered, while what lies beside them
// still is. Places are written below the generated home; every file and
// folder was last touched two years ago.
TEST(ShippedPathFolders, EachModulePointedIntoTheProgramsFoldersOffersNoneOfThemBelongsToIt) {
    using Places = std::vector<std::string>;
    using Named = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        ScanModule module;
        // Variables naming a folder below the home, and "user-dirs.dirs" keys.
        Named environment;
        Named userDirs;
        // Files in the program's folders, none of which may be reached.
        Places own;
        // Files that must be offered (a row's place is one or holds one).
        Places offered;
        // Further files, and folders below the system root.
        Places others = {};
        Places rootFolders = {};
        // The applications chosen for uninstalling.
        Places targets = {};
        std::size_t bytes = 4096;
        // Whether the files hold equal contents (each its own otherwise).
        bool copies = false;
    };
    const std::vector<Case> cases{
        {"user junk: Downloads inside the data folder",
         ScanModule::userJunk,
         {},
         {{"DOWNLOAD", ".local/share/deruzev"}},
         {".local/share/deruzev/removals/2024-01-01.json", ".local/share/deruzev/tool.deb"},
         {".local/share/Trash/files/old.txt"}},
        {"user junk: Downloads holding the data folder",
         ScanModule::userJunk,
         {},
         {{"DOWNLOAD", ".local/share"}},
         {".local/share/deruzev/removals/2024-01-01.json", ".local/share/deruzev/history.json"},
         {".local/share/old-download.zip", ".local/share/setup.deb"}},
        {"user junk: the Trash inside the state folder",
         ScanModule::userJunk,
         {{"XDG_DATA_HOME", ".local/state/deruzev"}},
         {},
         {".local/state/deruzev/Trash/files/deruzev.log", ".local/state/deruzev/Trash/info/deruzev.log.trashinfo"},
         {".Trash/old.txt"}},
        {"large files: a personal folder in the settings folder",
         ScanModule::largeAndDuplicate,
         {},
         {{"DOCUMENTS", ".config/deruzev"}},
         {".config/deruzev/settings.json"},
         {"big.bin"},
         {},
         {},
         {},
         5'000'000},
        {"large files: the data home inside the home, its file a copy of one beside it",
         ScanModule::largeAndDuplicate,
         {{"XDG_DATA_HOME", "data"}},
         {},
         {"data/deruzev/removals/2024-01-01.json"},
         {"data/other/copy.bin"},
         {},
         {},
         {},
         5'000'000,
         true},
        {"project artifacts: a personal folder in the data folder",
         ScanModule::projectArtifacts,
         {},
         {{"DOCUMENTS", ".local/share/deruzev"}},
         {".local/share/deruzev/app/package.json", ".local/share/deruzev/app/node_modules/x/index.js"},
         {"code/site/node_modules/y/index.js"},
         {"code/site/package.json"}},
        {"project artifacts: a build folder holding the state folder",
         ScanModule::projectArtifacts,
         {{"XDG_STATE_HOME", "code/engine/target"}},
         {},
         {"code/engine/target/deruzev/deruzev.log"},
         {"code/site/node_modules/y/index.js"},
         {"code/site/package.json", "code/engine/Cargo.toml", "code/engine/target/debug/engine"}},
        {"AI residue: a model store named as the data folder",
         ScanModule::aiResidue,
         {{"HF_HOME", ".local/share/deruzev"}, {"OLLAMA_MODELS", "models"}},
         {},
         {".local/share/deruzev/removals/2024-01-01.json"},
         {"models/blobs/sha256-1"}},
        {"browser: the settings home inside the settings folder",
         ScanModule::browserPrivacy,
         {{"XDG_CONFIG_HOME", ".config/deruzev"}},
         {},
         {".config/deruzev/chromium/Local State", ".config/deruzev/chromium/Default/Preferences",
          ".config/deruzev/chromium/Default/History"},
         {".cache/chromium/Default/Cache/Cache_Data/data_0"},
         {},
         {"usr/lib/chromium"}},
        {"uninstaller: an AppImage chosen in the data folder",
         ScanModule::uninstaller,
         {},
         {},
         {".local/share/deruzev/Tool-1.0-x86_64.AppImage"},
         {"Downloads/Gizmo-1.0-x86_64.AppImage"},
         {},
         {},
         {".local/share/deruzev/Tool-1.0-x86_64.AppImage", "Downloads/Gizmo-1.0-x86_64.AppImage"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        duruzivoza::test::TemporaryFolder folder;
        const auto home = folder.folder("home/ada");
        const auto root = folder.folder("root");
        folder.folder("root/tmp");
        for (const auto& relative : c.rootFolders) {
            folder.folder("root/" + relative);
        }
        char filler = 'a';
        for (const auto* places : {&c.own, &c.offered, &c.others}) {
            for (const auto& relative : *places) {
                folder.write("home/ada/" + relative, std::string(c.bytes, c.copies ? 'x' : filler++));
            }
        }
        if (!c.userDirs.empty()) {
            std::string lines;
            for (const auto& [key, relative] : c.userDirs) {
                lines += "XDG_" + key + "_DIR=\"$HOME/" + relative + "\"\n";
            }
            folder.write("home/ada/.config/user-dirs.dirs", lines);
        }
        for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it) {
            shippedpathfolders::ageTwoYears(it->path());
        }
        std::map<std::string, std::string> environment{{"HOME", home.native()}, {"PATH", "/usr/bin:/bin"}};
        for (const auto& [variable, relative] : c.environment) {
            environment[variable] = (home / relative).native();
        }
        const auto settings = shippedpathfolders::generatedSettings(home, root, environment);
        UserDefaults defaults(folder.folder("settings"));
        Preferences preferences(defaults);
        preferences.setScansProtectedFolders(true);
        std::vector<fs::path> targets;
        for (const auto& relative : c.targets) {
            targets.push_back(home / relative);
        }
        preferences.setUninstallTargets(targets);

        const auto result = ModuleDescriptions::of(c.module).make(settings, preferences)->scan(std::stop_token{});
        std::vector<fs::path> offered;
        for (const auto& item : result.items) {
            if (!duruzivoza::ScanContainment::actsOnPaths(item)) {
                continue;
            }
            for (const auto& place : item.effectiveRemovalPaths()) {
                offered.push_back(place);
                for (const auto& relative : c.own) {
                    EXPECT_FALSE(shippedpathfolders::reaches(place, home / relative))
                        << item.id << " " << place << " reaches " << relative;
                }
            }
        }
        for (const auto& relative : c.offered) {
            EXPECT_TRUE(std::any_of(offered.begin(), offered.end(),
                                    [&](const fs::path& place) {
                                        return place == home / relative ||
                                               shippedpathfolders::liesInside(home / relative, place);
                                    }))
                << relative << " is not offered";
        }
    }
}
