#include "Modules/Startup/StartupFixtures.h"
#include "Services/StartupReaders/OtherPlatform/LaunchdCatalogue.h"
#include "Services/StartupReaders/OtherPlatform/LaunchdJob.h"
#include "Services/StartupReaders/OtherPlatform/LegacyStatus.h"
#include "Services/StartupReaders/StartupInventory.h"

#include <gtest/gtest.h>

using namespace duruzivoza;
using namespace duruzivoza::test;

TEST(StartupCatalogueTests, KindRule) {
    using K = StartupKind;
    struct Case {
        const char* label;
        StartupScope domain;
        bool isHelper;
        StartupKind kind;
    };
    const Case cases[] = {
        {"com.docker", StartupScope::user, false, K::developerTool},
        {"com.docker.vmnetd", StartupScope::user, false, K::developerTool},
        {"com.dockerd", StartupScope::user, false, K::ordinary},
        {"com.github.copilot.agent", StartupScope::user, false, K::developerTool},
        {"com.github.Copilot.agent", StartupScope::user, false, K::developerTool},
        {"com.GitHub.copilot", StartupScope::user, false, K::ordinary},
        {"com.apple.mds", StartupScope::system, false, K::criticalSystem},
        {"com.apple.mds.helper", StartupScope::user, false, K::ordinary},
        {"com.apple.mds.helper", StartupScope::system, false, K::privilegedHelper},
        {"com.google.keystone.daemon", StartupScope::system, false, K::privilegedHelper},
        {"com.google.keystone.agent", StartupScope::user, false, K::updater},
        {"com.crowdstrike.falcon", StartupScope::system, true, K::securityOrNetwork},
        {"com.example.helper", StartupScope::user, true, K::privilegedHelper},
        {"com.logitech.options", StartupScope::user, false, K::driverHelper},
        {"org.sparkle-project.Updater", StartupScope::user, false, K::updater},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StartupCatalogue::kind(c.label, c.domain, c.isHelper, LaunchdCatalogue::ownJobs()), c.kind)
            << c.label;
    }
    const auto& own = LaunchdCatalogue::ownJobs();
    EXPECT_TRUE(own.isOwn("com.apple"));
    EXPECT_TRUE(own.isOwn("com.apple.x"));
    EXPECT_FALSE(own.isOwn("com.applesauce"));
    EXPECT_EQ(own.critical.size(), 16u);
}

TEST(LegacyStatusTests, StatusTable) {
    EXPECT_EQ(LegacyStatus::fromStatus(0), LegacyRegistration::notAJob);
    EXPECT_EQ(LegacyStatus::fromStatus(1), LegacyRegistration::registered);
    EXPECT_EQ(LegacyStatus::fromStatus(2), LegacyRegistration::requiresApproval);
    EXPECT_EQ(LegacyStatus::fromStatus(3), LegacyRegistration::unregistered);
    EXPECT_EQ(LegacyStatus::fromStatus(7), LegacyRegistration::unknown);
    // Without a reader, no registration is known: this system keeps none.
    EXPECT_EQ(StartupInventory({}, {}).registrationOf("/home/ada/a.desktop"), LegacyRegistration::unknown);
}

namespace {

struct InventoryMachine {
    TemporaryFolder home;
    TemporaryFolder root;
    std::vector<std::filesystem::path> signed_;

    std::filesystem::path agent(const std::string& name, const std::string& contents) const {
        return home.write("Library/LaunchAgents/" + name, contents);
    }
    std::filesystem::path systemAgent(const std::string& name, const std::string& contents) const {
        return root.write("Library/LaunchAgents/" + name, contents);
    }
    std::filesystem::path daemon(const std::string& name, const std::string& contents) const {
        return root.write("Library/LaunchDaemons/" + name, contents);
    }
    StartupInventory inventory(DisabledJobList list = {}) {
        StartupInventory made(
            LaunchdCatalogue::jobFolders(home.path(), root.path()), std::move(list),
            [](const std::filesystem::path&) { return LegacyRegistration::registered; },
            [this](const std::filesystem::path& path) {
                signed_.push_back(path);
                return ProgramSignature::identified("Signer");
            });
        made.readJobFile = LaunchdJob::read;
        made.ownJobs = LaunchdCatalogue::ownJobs();
        return made;
    }
};

std::string inventoryJob(const std::string& label, const std::string& program) {
    return plistDict("<key>Label</key><string>" + label + "</string><key>Program</key><string>" + program +
                     "</string>");
}

} // namespace

TEST(StartupInventoryTests, FoldersNamesAndOrder) {
    InventoryMachine m;
    m.agent("a.plist", inventoryJob("com.example.a", "/bin/true"));
    m.agent("B.plist", inventoryJob("com.example.b", "/bin/true"));
    m.agent("job.PLIST", inventoryJob("com.example.upper", "/bin/true"));
    m.agent(".hidden.plist", inventoryJob("com.example.hidden", "/bin/true"));
    m.agent("notes.txt", "x");
    m.agent("broken.plist", "{ Label = x; }");
    m.daemon("d.plist", inventoryJob("com.google.keystone.daemon", "/bin/true"));
    m.systemAgent("k.plist", inventoryJob("com.google.keystone.agent", "/bin/true"));

    std::vector<std::string> reported;
    auto result = m.inventory().scan([&](const std::filesystem::path& path) { reported.push_back(path.filename()); });
    EXPECT_EQ(reported, (std::vector<std::string>{"B.plist", "a.plist", "broken.plist", "k.plist", "d.plist"}));
    ASSERT_EQ(result.items.size(), 4u);
    EXPECT_EQ(result.items[0].job.label, "com.example.b");
    EXPECT_EQ(result.items[1].job.label, "com.example.a");
    EXPECT_EQ(result.items[2].kind, StartupKind::updater);
    EXPECT_EQ(result.items[3].kind, StartupKind::privilegedHelper);
    EXPECT_EQ(result.items[3].job.domain, StartupScope::system);
    EXPECT_EQ(result.items[0].registration, LegacyRegistration::registered);
    ASSERT_EQ(result.unreadable.size(), 1u);
    EXPECT_EQ(result.unreadable[0].url.filename(), "broken.plist");
    EXPECT_EQ(result.unreadable[0].failure, StartupJob::ParseFailure::malformed());
}

TEST(StartupInventoryTests, MissingFoldersGiveNothing) {
    InventoryMachine m;
    auto result = m.inventory().scan();
    EXPECT_TRUE(result.items.empty());
    EXPECT_TRUE(result.unreadable.empty());
}

TEST(StartupInventoryTests, SwitchStateSignatureAndHelpers) {
    InventoryMachine m;
    auto helper = m.root.write("Library/PrivilegedHelperTools/com.crowdstrike.helper", "x");
    m.daemon("c.plist", inventoryJob("com.crowdstrike.falcon", helper.string()));
    m.agent("nolabel.plist", plistDict("<key>Program</key><string>/bin/true</string>"));
    m.agent("empty.plist", plistDict("<key>Label</key><string>com.example.off</string>"));
    DisabledJobList list;
    list.entries[StartupScope::user] = {{"com.example.off", true}};
    list.entries[StartupScope::system] = {{"com.crowdstrike.falcon", false}};
    auto result = m.inventory(list).scan();
    ASSERT_EQ(result.items.size(), 3u);

    const auto& empty = result.items[0];
    EXPECT_EQ(empty.switchState, StartupSwitchState::disabled);
    EXPECT_FALSE(empty.isOn());
    EXPECT_EQ(empty.signature, ProgramSignature::missing());
    EXPECT_FALSE(empty.signedPath);
    EXPECT_TRUE(empty.isLeftover());

    const auto& unlabelled = result.items[1];
    EXPECT_EQ(unlabelled.kind, StartupKind::ordinary);
    EXPECT_EQ(unlabelled.switchState, StartupSwitchState::unrecorded);
    EXPECT_TRUE(unlabelled.isLeftover());

    const auto& security = result.items[2];
    EXPECT_EQ(security.kind, StartupKind::securityOrNetwork);
    EXPECT_EQ(security.switchState, StartupSwitchState::enabled);
    EXPECT_EQ(security.signedPath, helper.string());
    EXPECT_EQ(security.signature, ProgramSignature::identified("Signer"));
    EXPECT_EQ(m.signed_, (std::vector<std::filesystem::path>{"/bin/true", helper}));
}

TEST(StartupInventoryTests, DisabledInThePlistCountsWhenLaunchdRecordsNothing) {
    StartupItem item;
    item.job.isDisabledInPlist = true;
    EXPECT_FALSE(item.isOn());
    item.switchState = StartupSwitchState::enabled;
    EXPECT_TRUE(item.isOn());
    item.job.isDisabledInPlist = false;
    item.switchState = StartupSwitchState::disabled;
    EXPECT_FALSE(item.isOn());
}
