// Kernel modules added through DKMS and audio plug-ins no package installed:
// read under a generated system root and home, matched to an application by
// its identifiers and name tokens, and handed to the uninstaller's rows.
#include "Modules/Uninstaller/ComponentNameMatch.h"
#include "Modules/Uninstaller/DkmsModules.h"
#include "Modules/Uninstaller/LinuxApplicationFixture.h"
#include "Modules/Uninstaller/LinuxAudioPlugIns.h"
#include "Modules/Uninstaller/UninstallerFixture.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"
#include "TestSupport/FakeCommandRunner.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace duruzivoza;
using namespace duruzivoza::test;
namespace fs = std::filesystem;

namespace {

LinuxApplication madeApplication(std::string name, std::string identifier, std::string packageName = {}) {
    LinuxApplication made;
    made.name = made.unlocalizedName = std::move(name);
    made.identifier = made.desktopID = std::move(identifier);
    made.packageName = std::move(packageName);
    return made;
}

std::vector<std::string> namesOf(const std::vector<DkmsModule>& modules) {
    std::vector<std::string> names;
    for (const auto& module : modules) {
        names.push_back(module.name + "/" + module.version);
    }
    return names;
}

} // namespace

TEST(LastCounterpartsComponentNames, MatchedByIdentifierOrLeadingWordsNeverByAbsence) {
    const auto surge = madeApplication("Surge XT", "org.surge.SurgeXT", "surge-xt");
    const auto box = madeApplication("VirtualBox", "virtualbox", "virtualbox");
    const auto qt = madeApplication("Qt", "qt");
    struct Case {
        const char* component;
        const LinuxApplication* application;
        bool belongs;
    };
    const Case cases[] = {
        {"Surge XT", &surge, true},
        {"Surge XT Effects", &surge, true},     // leading words "Surge XT"
        {"surge-xt", &surge, true},             // the package's name
        {"org.surge.SurgeXT.fx", &surge, true}, // claimed identifier
        {"Surgeon", &surge, false},             // a longer word is another name
        {"Surge", &surge, false},               // only part of the name
        {"virtualbox", &box, true},
        {"virtualbox-guest", &box, true},
        {"vbox", &box, false},
        {"zfs", &box, false},
        {"qt-plugin", &qt, false}, // a token this short names nothing
        {"", &surge, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComponentNameMatch::belongsTo(c.component, *c.application), c.belongs) << c.component;
    }
}

TEST(LastCounterpartsComponentNames, OneWordOfAnApplicationsNameNamesNoComponentBelongsToIt) {
    auto obs = madeApplication("OBS Studio", "com.obsproject.Studio");
    obs.kind = LinuxApplicationKind::flatpak;
    obs.program = "/usr/bin/flatpak";
    auto music = madeApplication("Music", "org.gnome.Music", "gnome-music");
    music.program = "/usr/bin/gnome-music";
    auto vital = madeApplication("Vital", "vital");
    vital.program = "/opt/vital/Vital";
    struct Case {
        const char* component;
        const LinuxApplication* application;
        bool belongs; // belongsTo: offered as the application's
        bool named;   // namedBy: another application may answer for it
    };
    const Case cases[] = {
        {"Studio Reverb", &obs, false, true},     // "Studio" of its identifier alone
        {"studio-delay", &obs, false, true},      //
        {"Music-Box-Synth", &music, false, true}, // its one-word full name
        {"Music", &music, false, true},           //
        {"OBS Studio Monitor", &obs, true, true}, // its full name
        {"com.obsproject.Studio.Filters", &obs, true, true},
        {"COM.OBSPROJECT.STUDIO.Filters", &obs, false, true}, // an identifier in another case
        {"flatpak-tools", &obs, false, false},                // a launcher is nobody's name
        {"gnome-music-visualizer", &music, true, true},       // its package and program
        {"Vital", &vital, true, true},                        // its program
        {"Vital Effects", &vital, true, true},
        {"Vitality", &vital, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.component);
        EXPECT_EQ(ComponentNameMatch::belongsTo(c.component, *c.application), c.belongs);
        EXPECT_EQ(ComponentNameMatch::namedBy(c.component, *c.application), c.named);
    }
}

TEST(LastCounterpartsKernelModules, ReadsEachModuleVersionWithItsBuiltFiles) {
    LinuxApplicationTree tree;
    const auto kernel = std::string("6.1.0-13-amd64");
    tree.write("/var/lib/dkms/v4l2loopback/0.12.7/" + kernel + "/x86_64/module/v4l2loopback.ko", "elf");
    tree.write("/var/lib/dkms/v4l2loopback/0.12.7/build/make.log", "");
    fs::create_directory_symlink("0.12.7/" + kernel + "/x86_64",
                                 tree.path("/var/lib/dkms/v4l2loopback/kernel-" + kernel + "-x86_64"));
    fs::create_directory_symlink("/usr/src/v4l2loopback-0.12.7", tree.path("/var/lib/dkms/v4l2loopback/0.12.7/source"));
    tree.write("/lib/modules/" + kernel + "/updates/dkms/v4l2loopback.ko", "elf");
    tree.write("/lib/modules/" + kernel + "/updates/dkms/other.ko", "elf");
    tree.write("/lib/modules/6.5.0-1-amd64/updates/dkms/v4l2loopback.ko", "elf");
    // Two versions; one built for no kernel.
    tree.write("/var/lib/dkms/acme-driver/2.1/" + kernel + "/x86_64/module/acme.ko.xz", "elf");
    tree.write("/lib/modules/" + kernel + "/updates/dkms/acme.ko.xz", "elf");
    tree.folder().folder("root/var/lib/dkms/acme-driver/1.0");
    // Not modules: DKMS's own files, hidden entries, names it would not take,
    // a module folder that is a link.
    tree.write("/var/lib/dkms/dkms_dbversion", "3.0.10");
    tree.folder().folder("root/var/lib/dkms/.cache");
    tree.folder().folder("root/var/lib/dkms/-bad/1.0");
    tree.folder().folder("elsewhere/linked/1.0");
    fs::create_directory_symlink(tree.folder() / "elsewhere/linked", tree.path("/var/lib/dkms/linked"));

    const auto modules = DkmsModules::read(tree.root());
    ASSERT_EQ(namesOf(modules),
              (std::vector<std::string>{"acme-driver/1.0", "acme-driver/2.1", "v4l2loopback/0.12.7"}));
    EXPECT_TRUE(modules[0].builtModules.empty());
    EXPECT_EQ(modules[1].builtModules,
              std::vector<fs::path>{tree.path("/lib/modules/" + kernel + "/updates/dkms/acme.ko.xz")});
    EXPECT_EQ(modules[2].folder, tree.path("/var/lib/dkms/v4l2loopback/0.12.7"));
    // Built for the one kernel it says; another kernel's file of the same
    // name is DKMS's too (both are named as the version's module).
    EXPECT_EQ(modules[2].builtModules,
              (std::vector<fs::path>{tree.path("/lib/modules/" + kernel + "/updates/dkms/v4l2loopback.ko"),
                                     tree.path("/lib/modules/6.5.0-1-amd64/updates/dkms/v4l2loopback.ko")}));

    // No DKMS: nothing.
    LinuxApplicationTree empty;
    EXPECT_TRUE(DkmsModules::read(empty.root()).empty());
}

TEST(LastCounterpartsKernelModules, RemovedByDkmsThroughTheAdministrator) {
    const DkmsModule module{"acme-driver", "2.1+dfsg-1~bpo12", "/var/lib/dkms/acme-driver/2.1+dfsg-1~bpo12", {}};
    const auto asUser = DkmsModules::removal(module, false);
    ASSERT_TRUE(asUser);
    EXPECT_EQ(asUser->executable, "/usr/bin/pkexec");
    EXPECT_EQ(asUser->arguments,
              (std::vector<std::string>{"/usr/sbin/dkms", "remove", "acme-driver/2.1+dfsg-1~bpo12", "--all"}));
    const auto asRoot = DkmsModules::removal(module, true);
    ASSERT_TRUE(asRoot);
    EXPECT_EQ(asRoot->executable, "/usr/sbin/dkms");
    EXPECT_EQ(asRoot->arguments, (std::vector<std::string>{"remove", "acme-driver/2.1+dfsg-1~bpo12", "--all"}));
    for (const auto& unsafe : {DkmsModule{"--all", "1", {}, {}}, DkmsModule{"acme", "-1", {}, {}},
                               DkmsModule{"acme", "1/../2", {}, {}}, DkmsModule{"", "1", {}, {}}}) {
        EXPECT_FALSE(DkmsModules::removal(unsafe, false)) << unsafe.name << " " << unsafe.version;
    }
}

TEST(LastCounterpartsAudioPlugIns, ReadsTheMachinesAndTheUsersFolders) {
    LinuxApplicationTree tree;
    tree.write("/usr/local/lib/lv2/x42-eq.lv2/manifest.ttl", "");
    tree.write("/usr/local/lib/vst3/Surge XT.vst3/Contents/x86_64-linux/Surge XT.so", "");
    tree.write("/usr/local/lib/ladspa/cmt.so", "");
    tree.write("~/.clap/Surge XT.clap", "");
    tree.write("~/.clap/Alpha.clap", "");
    tree.write("~/.ladspa/.hidden.so", "");
    tree.write("~/.vst/u-he/Diva.so", "");
    // A user's folder that is a link is not walked into.
    tree.write("/usr/lib/lv2/packaged.lv2/manifest.ttl", "");
    fs::create_directory_symlink(tree.path("/usr/lib/lv2"), tree.path("~/.lv2"));

    const auto plugIns = LinuxAudioPlugIns::read(tree.home(), tree.root());
    struct Expected {
        fs::path url;
        const char* format;
        bool systemWide;
        const char* name;
    };
    const std::vector<Expected> expected{
        {tree.path("/usr/local/lib/ladspa/cmt.so"), "ladspa", true, "cmt"},
        {tree.path("/usr/local/lib/lv2/x42-eq.lv2"), "lv2", true, "x42-eq"},
        {tree.path("/usr/local/lib/vst3/Surge XT.vst3"), "vst3", true, "Surge XT"},
        {tree.path("~/.vst/u-he"), "vst", false, "u-he"},
        {tree.path("~/.clap/Alpha.clap"), "clap", false, "Alpha"},
        {tree.path("~/.clap/Surge XT.clap"), "clap", false, "Surge XT"},
    };
    ASSERT_EQ(plugIns.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        SCOPED_TRACE(expected[index].url.string());
        EXPECT_EQ(plugIns[index].url, expected[index].url);
        EXPECT_EQ(plugIns[index].format, expected[index].format);
        EXPECT_EQ(plugIns[index].isSystemWide, expected[index].systemWide);
        EXPECT_EQ(plugIns[index].name(), expected[index].name);
    }
    const auto surge = madeApplication("Surge XT", "org.surge.SurgeXT", "surge-xt");
    const auto mine = LinuxAudioPlugIns::of(plugIns, surge);
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].url, tree.path("/usr/local/lib/vst3/Surge XT.vst3"));
    EXPECT_EQ(mine[1].url, tree.path("~/.clap/Surge XT.clap"));
}

namespace {

// An application with a kernel module and plug-ins, as the uninstaller's
// Linux scan sees it.
struct StudioMachine : LinuxApplicationTree {
    StudioMachine() {
        program("/usr/bin/acme-studio");
        entry("~/.local/share/applications/com.acme.Studio.desktop", "Name=Acme Studio\nExec=/usr/bin/acme-studio");
        write("/var/lib/dkms/acme-studio/2.1/6.1.0-13-amd64/x86_64/module/acme_studio.ko", "elf");
        write("/lib/modules/6.1.0-13-amd64/updates/dkms/acme_studio.ko", "elf");
        folder().folder("root/var/lib/dkms/acme-studio-packaged/1.0");
        package("acme-studio-dkms", "1.0", {"/usr/src/acme-studio-packaged-1.0/dkms.conf"});
        folder().folder("root/var/lib/dkms/zfs/2.1.11");
        write("~/.lv2/Acme Studio Reverb.lv2/manifest.ttl", "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n");
        write("/usr/local/lib/vst3/acme-studio.vst3/Contents/x86_64-linux/acme-studio.so", "");
        write("~/.clap/Other.clap", "");
        folder().folder("elsewhere/Acme Studio Linked.lv2");
        fs::create_directory_symlink(folder() / "elsewhere/Acme Studio Linked.lv2",
                                     path("~/.lv2/Acme Studio Linked.lv2"));
    }

    bool asRoot = false;

    ScanResult scan(const std::string& target) const {
        UninstallerSeams seams;
        seams.runningStatus = [](const fs::path&) { return RunningStatus::notRunning(); };
        seams.volumeOf = [](const fs::path&) { return std::optional<fs::path>(); };
        LinuxApplicationSource source{locations(), {}, std::make_shared<FakeCommandRunner>(), asRoot, {}};
        source.sandboxStatus = [](const LinuxApplication&) { return RunningStatus::notRunning(); };
        source.applicationStatus = [](const LinuxApplication&) { return RunningStatus::notRunning(); };
        seams.linuxApplications = source;
        UninstallerCleaner cleaner({path(target)}, home(), root(), {}, {}, seams);
        return cleaner.scan({}, nullptr);
    }
};

const CleanupItem* rowTitled(const ScanResult& result, const std::string& prefix, const std::string& title) {
    for (const auto& item : result.items) {
        if (item.id.starts_with(prefix) && item.title == title) {
            return &item;
        }
    }
    return nullptr;
}

} // namespace

TEST(LastCounterpartsUninstallerRows, AnApplicationsKernelModulesAndPlugInsBecomeItsRows) {
    StudioMachine machine;
    const auto result = machine.scan("~/.local/share/applications/com.acme.Studio.desktop");

    // Its own DKMS module: removed by DKMS through pkexec, never by deleting files.
    const auto* module = rowTitled(result, "uninstall.dkms.", L("uninstall.dkms.title", "acme-studio", "2.1"));
    ASSERT_TRUE(module);
    EXPECT_EQ(module->groupID, UninstallGroup::system);
    EXPECT_EQ(module->risk, RiskTier::off);
    EXPECT_EQ(module->reversibility, Reversibility::none);
    const auto* calls = std::get_if<RemovalMethod::Calls>(&module->method.value());
    ASSERT_NE(calls, nullptr);
    ASSERT_EQ(calls->targets.size(), 1u);
    EXPECT_EQ(*calls->targets[0].call.command(),
              (RemovalCommand{"/usr/bin/pkexec", {"/usr/sbin/dkms", "remove", "acme-studio/2.1", "--all"}}));
    // A packaged module goes with its package: information naming it.
    const auto* packaged =
        rowTitled(result, "uninstall.dkms.", L("uninstall.dkms.title", "acme-studio-packaged", "1.0"));
    ASSERT_TRUE(packaged);
    EXPECT_EQ(packaged->method.kind(), RemovalMethod::Kind::notRemovable);
    EXPECT_EQ(packaged->warning, L("uninstall.dkms.packaged.warning", "acme-studio-dkms"));
    // A module nothing in the application names is never its row.
    EXPECT_FALSE(rowTitled(result, "uninstall.dkms.", L("uninstall.dkms.title", "zfs", "2.1.11")));

    // The user's plug-in goes to the Trash as its other leftovers do.
    const auto userPlugIn = machine.path("~/.lv2/Acme Studio Reverb.lv2");
    const auto* reverb =
        findRow(result, "uninstall.plugin." + PathIdentity::slug(InstalledApplications::locationKey(userPlugIn)));
    ASSERT_TRUE(reverb);
    EXPECT_EQ(reverb->path, userPlugIn);
    EXPECT_EQ(reverb->groupID, UninstallGroup::application);
    EXPECT_EQ(reverb->reversibility, Reversibility::trash);
    EXPECT_EQ(reverb->risk, RiskTier::off);
    // The machine's plug-in stays, needing the administrator; a linked one
    // leads outside the home and stays too.
    for (const auto& [place, reason] : std::vector<std::pair<std::string, std::string>>{
             {"/usr/local/lib/vst3/acme-studio.vst3", L("uninstall.plugin.reason")},
             {"~/.lv2/Acme Studio Linked.lv2", L("uninstall.plugin.outside.reason")}}) {
        SCOPED_TRACE(place);
        const auto url = machine.path(place);
        const auto* row =
            findRow(result, "uninstall.plugin." + PathIdentity::slug(InstalledApplications::locationKey(url)));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->method, RemovalMethod::notRemovable(reason));
        EXPECT_EQ(row->groupID, UninstallGroup::system);
    }
    for (const auto& item : result.items) {
        EXPECT_EQ(item.title.find("Other.clap"), std::string::npos) << item.id;
    }

    // Run as root, DKMS is run directly.
    machine.asRoot = true;
    const auto asRoot = machine.scan("~/.local/share/applications/com.acme.Studio.desktop");
    const auto* direct = rowTitled(asRoot, "uninstall.dkms.", L("uninstall.dkms.title", "acme-studio", "2.1"));
    ASSERT_TRUE(direct);
    EXPECT_EQ(std::get<RemovalMethod::Calls>(direct->method.value()).targets[0].call.command()->executable,
              "/usr/sbin/dkms");
}

TEST(LastCounterpartsUninstallerRows, AComponentAnotherInstalledApplicationNamesStays) {
    StudioMachine machine;
    machine.program("/usr/bin/acme-studio-lite");
    machine.entry("/usr/share/applications/acme-studio.desktop",
                  "Name=Acme Studio Lite\nExec=/usr/bin/acme-studio-lite");
    const auto result = machine.scan("~/.local/share/applications/com.acme.Studio.desktop");
    const auto* module = rowTitled(result, "uninstall.dkms.", L("uninstall.dkms.title", "acme-studio", "2.1"));
    ASSERT_TRUE(module);
    EXPECT_EQ(module->method, RemovalMethod::notRemovable(L("uninstall.component.shared.reason")));
    EXPECT_EQ(module->warning, L("uninstall.component.shared.warning", "Acme Studio Lite"));
}
