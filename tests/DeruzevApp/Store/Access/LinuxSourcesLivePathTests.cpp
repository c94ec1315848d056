// One rule of this system, checked once: a full scan of every live module,
// through the store, on a generated home folder and system root, with a
// command runner that only records, runs no program of the other system, and
// nothing it shows (a row, a note, a failure, an unavailable module's reason)
// names that system's places or facilities. The same words are looked for in
// the English texts of the scan modules that a scan here can show.
#include "AppComposition.h"
#include "DeruzevApp/Support/MachineStandIns.h"
#include "DeruzevApp/Support/ScopedVariable.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Modules/Docker/FakeEngineServer.h"
#include "Modules/Uninstaller/UninstallerCleaner.h"
#include "Removal/RemovalLog.h"
#include "Store/Applications/ChosenApplication.h"
#include "Store/Sessions/ScanSession.h"
#include "Support/Localization.h"
#include "Support/StringsTable.h"
#include "TestPaths.h"
#include "TestSupport/FakeCommandRunner.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

using namespace deruzev;
using namespace deruzev::test;

namespace {

namespace fs = std::filesystem;

// The other system's programs, by file name.
const std::set<std::string> otherSystemPrograms{"xcode-select", "xcrun",     "simctl",     "spctl",  "launchctl",
                                                "defaults",     "osascript", "atsutil",    "mdutil", "dscacheutil",
                                                "qlmanage",     "hdiutil",   "lsregister", "tmutil", "diskutil",
                                                "codesign",     "sw_vers",   "plutil",     "sfltool"};

// The other system's places and facilities, as a scan here must never name
// them. The desktop edition of the container engine is not installed in the
// generated system, so it is not named either.
const std::regex otherSystemWords(R"(Library/|/Applications|\.app\b|launchd|launchctl|Finder|Keychain|Spotlight|)"
                                  R"(Xcode|[Ss]imulator|Docker Desktop|Gatekeeper|XProtect|macOS|spctl|xcode-select|)"
                                  R"(xcrun|LaunchAgents|LaunchDaemons|System Settings|[Ll]aunch jobs?|Login Items?)");

void makeExecutable(const fs::path& path) { fs::permissions(path, fs::perms(0755)); }

// A home folder and a system root as a Debian desktop has them, with a native
// container engine answering on a socket of the test's folder.
struct LinuxMachine {
    duruzivoza::test::TemporaryFolder folder;
    fs::path home = folder.folder("home");
    fs::path root = folder.folder("root");
    fs::path socket = folder / "docker.sock";

    LinuxMachine() {
        // The session's own autostart entries and a packaged one whose program
        // is named without a folder.
        folder.write("root/etc/xdg/autostart/xdg-user-dirs.desktop",
                     "[Desktop Entry]\nType=Application\nName=User folders update\nTryExec=xdg-user-dirs-update\n"
                     "Exec=xdg-user-dirs-update\nStartupNotify=false\nNoDisplay=true\n");
        program("root/usr/bin/xdg-user-dirs-update");
        folder.write("root/var/lib/dpkg/info/xdg-user-dirs.list",
                     "/etc/xdg/autostart/xdg-user-dirs.desktop\n/usr/bin/xdg-user-dirs-update\n");
        folder.write("home/.config/autostart/notes.desktop",
                     "[Desktop Entry]\nType=Application\nName=Notes\nExec=notes --hidden\n");
        program("root/usr/bin/notes");
        folder.write("home/.config/systemd/user/sync.service", "[Service]\nExecStart=notes --sync\n");
        folder.write("root/etc/crontab", "17 * * * * root cd / && run-parts --report /etc/cron.hourly\n");
        // Installed applications: a packaged editor.
        folder.write("root/usr/share/applications/editor.desktop",
                     "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor %F\n");
        program("root/usr/bin/editor");
        folder.write("root/var/lib/dpkg/info/editor.list", "/usr/share/applications/editor.desktop\n/usr/bin/editor\n");
        // The kernel's and firmware's files, and the scanner's databases.
        folder.write("root/sys/module/apparmor/parameters/enabled", "Y\n");
        folder.write("root/sys/kernel/security/lockdown", "[none] integrity confidentiality\n");
        folder.write("root/var/lib/clamav/daily.cvd", "database");
        // A native engine.
        program("root/usr/bin/dockerd");
        // What a user's home holds.
        folder.write("home/.cache/thumbnails/normal/a.png", std::string(4096, 'p'));
        folder.write("home/.cache/pip/http/b", std::string(8192, 'c'));
        folder.write("home/Downloads/tool.deb", std::string(2048, 'd'));
        folder.write("home/.local/share/Trash/files/old.txt", "old");
        folder.write("home/.local/share/Trash/info/old.txt.trashinfo",
                     "[Trash Info]\nPath=/home/user/old.txt\nDeletionDate=2024-01-01T00:00:00\n");
        folder.write("home/projects/site/package.json", "{}");
        folder.write("home/projects/site/node_modules/x/index.js", std::string(1024, 'j'));
        folder.write("home/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
        folder.folder("root/tmp");
    }

    void program(std::string_view relative) const { makeExecutable(folder.write(relative, "#!/bin/sh\n")); }

    std::map<std::string, std::string> environment() const {
        return {{"HOME", home.native()},
                {"PATH", "/usr/local/bin:/usr/bin:/bin"},
                {"XDG_CURRENT_DESKTOP", "GNOME"},
                {"XDG_CONFIG_DIRS", "/etc/xdg"},
                {"XDG_DATA_DIRS", "/usr/local/share:/usr/share"},
                {"TMPDIR", (root / "tmp").native()},
                {"DOCKER_HOST", "unix://" + socket.native()}};
    }
};

// What one module shows: where each text stands, and the text.
std::vector<std::pair<std::string, std::string>> shownTexts(const CleanerStore::Module& module) {
    std::vector<std::pair<std::string, std::string>> texts;
    auto add = [&](const std::string& where, const std::string& text) {
        if (!text.empty()) {
            texts.emplace_back(where, text);
        }
    };
    add("state", module.state.text());
    for (const auto& item : module.items) {
        add(item.id + " title", item.title);
        add(item.id + " warning", item.warning.value_or(""));
        add(item.id + " reason", item.method.notRemovableReason().value_or(""));
        if (item.path) {
            add(item.id + " path", item.path->native());
        }
        for (const auto& detail : item.details) {
            add(item.id + " " + detail.id, detail.label + " " + detail.value);
        }
    }
    for (const auto& failure : module.failures) {
        add(failure.id, failure.title + " " + failure.detail);
    }
    return texts;
}

} // namespace

TEST(LinuxSourcesLivePath, AFullScanRunsAndNamesNothingOfTheOtherSystem) {
    LinuxMachine machine;
    duruzivoza::test::FakeEngineServer engine(machine.socket);
    engine.respond("/_ping", 200, "OK", {{"Api-Version", "1.45"}});
    engine.respond("/v1.45/system/df", 200, "{}");
    engine.respond("/v1.45/info", 200, R"({"DockerRootDir":"/var/lib/docker"})");

    // What this process reads of its own environment points into the
    // generated home too.
    ScopedVariable home("HOME", machine.home.native());
    ScopedVariable dataHome("XDG_DATA_HOME", (machine.home / ".local/share").native());
    ScopedVariable configHome("XDG_CONFIG_HOME", (machine.home / ".config").native());
    ScopedVariable cacheHome("XDG_CACHE_HOME", (machine.home / ".cache").native());
    ScopedVariable stateHome("XDG_STATE_HOME", (machine.home / ".local/state").native());

    const auto runner = std::make_shared<duruzivoza::test::FakeCommandRunner>();
    runner->output.exitCode = 1;
    runner->output.standardError = "no answer from the recording runner";
    ModuleSettings live;
    live.home = [&] { return machine.home; };
    live.systemRoot = machine.root;
    live.environment = [&] { return machine.environment(); };
    live.runner = runner;
    giveNoSessionBus(live);
    giveMachineStandIns(live);

    CompositionParts parts;
    parts.settingsFolder = machine.folder / "settings";
    parts.homeDirectory = machine.home;
    parts.removalLog = std::make_shared<duruzivoza::RemovalLog>(
        machine.folder / "log", duruzivoza::DayFormatter::shared(), duruzivoza::systemClock());
    parts.storeParts = quietParts({});
    parts.makers = CleanerModules::makers(live);
    auto objects = composeApplication(std::move(parts));
    ASSERT_TRUE(scanToEnd(*objects.store));
    // Modules that measure after their scan land a little later.
    ASSERT_TRUE(runUntil(
        [&] {
            const auto& modules = objects.store->scan().modules();
            return std::none_of(modules.begin(), modules.end(), [](const CleanerStore::Module& module) {
                return module.state.kind() == ModuleState::Kind::scanning;
            });
        },
        std::chrono::seconds(60)));

    std::vector<std::string> offenders;
    std::set<std::string> scanned;
    for (const auto& module : objects.store->scan().modules()) {
        scanned.insert(module.id);
        for (const auto& [where, text] : shownTexts(module)) {
            if (std::regex_search(text, otherSystemWords)) {
                offenders.push_back(module.id + " shows at " + where + ": " + text);
            }
        }
    }
    for (const auto& run : runner->runs()) {
        if (otherSystemPrograms.contains(run.executable.filename().native())) {
            offenders.push_back("ran " + run.label());
        }
    }
    EXPECT_EQ(scanned.size(), ScanModules::allCases().size());
    std::string report;
    for (const auto& offender : offenders) {
        report += "\n  " + offender;
    }
    EXPECT_TRUE(offenders.empty()) << offenders.size() << " offender(s):" << report;
}

TEST(LinuxSourcesLivePath, TheScanReadsWhatThisSystemHas) {
    LinuxMachine machine;
    ScopedVariable home("HOME", machine.home.native());
    ScopedVariable dataHome("XDG_DATA_HOME", (machine.home / ".local/share").native());
    ScopedVariable configHome("XDG_CONFIG_HOME", (machine.home / ".config").native());
    ScopedVariable cacheHome("XDG_CACHE_HOME", (machine.home / ".cache").native());
    ScopedVariable stateHome("XDG_STATE_HOME", (machine.home / ".local/state").native());

    const auto runner = std::make_shared<duruzivoza::test::FakeCommandRunner>();
    ModuleSettings live;
    live.home = [&] { return machine.home; };
    live.systemRoot = machine.root;
    live.environment = [&] { return machine.environment(); };
    live.runner = runner;
    giveNoSessionBus(live);
    giveMachineStandIns(live);
    const auto makers = CleanerModules::makers(live);
    duruzivoza::test::TemporaryFolder settings;
    UserDefaults defaults(settings.path());
    Preferences preferences(defaults);
    auto scanOf = [&](ScanModule module) { return makers.at(module)(preferences)->scan(std::stop_token{}, {}); };
    auto item = [](const duruzivoza::ScanResult& result, const std::string& id) {
        auto found = std::find_if(result.items.begin(), result.items.end(),
                                  [&](const duruzivoza::CleanupItem& each) { return each.id == id; });
        return found == result.items.end() ? std::optional<duruzivoza::CleanupItem>() : *found;
    };

    // The packaged entry whose program is named without a folder is an item
    // of the session like any other, not a leftover; without crontab a note
    // says so and nothing is run for it.
    const auto startup = scanOf(ScanModule::startup);
    const auto entry =
        std::find_if(startup.items.begin(), startup.items.end(),
                     [](const duruzivoza::CleanupItem& each) { return each.title == "xdg-user-dirs.desktop"; });
    ASSERT_NE(entry, startup.items.end());
    EXPECT_EQ(entry->groupID, "startup.group.session");
    EXPECT_TRUE(item(startup, "startup.note.no-crontab"));
    EXPECT_TRUE(startup.failures.empty());
    EXPECT_TRUE(runner->runs().empty());

    // The protections of this system, and no finding for what no signature
    // check exists for.
    const auto security = scanOf(ScanModule::security);
    for (const char* id :
         {"security.protection.access-control", "security.protection.lockdown", "security.protection.secure-boot",
          "security.protection.signature-databases", "security.protection.signature-scanner"}) {
        EXPECT_TRUE(item(security, id)) << id;
    }
    EXPECT_FALSE(item(security, "security.protection.assessment"));
    // The startup items' programs are found; their signature is not checked.
    for (const auto& row : security.items) {
        if (!row.id.starts_with("security.persistence.")) {
            continue;
        }
        EXPECT_EQ(row.warning.value_or("").find(duruzivoza::L("security.warning.program_missing")), std::string::npos)
            << row.id;
        EXPECT_EQ(row.warning.value_or("").find(duruzivoza::L("security.finding.unreadable")), std::string::npos)
            << row.id;
        ASSERT_TRUE(row.finding);
        EXPECT_NE(row.finding->standing, duruzivoza::FindingStanding::unvouched) << row.id;
    }

    // No permission store: a note, no failure.
    const auto grants = scanOf(ScanModule::aiPermissions);
    ASSERT_EQ(grants.items.size(), 1u);
    EXPECT_EQ(grants.items[0].id, "permission.no-store");
    EXPECT_EQ(grants.items[0].title, duruzivoza::L("permission.no_store.title"));

    // The native engine is installed and its socket is not there: stopped.
    EXPECT_EQ(makers.at(ScanModule::docker)(preferences)->probe(std::stop_token{}),
              duruzivoza::Availability::unavailable(duruzivoza::L("docker.unavailable.stopped.unmeasured")));
}

TEST(LinuxSourcesLivePath, NewUserAnAppImageChosenWithoutAnEntryIsUninstalledAsTheApplicationItIs) {
    // A downloaded AppImage, executable, that no desktop entry names, with
    // its settings and cache named after it.
    LinuxMachine machine;
    const auto image =
        machine.folder.write("home/Downloads/Gizmo-0.9-x86_64.AppImage", std::string("\x7f"
                                                                                     "ELF\x02\x01\x01\x00"
                                                                                     "AI\x02",
                                                                                     11) +
                                                                             std::string(4096, 'i'));
    makeExecutable(image);
    const auto settingsFolder = machine.folder.write("home/.config/Gizmo/settings.json", "{}").parent_path();
    ScopedVariable home("HOME", machine.home.native());
    ScopedVariable dataHome("XDG_DATA_HOME", (machine.home / ".local/share").native());
    ScopedVariable configHome("XDG_CONFIG_HOME", (machine.home / ".config").native());
    ScopedVariable cacheHome("XDG_CACHE_HOME", (machine.home / ".cache").native());

    const auto runner = std::make_shared<duruzivoza::test::FakeCommandRunner>();
    ModuleSettings live;
    live.home = [&] { return machine.home; };
    live.systemRoot = machine.root;
    live.environment = [&] { return machine.environment(); };
    live.runner = runner;
    giveNoSessionBus(live);
    giveMachineStandIns(live);
    const auto makers = CleanerModules::makers(live);
    duruzivoza::test::TemporaryFolder settings;
    UserDefaults defaults(settings.path());
    Preferences preferences(defaults);
    const duruzivoza::XdgLocations locations(machine.home, machine.root, machine.environment());
    const auto installed =
        duruzivoza::LinuxApplications::scan(locations, duruzivoza::DebianPackageDatabase::read(machine.root));

    // The dialog's choice (and a drop) takes it; so does the same file
    // under another name, by the AppImage mark in its header.
    const auto chosen = ChosenApplication::resolve(image, installed.applications, {}, machine.home);
    ASSERT_TRUE(chosen.target) << chosen.refusalText();
    EXPECT_EQ(*chosen.target, image);
    const auto renamed = machine.folder.write("home/Downloads/gizmo", "");
    fs::copy_file(image, renamed, fs::copy_options::overwrite_existing);
    EXPECT_EQ(ChosenApplication::resolve(renamed, installed.applications, {}, machine.home).target, renamed);

    // The store keeps it with what its file name says of it.
    duruzivoza::RemovalLog log(settings / "log", duruzivoza::DayFormatter::shared(), duruzivoza::systemClock());
    preferences.chooseUninstallTargets({*chosen.target}, log);
    ASSERT_EQ(preferences.uninstallTargets(), std::vector<fs::path>{image});
    const auto remembered = preferences.rememberedIdentifiers(image);
    EXPECT_NE(std::find(remembered.begin(), remembered.end(), "version/0.9"), remembered.end());
    EXPECT_NE(std::find(remembered.begin(), remembered.end(), "kind/appImage"), remembered.end());

    // The uninstaller offers the AppImage itself for the Trash, with its
    // settings; nothing is refused as not installed.
    const auto scan = makers.at(ScanModule::uninstaller)(preferences)->scan(std::stop_token{}, {});
    const auto own = std::find_if(scan.items.begin(), scan.items.end(), [](const duruzivoza::CleanupItem& row) {
        return duruzivoza::UninstallerCleaner::isBundleRow(row);
    });
    ASSERT_NE(own, scan.items.end());
    EXPECT_EQ(own->path, image);
    EXPECT_EQ(own->title, duruzivoza::L("uninstall.bundle.title", "Gizmo"));
    EXPECT_NE(own->risk, duruzivoza::RiskTier::info);
    const auto residue = std::find_if(scan.items.begin(), scan.items.end(),
                                      [&](const duruzivoza::CleanupItem& row) { return row.path == settingsFolder; });
    ASSERT_NE(residue, scan.items.end());
    EXPECT_EQ(residue->groupID, "uninstall.group.application");
    EXPECT_EQ(residue->owner, image);
    EXPECT_TRUE(runner->runs().empty());
}

TEST(LinuxSourcesLivePath, ThisPlatformAFolderNamedLikeABundleIsNoApplication) {
    // "~/Projects/Foo.app" with an Info.plist: a folder like any other. The
    // dialog and a drop refuse it as no application, and the store never
    // keeps it as a target.
    LinuxMachine machine;
    const auto folder = machine.folder.folder("home/Projects/Foo.app");
    machine.folder.write("home/Projects/Foo.app/Contents/Info.plist",
                         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                         "<string>com.maker.foo</string></dict></plist>");
    const auto chosen = ChosenApplication::resolve(folder, {}, {}, machine.home);
    EXPECT_FALSE(chosen.target);
    EXPECT_EQ(chosen.refusal, ChosenApplication::Refusal::notAnApplication);
    EXPECT_EQ(chosen.refusalText(), duruzivoza::L("uninstall.target.refused"));

    duruzivoza::test::TemporaryFolder settings;
    UserDefaults defaults(settings.path());
    Preferences preferences(defaults);
    duruzivoza::RemovalLog log(settings / "log", duruzivoza::DayFormatter::shared(), duruzivoza::systemClock());
    preferences.chooseUninstallTargets({folder}, log);
    EXPECT_TRUE(preferences.uninstallTargets().empty());
    EXPECT_TRUE(preferences.rememberedIdentifiers(folder).empty());
}

TEST(LinuxSourcesLivePath, ThisPlatformCacheModuleReadsNoToolRecordsOfTheOtherSystemEvenWhereTheyLie) {
    // The other system's developer tools and their folders are all there,
    // as a copied home folder or a look-alike program could leave them: the
    // module of this system neither runs those tools nor reads their
    // records, and its rows and the older startup jobs' row say nothing of them.
    LinuxMachine machine;
    machine.program("root/usr/bin/xcode-select");
    machine.program("root/usr/bin/xcrun");
    machine.program("root/usr/bin/defaults");
    machine.folder.write("home/Library/Developer/Xcode/DerivedData/App-abc/Build/x.o", std::string(4096, 'o'));
    ScopedVariable home("HOME", machine.home.native());
    ScopedVariable cacheHome("XDG_CACHE_HOME", (machine.home / ".cache").native());

    const auto runner = std::make_shared<duruzivoza::test::FakeCommandRunner>();
    ModuleSettings live;
    live.home = [&] { return machine.home; };
    live.systemRoot = machine.root;
    live.environment = [&] { return machine.environment(); };
    live.runner = runner;
    giveNoSessionBus(live);
    giveMachineStandIns(live);
    const auto makers = CleanerModules::makers(live);
    duruzivoza::test::TemporaryFolder settings;
    UserDefaults defaults(settings.path());
    Preferences preferences(defaults);

    const auto cache = makers.at(ScanModule::cache)(preferences)->scan(std::stop_token{}, {});
    EXPECT_TRUE(runner->runs().empty());
    EXPECT_TRUE(cache.failures.empty());
    for (const auto& item : cache.items) {
        EXPECT_FALSE(item.id.starts_with("cache.deriveddata.")) << item.id;
        EXPECT_FALSE(item.id.starts_with("cache.simulator.")) << item.id;
        EXPECT_FALSE(item.groupID == "cache.group.xcode" || item.groupID == "cache.group.simulator") << item.id;
    }

    const auto security = makers.at(ScanModule::security)(preferences)->scan(std::stop_token{}, {});
    for (const auto& item : security.items) {
        if (item.id == "security.empty.persistence") {
            EXPECT_EQ(item.warning, duruzivoza::L("security.empty.persistence.warning.unchecked"));
        }
    }
}

TEST(LinuxSourcesLivePath, TheEnglishTextsAScanHereCanShowNameNothingOfTheOtherSystem) {
    // Texts of rows that exist only where the other system's places or tools
    // are: its developer tools' folders and simulators, the container
    // engine's desktop edition (named where it is installed), the keychain
    // (this system's keyring has rows of its own).
    const std::set<std::string> otherSystemOnly{
        "group.cache.xcode",
        "group.cache.simulator",
        "docker.disk_image.title",
        "docker.disk_image.unmeasured.title",
        "docker.disk_image.missing.warning",
        "docker.action.start",
        "cache.previews_orphan.title",
        "cache.previews.title",
        "cache.previews.warning",
        "cache.note.images.title",
        "cache.note.dyld.title",
        "cache.note.dyld.reason",
        "cache.note.dyld.warning",
        "cache.note.userdata.title",
        "cache.note.userdata.reason",
        "simulator.set.default",
        "error.simulator.command_failed",
        "error.simulator.malformed",
        "error.simulator.tool_unavailable",
        "cache.failure.runtimes.title",
        "cache.device.precondition",
        "cache.runtime.warning",
        "cache.runtime.not_removable",
        "uninstall.keychain.title",
        "uninstall.keychain.reason",
        "uninstall.target.choose.prompt",
    };
    // The scan modules' texts: rows, notes, failures and reasons.
    const std::vector<std::string> prefixes{
        "startup.",   "security.",    "docker.", "cache.",  "permission.", "junk.",       "ai.",        "project.",
        "large.",     "browser.",     "map.",    "memory.", "server.",     "leftover.",   "uninstall.", "deriveddata.",
        "simulator.", "measurement.", "group.",  "module.", "error.",      "maintenance."};
    const auto table = duruzivoza::StringsTable::contentsOf(
        fs::path(DERUZEV_SOURCE_DIR) /
        "DuruzivOza/Resources/DuruzivOza_DuruzivOza.bundle/en.lproj/Localizable.strings");
    std::vector<std::string> offenders;
    std::size_t looked = 0;
    for (const auto& entry : table.entries()) {
        // Named, not bound: clang 14 does not let a lambda capture a binding.
        const auto& key = entry.first;
        const auto& text = entry.second;
        const bool scanText = std::any_of(prefixes.begin(), prefixes.end(),
                                          [&](const std::string& prefix) { return key.starts_with(prefix); });
        if (!scanText || otherSystemOnly.contains(key)) {
            continue;
        }
        ++looked;
        if (std::regex_search(text, otherSystemWords)) {
            offenders.push_back(key + " = " + text);
        }
    }
    EXPECT_GT(looked, 500u);
    std::string report;
    for (const auto& offender : offenders) {
        report += "\n  " + offender;
    }
    EXPECT_TRUE(offenders.empty()) << offenders.size() << " text(s):" << report;
}
