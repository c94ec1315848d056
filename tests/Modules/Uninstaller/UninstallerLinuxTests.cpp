#include "Modules/Uninstaller/LinuxApplicationFixture.h"
#include "Modules/Uninstaller/LinuxApplicationRemoval.h"
#include "Modules/Uninstaller/SecretServiceInventory.h"
#include "Modules/Uninstaller/UninstallerFixture.h"
#include "Removal/RemovalCallRunner.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalPlanner.h"
#include "Removal/RemovalRunner.h"
#include "Services/Processes/RunningPrograms.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"
#include "TestSupport/FakeCommandRunner.h"
#include "TestSupport/FileRemovalParts.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace duruzivoza;
using namespace duruzivoza::test;
namespace fs = std::filesystem;

namespace {

// Applications of every kind that can be removed, in a generated tree.
struct LinuxMachine : LinuxApplicationTree {
    LinuxMachine() {
        program("/usr/bin/gnome-text-editor");
        entry("/usr/share/applications/org.gnome.TextEditor.desktop", "Name=Text Editor\nExec=gnome-text-editor");
        package("gnome-text-editor", "46", {"/usr/bin/gnome-text-editor"});
        program("/usr/bin/coreutils-tool");
        entry("/usr/share/applications/core.desktop", "Name=Core\nExec=coreutils-tool");
        package("coreutils", "9", {"/usr/bin/coreutils-tool"}, "Essential: yes\n");
        entry("/usr/local/share/applications/handmade.desktop", "Name=Handmade\nExec=/usr/local/bin/handmade");
        entry("~/.local/share/flatpak/exports/share/applications/org.maker.Paint.desktop",
              "Name=Paint\nExec=/usr/bin/flatpak run org.maker.Paint\nX-Flatpak=org.maker.Paint");
        entry("/var/lib/flatpak/exports/share/applications/org.sample.Viewer.desktop",
              "Name=Viewer\nExec=/usr/bin/flatpak run org.sample.Viewer");
        entry("/var/lib/snapd/desktop/applications/code_code.desktop",
              "Name=Code\nExec=/snap/bin/code\nX-SnapInstanceName=code");
        program("~/Applications/Tool.AppImage");
        entry("~/.local/share/applications/appimagekit-tool.desktop",
              "Name=Tool\nExec=" + home().string() + "/Applications/Tool.AppImage");
        program("~/.local/opt/Zed/bin/zed");
        entry("~/.local/share/applications/dev.zed.Zed.desktop",
              "Name=Zed\nExec=" + home().string() + "/.local/opt/Zed/bin/zed");
        folder().folder("home/user/.config/dev.zed.Zed");
        folder().folder("home/user/.var/app/org.gone.App");
    }

    std::shared_ptr<FakeCommandRunner> runner = std::make_shared<FakeCommandRunner>();
    RunningStatus running = RunningStatus::notRunning();
    // When given, how a program is read instead of `running`.
    std::function<RunningStatus(const fs::path&)> runningUnder;
    RunningStatus sandbox = RunningStatus::notRunning();
    // What the memory holders' matching says of the application.
    RunningStatus matched = RunningStatus::notRunning();
    std::map<std::string, std::vector<std::string>> remembered;
    std::string own;
    bool asRoot = false;
    std::shared_ptr<const SecretServiceReading> keyring{};
    std::optional<fs::path> packageRemover;

    UninstallerCleaner cleaner(std::vector<fs::path> targets) const {
        UninstallerSeams seams;
        seams.secretService = keyring;
        seams.runningStatus = runningUnder ? runningUnder : [status = running](const fs::path&) { return status; };
        seams.volumeOf = [](const fs::path&) { return std::optional<fs::path>(); };
        LinuxApplicationSource source{locations(), {}, runner, asRoot, {}};
        source.sandboxStatus = [status = sandbox](const LinuxApplication&) { return status; };
        source.applicationStatus = [status = matched](const LinuxApplication&) { return status; };
        source.packageRemover = packageRemover;
        source.ownIdentifier = own;
        seams.linuxApplications = source;
        return UninstallerCleaner(std::move(targets), home(), root(), remembered, {}, seams);
    }

    ScanResult scan(const std::string& target) const { return cleaner({path(target)}).scan({}, nullptr); }
};

std::string callLabel(const CleanupItem& row) {
    const auto* calls = std::get_if<RemovalMethod::Calls>(&row.method.value());
    if (calls == nullptr || calls->targets.size() != 1) {
        return "no single call";
    }
    return calls->targets[0].call.command()->executable.string() + " " + calls->targets[0].call.label();
}

// A keyring that answers fixed items (or, without any, that no service
// answers), counting how often it is asked.
class FakeKeyring final : public SecretServiceReading {
public:
    explicit FakeKeyring(std::optional<std::vector<SecretServiceItem>> items) : items_(std::move(items)) {}
    std::optional<std::vector<SecretServiceItem>> items() const override {
        ++reads;
        return items_;
    }
    mutable int reads = 0;

private:
    std::optional<std::vector<SecretServiceItem>> items_;
};

} // namespace

TEST(UninstallerCleanerLinuxApplication, KeyringItemsNamingTheLinuxApplicationAreInformationRows) {
    LinuxMachine machine;
    auto keyring = std::make_shared<FakeKeyring>(std::vector<SecretServiceItem>{
        {"Zed account", {{"service", "dev.zed.Zed"}, {"username", "me"}}},
        {"Zed", {{"service", "zed.dev"}}},
        {"", {{"xdg:schema", "dev.zed.Zed.credentials"}, {"user", "me@example.org"}}},
        {"Paint sync", {{"application", "org.maker.Paint"}}},
        {"Zip", {{"application", "zip"}}},
    });
    machine.keyring = keyring;
    const auto result = machine.scan("~/.local/share/applications/dev.zed.Zed.desktop");
    EXPECT_EQ(keyring->reads, 1);
    const auto* row = findRow(result, "uninstall.secrets." + PathIdentity::slug("dev.zed.Zed"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->groupID, UninstallGroup::system);
    EXPECT_EQ(row->method.kind(), RemovalMethod::Kind::notRemovable);
    EXPECT_EQ(row->warning,
              L("uninstall.secrets.warning", "Zed account \u00B7 me@example.org \u00B7 dev.zed.Zed.credentials"));
    EXPECT_FALSE(findRow(result, "uninstall.note.keyring"));

    // Nothing in the keyring names the Flatpak's neighbour: no row.
    machine.keyring = std::make_shared<FakeKeyring>(std::vector<SecretServiceItem>{{"Zip", {{"application", "zip"}}}});
    const auto none = machine.scan("/var/lib/flatpak/exports/share/applications/org.sample.Viewer.desktop");
    for (const auto& item : none.items) {
        EXPECT_FALSE(item.id.starts_with("uninstall.secrets.")) << item.id;
    }
}

TEST(UninstallerCleanerLinuxApplication, ALinuxApplicationScanWithoutKeyringServiceSaysSo) {
    LinuxMachine machine;
    auto keyring = std::make_shared<FakeKeyring>(std::nullopt);
    machine.keyring = keyring;
    const auto result = machine.scan("~/.local/share/applications/dev.zed.Zed.desktop");
    const auto* note = findRow(result, "uninstall.note.keyring");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->groupID, UninstallGroup::notes);
    EXPECT_EQ(note->warning, L("uninstall.note.keyring.warning"));

    // Without an application to look for, the keyring is not asked at all.
    keyring->reads = 0;
    const auto leftoversOnly = machine.cleaner({}).scan({}, nullptr);
    EXPECT_EQ(keyring->reads, 0);
    EXPECT_FALSE(findRow(leftoversOnly, "uninstall.note.keyring"));
}

TEST(SecretServiceInventory, LinuxApplicationNamedByIdentifierOrToken) {
    LinuxApplication application;
    application.desktopID = "dev.zed.Zed";
    application.identifier = "dev.zed.Zed";
    application.name = "Zed";
    LinuxApplication code;
    code.desktopID = "code_code";
    code.identifier = "code";
    code.name = "Visual Studio Code";
    struct Case {
        std::string name;
        const LinuxApplication* application;
        SecretServiceItem item;
        bool named;
    };
    const std::vector<Case> cases{
        {"identifier in an attribute, other case", &application, {"", {{"xdg:schema", "DEV.ZED.ZED.token"}}}, true},
        {"identifier in the label", &application, {"dev.zed.Zed login", {}}, true},
        {"short name token alone", &application, {"Zed", {}}, false},
        {"unrelated", &application, {"Mail", {{"service", "imap.example.org"}}}, false},
        {"token across punctuation", &code, {"", {{"application", "Visual-Studio Code"}}}, true},
        {"token inside a longer word", &code, {"VSCode", {}}, true},
        {"attribute names only", &code, {"", {{"code", "x"}}}, false},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(SecretServiceInventory::naming(*entry.application, {entry.item}).size(), entry.named ? 1U : 0U)
            << entry.name;
    }
    EXPECT_EQ((SecretServiceItem{"", {{"b", "two"}, {"a", "one"}, {"c", ""}}}).subject(), "one \u00B7 two");
    EXPECT_EQ((SecretServiceItem{"Label", {{"a", "one"}}}).subject(), "Label");
}

TEST(UninstallerCleanerLinuxApplication, TheBundleRowFollowsTheKind) {
    LinuxMachine machine;
    machine.runner->output.standardOutput = "NOTE: simulation\nRemv gnome-text-editor [46]\n";
    struct Case {
        std::string target;
        std::string rowPrefix;
        std::string call; // empty: a Trash row or a row that stays
        RemovalMethod::Kind method;
    };
    const std::vector<Case> cases{
        {"/usr/share/applications/org.gnome.TextEditor.desktop", "uninstall.bundle.",
         "/usr/bin/pkexec pkexec /usr/bin/dpkg --remove -- gnome-text-editor", RemovalMethod::Kind::calls},
        {"~/.local/share/flatpak/exports/share/applications/org.maker.Paint.desktop", "uninstall.bundle.",
         "/usr/bin/flatpak flatpak uninstall --user --noninteractive org.maker.Paint", RemovalMethod::Kind::calls},
        {"/var/lib/flatpak/exports/share/applications/org.sample.Viewer.desktop", "uninstall.bundle.",
         "/usr/bin/flatpak flatpak uninstall --system --noninteractive org.sample.Viewer", RemovalMethod::Kind::calls},
        {"/var/lib/snapd/desktop/applications/code_code.desktop", "uninstall.bundle.", "/usr/bin/snap snap remove code",
         RemovalMethod::Kind::calls},
        {"~/Applications/Tool.AppImage", "uninstall.bundle.", "", RemovalMethod::Kind::finderTrash},
        {"~/.local/share/applications/dev.zed.Zed.desktop", "uninstall.bundle.", "", RemovalMethod::Kind::finderTrash},
        {"/usr/share/applications/core.desktop", "uninstall.kept.", "", RemovalMethod::Kind::notRemovable},
        {"/usr/local/share/applications/handmade.desktop", "uninstall.kept.", "", RemovalMethod::Kind::notRemovable},
    };
    for (const auto& expected : cases) {
        const auto result = machine.scan(expected.target);
        ASSERT_FALSE(result.items.empty()) << expected.target;
        const auto& row = result.items.front();
        EXPECT_TRUE(row.id.starts_with(expected.rowPrefix)) << expected.target << ": " << row.id;
        EXPECT_EQ(row.method.kind(), expected.method) << expected.target;
        EXPECT_EQ(UninstallerCleaner::isBundleRow(row), expected.rowPrefix == "uninstall.bundle.") << expected.target;
        if (!expected.call.empty()) {
            EXPECT_EQ(callLabel(row), expected.call) << expected.target;
            ASSERT_FALSE(row.preconditions.empty());
            for (const auto& precondition : row.preconditions) {
                EXPECT_TRUE(precondition.isSatisfied) << expected.target;
            }
        }
    }
    // Only the package asked the package manager, and only to simulate.
    for (const auto& run : machine.runner->runs()) {
        EXPECT_EQ(run.executable, "/usr/bin/apt-get");
        EXPECT_EQ(run.arguments, (std::vector<std::string>{"--simulate", "remove", "--", "gnome-text-editor"}));
    }

    // The folder and the AppImage go to the Trash with their residue.
    const auto zed = machine.scan("~/.local/share/applications/dev.zed.Zed.desktop");
    EXPECT_EQ(zed.items[0].path, machine.path("~/.local/opt/Zed"));
    EXPECT_TRUE(findRow(zed, "uninstall.residue." + slugOf(machine.path("~/.config/dev.zed.Zed"))));
    EXPECT_TRUE(
        findRow(zed, "uninstall.residue." + slugOf(machine.path("~/.local/share/applications/dev.zed.Zed.desktop"))));
    // The leftover of a Flatpak that is gone.
    EXPECT_TRUE(findRow(zed, "uninstall.leftover." + slugOf(machine.path("~/.var/app/org.gone.App"))));
}

TEST(UninstallerCleanerLinuxApplication, APackageRowIsBlockedWhenOthersWouldGoAndRootNeedsNoPkexec) {
    LinuxMachine machine;
    const std::string editor = "/usr/share/applications/org.gnome.TextEditor.desktop";
    machine.runner->output.standardOutput = "Remv gnome-text-editor [46]\nRemv gnome-core:amd64 [1]\n";
    auto blocked = machine.scan(editor);
    EXPECT_TRUE(blocked.items[0].id.starts_with("uninstall.blocked."));
    EXPECT_NE(blocked.items[0].warning->find("gnome-core"), std::string::npos);

    machine.runner->output = {};
    machine.runner->output.exitCode = 100;
    EXPECT_TRUE(machine.scan(editor).items[0].id.starts_with("uninstall.kept."));

    machine.runner->output = {"Remv gnome-text-editor [46]\n", "", 0, std::nullopt};
    machine.asRoot = true;
    machine.running = RunningStatus::running("gnome-text-editor");
    const auto asRoot = machine.scan(editor);
    EXPECT_EQ(callLabel(asRoot.items[0]), "/usr/bin/dpkg dpkg --remove -- gnome-text-editor");
    EXPECT_FALSE(asRoot.items[0].preconditions[0].isSatisfied);
    EXPECT_EQ(asRoot.items[0].preconditions[0].check,
              PreconditionCheck::nothingRunningUnder(machine.path("/usr/bin/gnome-text-editor")));

    // A running Flatpak instance blocks its row too.
    machine.sandbox = RunningStatus::running("paint");
    const auto paint = machine.scan("~/.local/share/flatpak/exports/share/applications/org.maker.Paint.desktop");
    EXPECT_FALSE(paint.items[0].preconditions[0].isSatisfied);
}

TEST(UninstallerCleanerLinuxApplication, NewUserAPackageRowIsHeldOpenOnlyByWhatMayRunItsProgram) {
    // The session's key agent made itself undumpable: its executable cannot
    // be read. It says nothing of the editor, whose program it cannot be; a
    // process of the editor's name whose executable cannot be read may be it
    // (the kernel keeps 15 bytes of the name).
    struct Case {
        const char* name;
        std::string command;
        bool free;
    };
    const std::vector<Case> cases{
        {"the key agent", "ssh-agent", true},
        {"the editor, undumpable", "gnome-text-edit", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LinuxMachine machine;
        machine.runner->output = {"Remv gnome-text-editor [46]\n", "", 0, std::nullopt};
        RunningProcess hidden(30, c.command, "", {}, 0, true, false, 1);
        hidden.executableUnreadable = true;
        machine.runningUnder = [hidden](const fs::path& program) { return RunningPrograms::status(program, {hidden}); };
        const auto result = machine.scan("/usr/share/applications/org.gnome.TextEditor.desktop");
        ASSERT_FALSE(result.items.empty());
        // Its program, then whatever runs its package's files (nothing).
        ASSERT_EQ(result.items[0].preconditions.size(), 2U);
        EXPECT_EQ(result.items[0].preconditions[0].isSatisfied, c.free);
        EXPECT_TRUE(result.items[0].preconditions[1].isSatisfied);
    }
}

TEST(UninstallerCleanerLinuxApplication, AnInstalledApplicationRemovesPackagesThroughItsPolkitProgram) {
    LinuxMachine machine;
    machine.packageRemover = "/usr/libexec/deruzev/deruzev-remove-package";
    machine.runner->output.standardOutput = "Remv gnome-text-editor [46]\n";
    const std::string editor = "/usr/share/applications/org.gnome.TextEditor.desktop";
    EXPECT_EQ(callLabel(machine.scan(editor).items[0]),
              "/usr/bin/pkexec pkexec /usr/libexec/deruzev/deruzev-remove-package gnome-text-editor");
    machine.asRoot = true;
    EXPECT_EQ(callLabel(machine.scan(editor).items[0]), "/usr/bin/dpkg dpkg --remove -- gnome-text-editor")
        << "root needs no authorisation";
    EXPECT_EQ(callLabel(machine.scan("/var/lib/snapd/desktop/applications/code_code.desktop").items[0]),
              "/usr/bin/snap snap remove code");
}

TEST(UninstallerCleanerLinuxApplication, ALinkedApplicationFolderIsNeverOffered) {
    LinuxMachine machine;
    machine.folder().folder("elsewhere/bin");
    machine.program("~/../../elsewhere/bin/app");
    fs::create_directory_symlink(machine.folder() / "elsewhere", machine.path("~/.local/opt/Linked"));
    machine.entry("~/.local/share/applications/linked.desktop",
                  "Name=Linked\nExec=" + machine.home().string() + "/.local/opt/Linked/bin/app");
    const auto result = machine.scan("~/.local/share/applications/linked.desktop");
    EXPECT_TRUE(result.items[0].id.starts_with("uninstall.kept.")) << result.items[0].id;
    EXPECT_FALSE(UninstallerCleaner::isBundleRow(result.items[0]));
}

TEST(UninstallerCleanerLinuxApplication, ARunningLinuxApplicationIsHeldOpenByTheHoldersMatching) {
    LinuxMachine machine;
    machine.runner->output.standardOutput = "Remv gnome-text-editor [46]\n";
    // Nothing runs from its place, yet a process the memory holders count as
    // its own (what runs from an AppImage's mount, say) holds it open.
    machine.matched = RunningStatus::running("tool");
    for (const std::string target : {"~/Applications/Tool.AppImage", "~/.local/share/applications/dev.zed.Zed.desktop",
                                     "/usr/share/applications/org.gnome.TextEditor.desktop"}) {
        const auto result = machine.scan(target);
        ASSERT_TRUE(UninstallerCleaner::isBundleRow(result.items[0])) << target;
        ASSERT_FALSE(result.items[0].preconditions.empty()) << target;
        EXPECT_FALSE(result.items[0].preconditions[0].isSatisfied) << target;
    }
    machine.matched = RunningStatus::notRunning();
    EXPECT_TRUE(machine.scan("~/Applications/Tool.AppImage").items[0].preconditions[0].isSatisfied);
}

TEST(UninstallerCleanerLinuxApplication, AGoneLinuxApplicationsLeftoversAreFoundInEachSlotAndNeverThroughALink) {
    LinuxMachine machine;
    const auto zedEntry = machine.path("~/.local/share/applications/dev.zed.Zed.desktop");
    const auto paintEntry = machine.path("~/.local/share/flatpak/exports/share/applications/org.maker.Paint.desktop");
    const auto codeEntry = machine.path("/var/lib/snapd/desktop/applications/code_code.desktop");
    // What was remembered of each when it was chosen, read while installed.
    {
        const auto installed = static_cast<const LinuxApplicationTree&>(machine).scan();
        for (const auto& entry : {zedEntry, paintEntry, codeEntry}) {
            const auto* application = installed.application(entry);
            ASSERT_NE(application, nullptr) << entry;
            machine.remembered[PathIdentity::location(entry)] = application->remembered();
        }
    }
    // Zed's program link, its service and its autostart entry lead into its folder.
    const auto zedProgram = machine.path("~/.local/opt/Zed/bin/zed");
    fs::create_directories(machine.path("~/.local/bin"));
    fs::create_symlink(zedProgram, machine.path("~/.local/bin/zed"));
    machine.write("~/.config/systemd/user/zed.service", "[Service]\nExecStart=" + zedProgram.string() + "\n");
    fs::create_directories(machine.path("~/.config/systemd/user/default.target.wants"));
    fs::create_symlink("../zed.service", machine.path("~/.config/systemd/user/default.target.wants/zed.service"));
    machine.write("~/.config/autostart/zed.desktop", "[Desktop Entry]\nExec=" + zedProgram.string() + "\n");
    machine.write("~/.local/share/icons/hicolor/48x48/apps/dev.zed.Zed.png", "png");
    machine.folder().folder("home/user/.local/share/zed");
    machine.folder().folder("home/user/.zed");
    machine.folder().folder("home/user/.var/app/org.maker.Paint");
    machine.folder().folder("home/user/snap/code/common");
    // A slot that is a link is never offered, wherever it leads.
    machine.folder().folder("home/user/elsewhere");
    machine.folder().folder("home/user/.cache");
    fs::create_directory_symlink(machine.path("~/elsewhere"), machine.path("~/.cache/dev.zed.Zed"));
    // This program's own data is never a leftover, installed or not.
    machine.own = "com.zelbrantovik.deruzev";
    machine.folder().folder("home/user/.local/share/com.zelbrantovik.deruzev/removals");
    // Then all three are uninstalled: their entries and Zed's folder are gone.
    fs::remove_all(machine.path("~/.local/opt/Zed"));
    for (const auto& entry : {zedEntry, paintEntry, codeEntry}) {
        fs::remove(entry);
    }

    const auto result = machine.cleaner({zedEntry, paintEntry, codeEntry}).scan({}, nullptr);
    std::map<std::string, std::vector<std::string>> offered;
    std::vector<std::string> leftovers;
    for (const auto& row : result.items) {
        if (row.groupID == std::string(UninstallGroup::leftovers)) {
            leftovers.push_back(row.path->string());
        } else if (row.owner && row.path && row.method.kind() != RemovalMethod::Kind::notRemovable) {
            offered[row.owner->filename().string()].push_back("~/" +
                                                              row.path->lexically_relative(machine.home()).string() +
                                                              (row.removesLinkItself ? " (link)" : ""));
        }
    }
    for (const auto& entry : {zedEntry, paintEntry, codeEntry}) {
        const auto gone = std::find_if(result.items.begin(), result.items.end(), [&](const CleanupItem& row) {
            return row.owner == entry && row.id.starts_with("uninstall.bundle.gone.");
        });
        ASSERT_NE(gone, result.items.end()) << entry;
        EXPECT_EQ(gone->warning, L("uninstall.bundle.gone.warning")) << entry;
    }
    auto sorted = [](std::vector<std::string> list) {
        std::sort(list.begin(), list.end());
        return list;
    };
    EXPECT_EQ(
        sorted(offered["dev.zed.Zed.desktop"]),
        sorted({"~/.config/dev.zed.Zed", "~/.config/autostart/zed.desktop",
                "~/.local/share/icons/hicolor/48x48/apps/dev.zed.Zed.png", "~/.local/bin/zed (link)",
                "~/.config/systemd/user/zed.service", "~/.config/systemd/user/default.target.wants/zed.service (link)",
                "~/.local/share/zed", "~/.zed"}));
    EXPECT_EQ(offered["org.maker.Paint.desktop"], (std::vector<std::string>{"~/.var/app/org.maker.Paint"}));
    EXPECT_EQ(offered["code_code.desktop"], (std::vector<std::string>{"~/snap/code"}));
    // What a chosen application left is its own, never another's leftover.
    EXPECT_EQ(std::count(leftovers.begin(), leftovers.end(), machine.path("~/.var/app/org.maker.Paint").string()), 0);
    EXPECT_EQ(std::count(leftovers.begin(), leftovers.end(), machine.path("~/.var/app/org.gone.App").string()), 1);
    EXPECT_EQ(std::count(leftovers.begin(), leftovers.end(),
                         machine.path("~/.local/share/com.zelbrantovik.deruzev").string()),
              0);

    // Without anything remembered only its desktop id names it.
    machine.remembered.clear();
    const auto unknown = machine.cleaner({zedEntry}).scan({}, nullptr);
    EXPECT_EQ(unknown.items.front().warning, L("uninstall.bundle.gone.warning.unknown"));
    EXPECT_TRUE(findRow(unknown, "uninstall.residue." + slugOf(machine.path("~/.config/dev.zed.Zed"))));
}

TEST(LinuxApplicationRemoval, LinuxApplicationSimulationAndSandboxInstances) {
    EXPECT_EQ(LinuxApplicationRemoval::removedPackages("Reading package lists...\n"
                                                       "Remv foo [1.0]\n"
                                                       "Remv libfoo:amd64 [1.0] [bar:amd64 ]\n"
                                                       "Remv foo [1.0]\n"
                                                       "Inst other\n"),
              (std::vector<std::string>{"foo", "libfoo"}));
    EXPECT_TRUE(LinuxApplicationRemoval::removedPackages("").empty());

    TemporaryFolder proc;
    proc.write("100/cgroup",
               "0::/user.slice/user-0.slice/user@0.service/app.slice/app-flatpak-org.maker.Paint-123.scope\n");
    proc.write("100/comm", "paint\n");
    proc.write("200/cgroup", "0::/user.slice/snap.code.code-4.scope\n");
    proc.write("300/root/.flatpak-info", "[Application]\nname=org.sample.Viewer\nruntime=x\n");
    proc.write("self/cgroup", "0::/app-flatpak-org.other.App-1.scope\n");
    LinuxApplication paint;
    paint.kind = LinuxApplicationKind::flatpak;
    paint.identifier = "org.maker.Paint";
    const auto user = static_cast<unsigned>(::geteuid());
    EXPECT_EQ(LinuxApplicationRemoval::sandboxStatus(paint, proc.path(), user), RunningStatus::running("paint"));
    EXPECT_EQ(LinuxApplicationRemoval::sandboxStatus(paint, proc.path(), user + 1), RunningStatus::notRunning());
    auto viewer = paint;
    viewer.identifier = "org.sample.Viewer";
    EXPECT_EQ(LinuxApplicationRemoval::sandboxStatus(viewer, proc.path(), user).kind(), RunningStatus::Kind::running);
    auto other = paint;
    other.identifier = "org.other.App";
    EXPECT_EQ(LinuxApplicationRemoval::sandboxStatus(other, proc.path(), user), RunningStatus::notRunning());
    LinuxApplication code;
    code.kind = LinuxApplicationKind::snap;
    code.identifier = "code";
    EXPECT_EQ(LinuxApplicationRemoval::sandboxStatus(code, proc.path(), user).kind(), RunningStatus::Kind::running);
    code.identifier = "cod";
    EXPECT_EQ(LinuxApplicationRemoval::sandboxStatus(code, proc.path(), user), RunningStatus::notRunning());
    EXPECT_EQ(LinuxApplicationRemoval::sandboxStatus(paint, proc / "missing", user), RunningStatus::unknown());
}

// A package name from the package database is checked before any package
// tool sees it, on every path: it can never be read as an option.
TEST(LinuxApplicationRemoval, RemovalScopeOnlyDebianPackageNamesReachThePackageTools) {
    const std::vector<std::pair<std::string, bool>> names{
        {"gnome-text-editor", true},
        {"g++", true},
        {"libc6.1-dev", true},
        {"0ad", true},
        {"xz", true},
        {"--auto-remove", false},
        {"-y", false},
        {"a", false},
        {"", false},
        {"Upper", false},
        {".hidden", false},
        {"+plus", false},
        {"name:amd64", false},
        {"two words", false},
        {"semi;colon", false},
        {"caf\xC3\xA9", false},
    };
    for (const auto& [name, valid] : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LinuxApplicationRemoval::isPackageName(name), valid);
        LinuxApplication application;
        application.kind = LinuxApplicationKind::package;
        application.packageName = name;
        for (bool root : {false, true}) {
            for (const std::optional<fs::path>& remover :
                 {std::optional<fs::path>(), std::optional<fs::path>("/usr/libexec/deruzev/deruzev-remove-package")}) {
                EXPECT_EQ(LinuxApplicationRemoval::command(application, root, remover).has_value(), valid);
            }
        }
        EXPECT_EQ(LinuxApplicationRemoval::simulation(name).has_value(), valid);
        FakeCommandRunner runner;
        runner.output.standardOutput = "Remv " + name + " [1]\n";
        EXPECT_EQ(LinuxApplicationRemoval::packagesRemovedWith(runner, name).has_value(), valid);
        EXPECT_EQ(runner.runs().empty(), !valid);
    }

    // The removal is dpkg's, which never takes a dependent along; the name
    // follows the end of the options.
    LinuxApplication editor;
    editor.kind = LinuxApplicationKind::package;
    editor.packageName = "gnome-text-editor";
    EXPECT_EQ(LinuxApplicationRemoval::command(editor, true),
              (RemovalCommand{"/usr/bin/dpkg", {"--remove", "--", "gnome-text-editor"}}));
    EXPECT_EQ(LinuxApplicationRemoval::command(editor, false),
              (RemovalCommand{"/usr/bin/pkexec", {"/usr/bin/dpkg", "--remove", "--", "gnome-text-editor"}}));
    EXPECT_EQ(LinuxApplicationRemoval::simulation("gnome-text-editor"),
              (RemovalCommand{"/usr/bin/apt-get", {"--simulate", "remove", "--", "gnome-text-editor"}}));
}

TEST(UninstallerCleanerLinuxApplication, RemovalScopeAPackageRowChecksWhatItTakesAlongAgainBeforeItActs) {
    LinuxMachine machine;
    machine.runner->output.standardOutput = "Remv gnome-text-editor [46]\n";
    const auto result = machine.scan("/usr/share/applications/org.gnome.TextEditor.desktop");
    const auto* calls = std::get_if<RemovalMethod::Calls>(&result.items[0].method.value());
    ASSERT_NE(calls, nullptr);
    ASSERT_EQ(calls->targets.size(), 1U);
    ASSERT_EQ(calls->targets[0].preconditions.size(), 4U);
    EXPECT_EQ(calls->targets[0].preconditions[1],
              (Precondition{L("uninstall.bundle.precondition", "Text Editor"), true,
                            PreconditionCheck::packageNotRunning("gnome-text-editor")}));
    EXPECT_EQ(calls->targets[0].preconditions[3],
              (Precondition{L("uninstall.bundle.precondition.alone", "gnome-text-editor"), true,
                            PreconditionCheck::packageRemovedAlone("gnome-text-editor")}));

    // A package database naming a package as an option: never offered, and
    // no package tool is run with it.
    machine.program("/usr/bin/odd-tool");
    machine.entry("/usr/share/applications/odd.desktop", "Name=Odd\nExec=odd-tool");
    machine.package("--auto-remove", "1", {"/usr/bin/odd-tool"});
    for (bool root : {false, true}) {
        machine.asRoot = root;
        const auto runs = machine.runner->runs().size();
        const auto odd = machine.scan("/usr/share/applications/odd.desktop");
        ASSERT_FALSE(odd.items.empty());
        EXPECT_TRUE(odd.items[0].id.starts_with("uninstall.kept.")) << odd.items[0].id;
        EXPECT_FALSE(UninstallerCleaner::isBundleRow(odd.items[0]));
        EXPECT_EQ(machine.runner->runs().size(), runs);
    }
}

// The package database's word on a package: the want part of "Status:" says
// whether it is on hold, "Protected:" whether the package manager keeps it.
TEST(DebianPackageDatabase, ShippedPathTheStatusSaysWhetherAPackageIsHeldOrProtected) {
    const auto packages = DebianPackageDatabase::parseStatus("Package: kept\nStatus: hold ok installed\n"
                                                             "Protected: yes\nVersion: 1\n\n"
                                                             "Package: plain\nStatus: install ok installed\n"
                                                             "Protected: no\nVersion: 1\n\n"
                                                             "Package: leaving\nStatus: deinstall ok installed\n\n"
                                                             "Package: residue\nStatus: hold ok config-files\n");
    ASSERT_EQ(packages.size(), 3U);
    EXPECT_TRUE(packages[0].held);
    EXPECT_TRUE(packages[0].markedProtected);
    EXPECT_TRUE(packages[0].isProtected());
    EXPECT_FALSE(packages[1].held);
    EXPECT_FALSE(packages[1].markedProtected);
    EXPECT_FALSE(packages[1].isProtected());
    EXPECT_EQ(packages[2].name, "leaving");
    EXPECT_FALSE(packages[2].held);
}

// What the scan shows for a package the database keeps: a row that says why
// and offers nothing; a package on hold is not even simulated.
TEST(UninstallerCleanerLinuxApplication, ShippedPathAPackageTheDatabaseKeepsIsShownKeptAndNeverOffered) {
    LinuxMachine machine;
    machine.runner->output.standardOutput = "Remv x [1]\n";
    struct Case {
        std::string name;
        std::string state;
        std::string extra;
        std::string warningKey;
    };
    const std::vector<Case> cases{
        {"held-tool", "hold ok installed", "", "uninstall.bundle.kept.warning.held"},
        {"protected-tool", "install ok installed", "Protected: yes\n", "uninstall.bundle.kept.warning.system"},
        {"required-tool", "install ok installed", "Priority: required\n", "uninstall.bundle.kept.warning.system"},
        {"important-tool", "install ok installed", "Priority: important\n", "uninstall.bundle.kept.warning.system"},
    };
    for (const auto& testCase : cases) {
        machine.program("/usr/bin/" + testCase.name);
        machine.entry("/usr/share/applications/" + testCase.name + ".desktop",
                      "Name=" + testCase.name + "\nExec=" + testCase.name);
        machine.package(testCase.name, "1", {"/usr/bin/" + testCase.name}, testCase.extra, {}, testCase.state);
    }
    for (bool root : {false, true}) {
        machine.asRoot = root;
        for (const auto& testCase : cases) {
            SCOPED_TRACE(testCase.name);
            const auto runs = machine.runner->runs().size();
            const auto result = machine.scan("/usr/share/applications/" + testCase.name + ".desktop");
            ASSERT_FALSE(result.items.empty());
            const auto& row = result.items[0];
            EXPECT_TRUE(row.id.starts_with("uninstall.kept.")) << row.id;
            EXPECT_FALSE(UninstallerCleaner::isBundleRow(row));
            EXPECT_EQ(row.warning, L(testCase.warningKey, testCase.name));
            EXPECT_EQ(machine.runner->runs().size(), runs) << "no package tool is asked about it";
        }
    }
}

// Right before the act the run reads the package database again: a hold, an
// Essential or Protected mark, a priority of required or important set since
// the scan, or a package gone, skips the step naming why, and nothing runs.
// Only a package that is still free goes, and the simulation is asked after
// the database. The row, the plan and the run are the program's own; only
// the commands are recorded instead of run.
TEST(UninstallerCleanerLinuxApplication, ShippedPathAPackageKeptAfterTheScanIsSkippedRightBeforeTheActNamingWhy) {
    LinuxMachine machine;
    machine.runner->output.standardOutput = "Remv gnome-text-editor [46]\n";
    const std::string name = "gnome-text-editor";
    const auto result = machine.scan("/usr/share/applications/org.gnome.TextEditor.desktop");
    ASSERT_FALSE(result.items.empty());
    const auto& row = result.items[0];
    ASSERT_TRUE(UninstallerCleaner::isBundleRow(row)) << row.id;
    const auto* calls = std::get_if<RemovalMethod::Calls>(&row.method.value());
    ASSERT_NE(calls, nullptr);
    ASSERT_EQ(calls->targets.size(), 1U);
    const Precondition removable{L("uninstall.bundle.precondition.removable", name), true,
                                 PreconditionCheck::packageRemovable(name)};
    ASSERT_EQ(calls->targets[0].preconditions.size(), 4U);
    EXPECT_EQ(calls->targets[0].preconditions[2], removable);
    EXPECT_EQ(calls->targets[0].preconditions[3].check, PreconditionCheck::packageRemovedAlone(name));
    const auto plan =
        RemovalPlanner::plan(result.items, {row.id}, machine.root(), std::nullopt, std::chrono::system_clock::now());
    ASSERT_EQ(plan.executable().size(), 1U);

    RemovalRunnerParts parts = test::fileRemovalRunnerParts();
    parts.programsUnder = [](const fs::path&) { return RunningStatus::notRunning(); };
    parts.packageStatus = [](const std::string&) { return RunningStatus::notRunning(); };
    parts.packageStanding = [root = machine.root()](const std::string& package) {
        return LinuxApplicationRemoval::packageStanding(root, package);
    };
    parts.packagesRemovedWith = [runner = machine.runner](const std::string& package) {
        return LinuxApplicationRemoval::packagesRemovedWith(*runner, package);
    };
    auto callRunner = std::make_shared<const RemovalCallRunner>(
        machine.runner,
        RemovalCallRunner::DockerTransportSource([]() -> std::shared_ptr<const DockerTransport> { return nullptr; }));
    auto log = std::make_shared<RemovalLog>(machine.folder() / "log", DayFormatter::shared(), systemClock());
    const RemovalRunner runner(
        log, [] { return std::chrono::system_clock::now(); }, VolumeProbe{}, callRunner,
        TrashRoute::through([](const fs::path&) { return std::optional<fs::path>(); }), parts);

    struct Case {
        const char* what;
        std::optional<std::string> status; // the status file now; none: it cannot be read
        std::optional<std::string> reason; // none: removed, or skipped on the statement alone
        bool removed = false;
    };
    auto stanza = [&](const std::string& state, const std::string& extra) {
        return "Package: " + name + "\nStatus: " + state + "\n" + extra + "Version: 46\n\n";
    };
    const std::vector<Case> cases{
        {"put on hold", stanza("hold ok installed", ""), L("result.skipped.package.held", name)},
        {"marked essential", stanza("install ok installed", "Essential: yes\n"),
         L("result.skipped.package.essential", name)},
        {"marked protected", stanza("install ok installed", "Protected: yes\n"),
         L("result.skipped.package.protected", name)},
        {"now required", stanza("install ok installed", "Priority: required\n"),
         L("result.skipped.package.priority", name, std::string("required"))},
        {"now important", stanza("install ok installed", "Priority: important\n"),
         L("result.skipped.package.priority", name, std::string("important"))},
        {"removed meanwhile", stanza("deinstall ok config-files", ""), L("result.skipped.package.gone", name)},
        {"the database cannot be read", std::nullopt, std::nullopt},
        {"still free", stanza("install ok installed", "Priority: optional\n"), std::nullopt, true},
    };
    const auto statusFile = machine.root() / "var/lib/dpkg/status";
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        fs::remove(statusFile);
        if (testCase.status) {
            machine.write("/var/lib/dpkg/status", *testCase.status);
        }
        const auto runsBefore = machine.runner->runs().size();

        const auto run = runner.run(plan);

        ASSERT_EQ(run.items.size(), 1U);
        ASSERT_EQ(run.items[0].attempts.size(), 1U);
        const auto& outcome = run.items[0].attempts[0].outcome;
        const auto runs = machine.runner->runs();
        std::vector<RemovalCommand> ran(runs.begin() + static_cast<std::ptrdiff_t>(runsBefore), runs.end());
        if (testCase.removed) {
            EXPECT_EQ(outcome.kind(), RemovalOutcome::Kind::removed) << outcome.reason();
            ASSERT_EQ(ran.size(), 2U);
            EXPECT_EQ(ran[0], *LinuxApplicationRemoval::simulation(name));
            EXPECT_EQ(ran[1].executable, "/usr/bin/pkexec");
            continue;
        }
        auto reason = L("result.skipped.precondition", removable.statement);
        if (testCase.reason) {
            reason += " " + *testCase.reason;
        }
        EXPECT_EQ(outcome, RemovalOutcome::skipped(reason));
        EXPECT_TRUE(ran.empty()) << "neither the simulation nor the removal runs";
    }
}
