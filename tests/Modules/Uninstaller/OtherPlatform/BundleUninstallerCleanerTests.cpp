#include "Modules/Uninstaller/OtherPlatform/BundleUninstallerFixture.h"
#include "Support/HomeRelativePath.h"
#include "Support/Localization.h"
#include "Support/UniqueRowIDs.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace duruzivoza;
using namespace duruzivoza::test;
namespace fs = std::filesystem;

namespace {

std::string jobPlist(const std::optional<std::string>& label, const std::vector<std::string>& program) {
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    if (label) {
        body += "<key>Label</key><string>" + *label + "</string>";
    }
    body += "<key>ProgramArguments</key><array>";
    for (const auto& part : program) {
        body += "<string>" + part + "</string>";
    }
    return body + "</array><key>RunAtLoad</key><true/></dict></plist>\n";
}

std::vector<std::string> idsWithPrefix(const ScanResult& result, const std::string& prefix) {
    std::vector<std::string> ids;
    for (const auto& item : result.items) {
        if (item.id.starts_with(prefix)) {
            ids.push_back(item.id);
        }
    }
    return ids;
}

} // namespace

TEST(BundleUninstallerCleaner, AGoneTargetGivesTheGoneRowsAndIsSearchedUnderRememberedIdentifiers) {
    UninstallerMachine m;
    const auto gone = m.apps / "Gone.app";
    m.folder.folder("home/Library/Application Support/com.maker.gone");
    m.folder.folder("home/Library/Caches/com.maker.gone.agent");

    const auto unknown = m.cleaner({gone}).scan({});
    ASSERT_FALSE(unknown.items.empty());
    const auto& first = unknown.items[0];
    EXPECT_EQ(first.id, "uninstall.bundle.gone." + slugOf(gone));
    EXPECT_EQ(first.warning, L("uninstall.bundle.gone.warning.unknown"));
    EXPECT_EQ(first.risk, RiskTier::info);
    EXPECT_FALSE(UninstallerCleaner::isBundleRow(first));
    EXPECT_EQ(first.owner, gone);
    EXPECT_NE(findRow(unknown, "uninstall.tcc.gone.Gone"), nullptr);
    EXPECT_TRUE(idsWithPrefix(unknown, "uninstall.residue.").empty());
    // Without remembered identifiers nothing ties its folder to it: the swept
    // one is a leftover.
    EXPECT_EQ(idsWithPrefix(unknown, "uninstall.leftover."),
              std::vector<std::string>{"uninstall.leftover." + slugOf(m.support / "com.maker.gone")});

    const std::map<std::string, std::vector<std::string>> remembered{
        {PathIdentity::location(gone), {"com.maker.gone", "com.maker.gone.agent", ".."}}};
    const auto known = m.cleaner({gone}, remembered).scan({});
    EXPECT_EQ(known.items[0].warning, L("uninstall.bundle.gone.warning"));
    EXPECT_EQ(
        idsWithPrefix(known, "uninstall.residue."),
        (std::vector<std::string>{"uninstall.residue." + slugOf(m.support / "com.maker.gone"),
                                  "uninstall.residue." + slugOf(m.home / "Library/Caches/com.maker.gone.agent")}));
    EXPECT_TRUE(idsWithPrefix(known, "uninstall.leftover.").empty());
    EXPECT_NE(findRow(known, "uninstall.tcc.gone.Gone"), nullptr);

    const auto bundle = BundleUninstallerCleaner::withRememberedIdentity(
        ApplicationBundle{gone, "Gone", std::nullopt, {"old.nested.id"}, {}, {}}, {"", "com.maker.gone", "a.b.c"});
    EXPECT_EQ(bundle.bundleID, "com.maker.gone");
    EXPECT_EQ(bundle.nestedIDs, std::vector<std::string>{"a.b.c"});
    const ApplicationBundle present{gone, "Gone", "own.id.x", {}, {}, {}};
    EXPECT_EQ(BundleUninstallerCleaner::withRememberedIdentity(present, {"com.maker.gone"}), present);
}

TEST(BundleUninstallerCleaner, ResidueComesInPathOrderAndFollowsThePreferenceWhileTheBundleGoesToTheTrash) {
    UninstallerMachine m;
    const auto app = m.install("Maker App", "com.maker.app");
    m.folder.write("home/Library/Preferences/com.maker.app.plist", "<plist/>");
    m.folder.write("home/Library/Application Support/com.maker.app/data", "12345");
    m.folder.folder("home/Library/Application Support/Maker App");
    m.folder.folder("home/.maker-app");

    {
        std::vector<ScanProgress> reports;
        const auto result = m.cleaner({app}).scan({}, [&](const ScanProgress& p) { reports.push_back(p); });
        const auto* bundle = findRow(result, "uninstall.bundle." + slugOf(app));
        ASSERT_NE(bundle, nullptr);
        EXPECT_TRUE(UninstallerCleaner::isBundleRow(*bundle));
        EXPECT_EQ(bundle->method, RemovalMethod::finderTrash());
        EXPECT_EQ(bundle->reversibility, Reversibility::trash);
        EXPECT_EQ(bundle->risk, RiskTier::on);
        ASSERT_EQ(bundle->preconditions.size(), 1u);
        EXPECT_TRUE(bundle->preconditions[0].isSatisfied);
        EXPECT_EQ(bundle->preconditions[0].check, PreconditionCheck::nothingRunningUnder(app));

        const auto residue = idsWithPrefix(result, "uninstall.residue.");
        const std::vector<fs::path> expected{m.home / ".maker-app", m.support / "Maker App",
                                             m.support / "com.maker.app",
                                             m.home / "Library/Preferences/com.maker.app.plist"};
        ASSERT_EQ(residue.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& row = rowWith(result, residue[i]);
            EXPECT_EQ(row.path, expected[i]);
            // The planner alone turns the preference into a method.
            EXPECT_EQ(row.method, RemovalMethod::byPreference());
            EXPECT_EQ(row.reversibility, Reversibility::trash);
            EXPECT_TRUE(row.preconditions.empty());
            EXPECT_EQ(row.owner, app);
        }
        EXPECT_EQ(rowWith(result, residue[0]).risk, RiskTier::locked);
        EXPECT_EQ(rowWith(result, residue[1]).risk, RiskTier::off);
        EXPECT_EQ(rowWith(result, residue[2]).risk, RiskTier::on);
        EXPECT_EQ(rowWith(result, residue[2]).logicalBytes, 5);
        EXPECT_EQ(rowWith(result, residue[3]).warning, L("uninstall.residue.preferences"));
        EXPECT_EQ(rowWith(result, residue[1]).warning,
                  L("uninstall.residue.data") + " " + L("uninstall.residue.match.name_only", "Maker App"));

        // Installed bundle first, then the target, then its findings in row order.
        ASSERT_GE(reports.size(), 6u);
        EXPECT_EQ(reports[0], (ScanProgress{app.string(), 0}));
        EXPECT_EQ(reports[1], (ScanProgress{app.string(), 0}));
        EXPECT_EQ(reports[2], (ScanProgress{expected[0].string(), 1}));
        EXPECT_EQ(reports[5], (ScanProgress{expected[3].string(), 4}));
    }

    // An unreadable process table counts as something running.
    m.running = RunningStatus::unknown();
    const auto unknown = m.cleaner({app}).scan({});
    EXPECT_FALSE(rowWith(unknown, "uninstall.bundle." + slugOf(app)).preconditions[0].isSatisfied);
    m.running = RunningStatus::running("Maker App");
    const auto running = m.cleaner({app}).scan({});
    EXPECT_FALSE(rowWith(running, "uninstall.bundle." + slugOf(app)).preconditions[0].isSatisfied);
}

TEST(BundleUninstallerCleaner, SystemTracesAreInformationRows) {
    UninstallerMachine m;
    const auto app = m.install("Maker App", "com.maker.app");
    const auto agents = m.folder.folder("home/Library/LaunchAgents");
    m.folder.write("home/Library/LaunchAgents/unlabelled.plist",
                   jobPlist(std::nullopt, {(app / "Contents/MacOS/agent").string(), "--quiet"}));
    m.folder.write("home/Library/LaunchAgents/labelled.plist", jobPlist("com.maker.app.updater", {"/usr/bin/true"}));
    m.folder.write("home/Library/LaunchAgents/foreign.plist", jobPlist("org.other", {"/usr/bin/true"}));
    m.folder.write("home/Library/LaunchAgents/.hidden.plist", jobPlist("com.maker.app.hidden", {"/bin/x"}));
    m.folder.write("home/Library/LaunchAgents/com.maker.app.PLIST", jobPlist("com.maker.app.upper", {"/bin/x"}));
    m.folder.write("root/Library/LaunchDaemons/broken.plist", "not a plist");
    m.folder.write("root/Library/PrivilegedHelperTools/com.maker.app.helper", "x");
    m.folder.write("root/Library/PrivilegedHelperTools/com.maker.apphelper", "x");
    m.folder.write("root/Library/SystemExtensions/db.plist",
                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>extensions</key><array><dict>"
                   "<key>identifier</key><string>com.maker.app.net</string><key>container</key><dict>"
                   "<key>bundlePath</key><string>" +
                       app.string() +
                       "</string></dict><key>categories</key><array><string>com.apple.system_extension."
                       "network_extension</string></array><key>stagedBundleURL</key><dict><key>relative</key>"
                       "<string>file:///Library/SystemExtensions/12/com.maker.app.net.systemextension/</string>"
                       "</dict></dict></array></dict></plist>");
    writeBundle(m.folder, "root/Library/Audio/Plug-Ins/HAL/Maker.driver", "com.maker.audio");
    m.keychain = {{KeychainEntry::Kind::generic, "com.maker.app", "ada", ""},
                  {KeychainEntry::Kind::internet, "api.sample.test", "ada", "Maker App"},
                  {KeychainEntry::Kind::generic, "", "", "Maker App Login"},
                  {KeychainEntry::Kind::generic, "other", "", ""}};
    const auto result = m.cleaner({app}).scan({});

    const auto* unlabelled = findRow(result, "uninstall.startup." + slugOf(agents / "unlabelled.plist"));
    ASSERT_NE(unlabelled, nullptr);
    EXPECT_EQ(unlabelled->warning, L("uninstall.startup.warning", "unlabelled.plist"));
    const auto* labelled = findRow(result, "uninstall.startup." + slugOf(agents / "labelled.plist"));
    ASSERT_NE(labelled, nullptr);
    EXPECT_EQ(labelled->warning, L("uninstall.startup.warning", "com.maker.app.updater"));
    EXPECT_EQ(idsWithPrefix(result, "uninstall.startup.").size(), 2u);
    EXPECT_EQ(idsWithPrefix(result, "uninstall.helper."),
              std::vector<std::string>{"uninstall.helper." +
                                       slugOf(m.root / "Library/PrivilegedHelperTools/com.maker.app.helper")});
    const auto* extension = findRow(result, "uninstall.extension.com-maker-app-net");
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->warning, L("uninstall.extension.warning.network") + " " +
                                      L("uninstall.extension.warning.staged",
                                        HomeRelativePath::display("/Library/SystemExtensions/12", m.home)));
    EXPECT_EQ(idsWithPrefix(result, "uninstall.plugin.").size(), 1u);
    const auto* keychain = findRow(result, "uninstall.keychain.com-maker-app");
    ASSERT_NE(keychain, nullptr);
    EXPECT_EQ(keychain->warning,
              L("uninstall.keychain.warning",
                "com.maker.app \u00B7 ada \u00B7 api.sample.test \u00B7 ada \u00B7 Maker App Login"));
    const auto* tcc = findRow(result, "uninstall.tcc.com-maker-app");
    ASSERT_NE(tcc, nullptr);
    EXPECT_EQ(tcc->warning, L("uninstall.tcc.warning", "tccutil reset All com.maker.app"));

    for (const auto& item : result.items) {
        if (item.groupID == std::string(UninstallGroup::system) || item.groupID == std::string(UninstallGroup::notes)) {
            EXPECT_EQ(item.risk, RiskTier::info) << item.id;
            EXPECT_EQ(item.method.kind(), RemovalMethod::Kind::notRemovable) << item.id;
            EXPECT_FALSE(item.path) << item.id;
            EXPECT_TRUE(item.warning) << item.id;
        }
    }
    // Rows of the target, in order: bundle, system rows, then the notes at the end.
    EXPECT_TRUE(UninstallerCleaner::isBundleRow(result.items[0]));
    EXPECT_EQ(result.items.back().id, "uninstall.note.bundle-contents");
}

TEST(BundleUninstallerCleaner, ThePrivacyResetCommandIsQuotedOrLeftOut) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"com.maker.app", "tccutil reset All com.maker.app"},
        {"com.maker app", "tccutil reset All 'com.maker app'"},
        {"com.maker;rm", "tccutil reset All 'com.maker;rm'"},
        {"it's", "tccutil reset All 'it'\\''s'"},
        {"com.m\u00E4ker", "tccutil reset All 'com.m\u00E4ker'"},
    };
    for (const auto& [identifier, command] : cases) {
        EXPECT_EQ(BundleUninstallerCleaner::privacyResetCommand(identifier), command) << identifier;
    }
    UninstallerMachine m;
    const auto dashed = m.install("Dashed", "-rf");
    const auto spaced = m.install("Spaced", "com.maker app;x");
    const auto result = m.cleaner({dashed, spaced}).scan({});
    const auto* dashedRow = findRow(result, "uninstall.tcc.unknown.Dashed");
    ASSERT_NE(dashedRow, nullptr);
    EXPECT_EQ(dashedRow->warning, L("uninstall.tcc.warning.no_identifier"));
    const auto* spacedRow = findRow(result, "uninstall.tcc.com-maker-app-x");
    ASSERT_NE(spacedRow, nullptr);
    EXPECT_EQ(spacedRow->warning, L("uninstall.tcc.warning", "tccutil reset All 'com.maker app;x'"));
}

TEST(BundleUninstallerCleaner, TwoTargetsSharingAFolderKeepItWithTheFirst) {
    UninstallerMachine m;
    const auto first = m.install("Editor", "org.first.editor");
    const auto second = writeBundle(m.folder, "home/Applications/Editor.app", "org.second.editor");
    const auto shared = m.folder.folder("home/Library/Application Support/Editor");
    const auto result = m.cleaner({first, second}).scan({});
    const auto id = "uninstall.residue." + slugOf(shared);
    const auto ids = rowIDs(result);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1);
    EXPECT_EQ(rowWith(result, id).owner, first);
    EXPECT_NE(findRow(result, "uninstall.bundle." + slugOf(second)), nullptr);
    EXPECT_EQ(result.items[0].owner, first);
}

TEST(BundleUninstallerCleaner, PlacesThatSlugAlikeGetTwoIds) {
    UninstallerMachine m;
    const auto app = m.install("Maker App", "org.sample.maker");
    m.folder.folder("home/Library/Application Support/Maker App");
    m.folder.folder("home/Library/Application Support/Maker-App");
    const auto result = m.cleaner({app}).scan({});
    const auto residue = idsWithPrefix(result, "uninstall.residue.");
    ASSERT_EQ(residue.size(), 2u);
    EXPECT_NE(residue[0], residue[1]);
    EXPECT_EQ(rowWith(result, residue[0]).path, m.support / "Maker App");
    EXPECT_EQ(residue[1],
              residue[0] + UniqueRowIDs::suffix(InstalledApplications::locationKey(m.support / "Maker-App")));
    // The same scan again gives the same ids.
    EXPECT_EQ(idsWithPrefix(m.cleaner({app}).scan({}), "uninstall.residue."), residue);
}

TEST(BundleUninstallerCleaner, OtherCopiesJoinTheInstalledList) {
    UninstallerMachine m;
    const auto gone = m.apps / "Maker App.app";
    const auto copy = writeBundle(m.folder, "elsewhere/Maker App.app", "com.maker.app");
    m.folder.folder("home/Library/Application Support/com.maker.app");
    m.folder.folder("home/Library/Application Support/com.maker.app.helper");
    const std::map<std::string, std::vector<std::string>> remembered{{PathIdentity::location(gone), {"com.maker.app"}}};
    const auto result = m.cleaner({gone}, remembered, {copy}).scan({});
    const auto* shared = findRow(result, "uninstall.shared-identifier." + slugOf(m.support / "com.maker.app"));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->warning, L("uninstall.shared_identifier.warning", HomeRelativePath::display(copy, m.home)));
    EXPECT_TRUE(idsWithPrefix(result, "uninstall.leftover.").empty());
    EXPECT_TRUE(idsWithPrefix(result, "uninstall.residue.").empty());
}

TEST(BundleUninstallerCleaner, NotesLeftoversAndAnIncompleteIndex) {
    UninstallerMachine m;
    m.install("Maker App", "com.maker.app");
    m.folder.folder("home/Library/Application Support/com.maker.gone");
    m.folder.folder("home/Library/Application Support/com.other.gone");

    const auto cleaner = m.cleaner({});
    EXPECT_EQ(cleaner.plannedGroupIDs(), std::vector<std::string>{"uninstall.group.leftovers"});
    EXPECT_EQ(m.cleaner({m.apps / "X.app"}).plannedGroupIDs(),
              (std::vector<std::string>{"uninstall.group.application", "uninstall.group.leftovers"}));
    EXPECT_EQ(cleaner.id(), "uninstaller");
    EXPECT_FALSE(cleaner.joinsDimensionCleanup());
    EXPECT_EQ(cleaner.probe({}).kind(), Availability::Kind::available);
    EXPECT_EQ(cleaner.applicationDirectories(),
              (std::vector<fs::path>{m.root / "Applications", m.home / "Applications"}));

    const auto result = cleaner.scan({});
    const auto maker = findRow(result, "uninstall.leftover." + slugOf(m.support / "com.maker.gone"));
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(maker->risk, RiskTier::locked);
    EXPECT_EQ(maker->warning, L("uninstall.leftover.warning.maker", "com.maker.gone", "Maker App"));
    EXPECT_FALSE(maker->owner);
    const auto other = findRow(result, "uninstall.leftover." + slugOf(m.support / "com.other.gone"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->risk, RiskTier::off);
    EXPECT_EQ(other->warning, L("uninstall.leftover.warning", "com.other.gone"));
    EXPECT_EQ(idsWithPrefix(result, "uninstall.note."),
              (std::vector<std::string>{"uninstall.note.no-target", "uninstall.note.caches",
                                        "uninstall.note.preferences", "uninstall.note.bundle-contents"}));
    EXPECT_EQ(rowWith(result, "uninstall.note.caches").warning,
              L("uninstall.note.caches.warning", "\u2068~/Library/Caches\u2069 \u00B7 \u2068~/Library/Logs\u2069"));

    // An application folder that cannot be listed: no leftovers, the
    // incomplete note naming it, no swept note.
    const auto notAFolder = m.folder.write("root/Broken", "x");
    const auto incomplete = m.cleaner({}, {}, {}, std::vector<fs::path>{m.apps, notAFolder}).scan({});
    EXPECT_TRUE(idsWithPrefix(incomplete, "uninstall.leftover.").empty());
    const auto* note = findRow(incomplete, "uninstall.note.incomplete");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->warning, L("uninstall.note.incomplete.warning", HomeRelativePath::display(notAFolder, m.home)));
    EXPECT_EQ(findRow(incomplete, "uninstall.note.swept"), nullptr);

    // Nothing left anywhere: the swept note.
    UninstallerMachine clean;
    EXPECT_NE(findRow(clean.cleaner({}).scan({}), "uninstall.note.swept"), nullptr);
}

// The AI module claims this system's places only (~/.config/Claude): the
// other platform's support folder of a bundle is ordinary residue, no longer
// claimed.
TEST(BundleUninstallerCleaner, ThisPlatformAIClaimsLeaveTheOtherPlatformsFolderToTheUninstaller) {
    UninstallerMachine m;
    const auto app = m.install("Claude", "com.anthropic.claudefordesktop");
    m.folder.folder("home/Library/Application Support/Claude");
    const auto result = m.cleaner({app}).scan({});
    EXPECT_FALSE(idsWithPrefix(result, "uninstall.residue.").empty());
    EXPECT_EQ(findRow(result, "uninstall.claimed.com-anthropic-claudefordesktop"), nullptr);
}

TEST(BundleUninstallerCleaner, TheStopTokenEndsTheScanBetweenTargets) {
    UninstallerMachine m;
    const auto first = m.install("First", "com.maker.first");
    const auto second = m.install("Second", "com.maker.second");
    std::stop_source stop;
    stop.request_stop();
    const auto result = m.cleaner({first, second}).scan(stop.get_token());
    EXPECT_TRUE(idsWithPrefix(result, "uninstall.bundle.").empty());
    EXPECT_TRUE(idsWithPrefix(result, "uninstall.leftover.").empty());
}

TEST(BundleUninstallerCleaner, TellsTheBundleRow) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"uninstall.bundle.Applications-Sample-app", true},
        {"uninstall.bundle.gone.Applications-Sample-app", false},
        {"uninstall.residue.Applications-Sample-app", false},
    };
    for (const auto& [id, isBundle] : cases) {
        CleanupItem item;
        item.id = id;
        EXPECT_EQ(UninstallerCleaner::isBundleRow(item), isBundle) << id;
    }
}

TEST(BundleUninstallerCleaner, ATargetGivenThroughALinkUsesTheInstalledRecord) {
    UninstallerMachine m;
    const auto app = m.install("Maker App", "com.maker.app");
    const auto link = m.folder.folder("links") / "Maker App.app";
    fs::create_directory_symlink(app, link);
    m.folder.folder("home/Library/Application Support/com.maker.app");
    const auto result = m.cleaner({link}).scan({});
    const auto& bundle = rowWith(result, "uninstall.bundle." + slugOf(app));
    EXPECT_EQ(bundle.path, app);
    EXPECT_EQ(bundle.owner, link);
    EXPECT_NE(findRow(result, "uninstall.residue." + slugOf(m.support / "com.maker.app")), nullptr);
    EXPECT_TRUE(idsWithPrefix(result, "uninstall.leftover.").empty());
}
