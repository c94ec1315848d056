// The startup module as the program composes it, over a generated home and
// system root with the unit folders of a Debian desktop (/lib a link to
// usr/lib, absolute links of the administrator's, a package's "*.wants" link
// and masks), and the store's switch over the same folders with a systemctl
// that records what it was asked and does it to the generated folders.
#include "DeruzevApp/Support/MachineStandIns.h"
#include "DeruzevApp/Support/StoreFixture.h"
#include "Services/StartupReaders/LinuxStartupSwitch.h"
#include "Store/Modules/ModuleDescriptions.h"
#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/StartupSwitches.h"
#include "Store/Settings/Preferences.h"
#include "Store/Settings/UserDefaults.h"
#include "Support/Localization.h"
#include "TestSupport/FakeCommandRunner.h"
#include "TestSupport/FakeSystemctl.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace deruzev;
using namespace deruzev::test;

namespace {

namespace fs = std::filesystem;

struct DebianDesktop {
    duruzivoza::test::TemporaryFolder folder;
    fs::path home = folder.folder("home");
    fs::path root = folder.folder("root");

    DebianDesktop() {
        fs::create_directories(root / "usr/lib");
        fs::create_directory_symlink("usr/lib", root / "lib");
        auto unit = [&](const std::string& relative, const std::string& program) {
            folder.write("root/" + relative, "[Unit]\nDescription=x\n\n[Service]\nExecStart=" + program +
                                                 "\n\n[Install]\nWantedBy=multi-user.target\n");
        };
        auto link = [&](const fs::path& target, const std::string& relative) {
            fs::create_directories((root / relative).parent_path());
            fs::create_symlink(target, root / relative);
        };
        // systemd-timesyncd, enabled, with the second name its enabling made.
        unit("usr/lib/systemd/system/systemd-timesyncd.service", "/lib/systemd/systemd-timesyncd");
        link("/lib/systemd/system/systemd-timesyncd.service",
             "etc/systemd/system/sysinit.target.wants/systemd-timesyncd.service");
        link("/lib/systemd/system/systemd-timesyncd.service",
             "etc/systemd/system/dbus-org.freedesktop.timesync1.service");
        // Masks the packages ship, and one the administrator made.
        for (const char* name : {"x11-common", "hwclock", "rc", "rcS", "cryptdisks"}) {
            link("/dev/null", "usr/lib/systemd/system/" + std::string(name) + ".service");
        }
        link("/dev/null", "etc/systemd/system/bluetooth.service");
        // openssh-client's agent, started by the package's own link.
        unit("usr/lib/systemd/user/ssh-agent.service", "/usr/lib/openssh/agent-launch start");
        link("../ssh-agent.service", "usr/lib/systemd/user/graphical-session-pre.target.wants/ssh-agent.service");
    }

    std::map<std::string, std::string> environment() const {
        return {{"HOME", home.native()}, {"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"XDG_CURRENT_DESKTOP", "GNOME"}};
    }

    ModuleSettings settings() const {
        ModuleSettings settings;
        settings.home = [home = home] { return home; };
        settings.systemRoot = root;
        settings.environment = [this] { return environment(); };
        settings.runner = std::make_shared<duruzivoza::test::FakeCommandRunner>();
        giveNoSessionBus(settings);
        giveMachineStandIns(settings);
        return settings;
    }

    // The switch the composition makes, over these folders.
    std::shared_ptr<const duruzivoza::StartupSwitching>
    startupSwitch(std::shared_ptr<const duruzivoza::CommandRunning> systemctl) const {
        const duruzivoza::LinuxStartupSources sources(
            duruzivoza::LinuxStartupSources::places(home, root, environment()), {});
        return std::make_shared<duruzivoza::LinuxStartupSwitch>(
            std::move(systemctl), sources.autostart(), sources.userUnits(), sources.systemUnits(), false, 3,
            std::chrono::milliseconds(0), [](std::chrono::duration<double>) {});
    }
};

const duruzivoza::CleanupItem* rowTitled(const CleanerStore::Module& module, const std::string& title) {
    const auto found = std::find_if(module.items.begin(), module.items.end(),
                                    [&](const duruzivoza::CleanupItem& row) { return row.title == title; });
    return found == module.items.end() ? nullptr : &*found;
}

} // namespace

// Through the module and the store: an alias is no row and no switch, a mask
// a package ships is no row, every row has an id of its own, and a unit a
// package starts is switched with mask and unmask. A systemctl that ends
// well and changes nothing is "not applied", and the row keeps its state.
TEST(StoreStartupUnits, RealDesktopRowsAndSwitchesOfAGeneratedDebianDesktop) {
    DebianDesktop machine;
    duruzivoza::test::TemporaryFolder settingsFolder;
    UserDefaults defaults(settingsFolder.path());
    Preferences preferences(defaults);
    const auto settings = machine.settings();
    const auto systemctl = std::make_shared<duruzivoza::test::FakeSystemctl>(machine.home / ".config/systemd/user",
                                                                             machine.root / "etc/systemd/system");
    auto parts = quietParts([&] {
        return CleanerStore::CleanerList{ModuleDescriptions::of(ScanModule::startup).make(settings, preferences)};
    });
    parts.homeDirectory = machine.home;
    parts.startupSwitch = machine.startupSwitch(systemctl);
    CleanerStore store(std::move(parts));
    ASSERT_TRUE(scanToEnd(store));
    auto module = [&]() -> const CleanerStore::Module& { return store.scan().modules().at(0); };

    std::set<std::string> ids;
    for (const auto& row : module().items) {
        EXPECT_TRUE(ids.insert(row.id).second) << "repeated id " << row.id;
        EXPECT_NE(row.title, "dbus-org.freedesktop.timesync1.service");
        for (const char* vendorMask : {"x11-common.service", "hwclock.service", "rc.service", "rcS.service"}) {
            EXPECT_NE(row.title, vendorMask);
        }
    }
    ASSERT_NE(rowTitled(module(), "systemd-timesyncd.service"), nullptr);
    const auto* mask = rowTitled(module(), "bluetooth.service");
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->method.notRemovableReason(), duruzivoza::L("startup.reason.masked"));

    // The agent the package starts: off with "mask", on with "unmask".
    const auto agent = *rowTitled(module(), "ssh-agent.service");
    ASSERT_TRUE(store.startup().startupControl(agent).has_value());
    EXPECT_TRUE(store.startup().startupControl(agent)->isOn);
    bool done = false;
    store.startup().setStartupOn(false, agent, [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(store.startup().startupError(agent), std::nullopt);
    EXPECT_FALSE(store.startup().startupControl(agent)->isOn);
    EXPECT_EQ(systemctl->runs().back(), (duruzivoza::test::FakeSystemctl::Run{
                                            "/usr/bin/systemctl", {"--user", "mask", "--", "ssh-agent.service"}}));
    EXPECT_TRUE(fs::is_symlink(machine.home / ".config/systemd/user/ssh-agent.service"));

    // A new scan reads it off, under the same id, with its switch.
    ASSERT_TRUE(scanToEnd(store));
    const auto* shown = rowTitled(module(), "ssh-agent.service");
    ASSERT_NE(shown, nullptr);
    const auto off = *shown;
    EXPECT_EQ(off.id, agent.id);
    ASSERT_TRUE(store.startup().startupControl(off).has_value());
    EXPECT_FALSE(store.startup().startupControl(off)->isOn);

    // systemctl ends well and does nothing: the store says it did not apply.
    systemctl->changesNothing = true;
    done = false;
    store.startup().setStartupOn(true, off, [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(store.startup().startupError(off), duruzivoza::L("startup.switch.not_applied"));
    EXPECT_FALSE(store.startup().startupControl(off)->isOn);
    EXPECT_EQ(systemctl->runs().back(), (duruzivoza::test::FakeSystemctl::Run{
                                            "/usr/bin/systemctl", {"--user", "unmask", "--", "ssh-agent.service"}}));

    systemctl->changesNothing = false;
    done = false;
    store.startup().setStartupOn(true, off, [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(store.startup().startupError(off), std::nullopt);
    EXPECT_TRUE(store.startup().startupControl(off)->isOn);
    EXPECT_FALSE(fs::exists(fs::symlink_status(machine.home / ".config/systemd/user/ssh-agent.service")));
}
