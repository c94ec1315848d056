#include "Modules/Startup/StartupCleaner.h"
#include "Modules/Startup/StartupFixtures.h"
#include "Services/StartupReaders/OtherPlatform/LaunchdCatalogue.h"
#include "Services/StartupReaders/OtherPlatform/LaunchdJob.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace duruzivoza;
using namespace duruzivoza::test;

namespace {

// A machine in two temporary folders with injected readers.
struct CleanerMachine {
    TemporaryFolder home;
    TemporaryFolder root;
    DisabledJobList list;
    std::vector<DisabledJobListError> listFailures;
    std::map<std::string, ProgramSignature> signatures; // by program path; unsigned otherwise
    LegacyRegistration registration = LegacyRegistration::unknown;
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();

    CleanerMachine() { runner->answer = exited(1, "", "no crontab for tester"); }

    std::filesystem::path agent(const std::string& name, const std::string& contents) const {
        return home.write("Library/LaunchAgents/" + name, contents);
    }
    std::filesystem::path systemAgent(const std::string& name, const std::string& contents) const {
        return root.write("Library/LaunchAgents/" + name, contents);
    }
    std::filesystem::path daemon(const std::string& name, const std::string& contents) const {
        return root.write("Library/LaunchDaemons/" + name, contents);
    }

    StartupCleaner cleaner() const {
        auto failures = listFailures;
        auto disabled = list;
        auto signed_ = signatures;
        auto registered = registration;
        auto directories = LaunchdCatalogue::jobFolders(home.path(), root.path());
        return StartupCleaner(
            home.path(), root.path(), 501,
            [disabled, failures] {
                return DisabledJobList::Reading{disabled, failures};
            },
            [directories, signed_, registered](const DisabledJobList& read) {
                StartupInventory inventory(
                    directories, read, [registered](const std::filesystem::path&) { return registered; },
                    [signed_](const std::filesystem::path& path) {
                        if (!std::filesystem::exists(path)) {
                            return ProgramSignature::missing();
                        }
                        auto found = signed_.find(path.string());
                        return found == signed_.end() ? ProgramSignature::unsigned_() : found->second;
                    });
                inventory.readJobFile = LaunchdJob::read;
                inventory.ownJobs = LaunchdCatalogue::ownJobs();
                return inventory;
            },
            ScheduledJobInventory(runner, root.path()));
    }
};

std::string cleanerJob(const std::string& label, const std::vector<std::string>& command,
                       const std::string& extra = {}) {
    std::string arguments;
    for (const auto& word : command) {
        arguments += "<string>" + word + "</string>";
    }
    return plistDict("<key>Label</key><string>" + label + "</string><key>ProgramArguments</key><array>" + arguments +
                     "</array>" + extra);
}

const CleanupItem* rowTitled(const ScanResult& result, const std::string& title) {
    auto found = std::find_if(result.items.begin(), result.items.end(),
                              [&](const CleanupItem& item) { return item.title == title; });
    return found == result.items.end() ? nullptr : &*found;
}

std::optional<std::string> detail(const CleanupItem& item, const std::string& id) {
    for (const auto& d : item.details) {
        if (d.id == id) {
            return d.value;
        }
    }
    return std::nullopt;
}

std::string joined(std::initializer_list<const char*> keys) {
    std::string text;
    for (const char* key : keys) {
        text += (text.empty() ? "" : " ") + L(key);
    }
    return text;
}

} // namespace

TEST(StartupCleanerTests, ContractValues) {
    CleanerMachine m;
    auto cleaner = m.cleaner();
    EXPECT_EQ(cleaner.id(), "startup");
    EXPECT_EQ(cleaner.dimension(), ResourceDimension::startup);
    EXPECT_TRUE(cleaner.joinsDimensionCleanup());
    EXPECT_FALSE(cleaner.measuresAfterScan());
    EXPECT_TRUE(cleaner.plannedGroupIDs().empty());
    EXPECT_EQ(cleaner.probe({}), Availability::available());
}

TEST(StartupCleanerTests, AnEmptyMachineGivesFourRows) {
    CleanerMachine m;
    auto result = m.cleaner().scan({});
    ASSERT_EQ(result.items.size(), 4u);
    EXPECT_EQ(result.items[0].id, "startup.scheduled.none");
    EXPECT_EQ(result.items[1].id, "startup.note.beyond-files");
    EXPECT_EQ(result.items[2].id, "startup.note.first-seen");
    EXPECT_EQ(result.items[3].id, "startup.note.not-a-scanner");
    EXPECT_TRUE(result.failures.empty());
    for (const auto& item : result.items) {
        EXPECT_EQ(item.risk, RiskTier::info) << item.id;
        EXPECT_EQ(item.reversibility, Reversibility::full) << item.id;
        EXPECT_EQ(item.dimension, ResourceDimension::startup) << item.id;
    }
}

TEST(StartupCleanerTests, TierReasonAndWarning) {
    CleanerMachine m;
    auto program = m.home.write("bin/agent", "x").string();
    auto identified = m.root.write("opt/vendor/daemon", "x").string();
    auto appleTool = m.root.write("usr/libexec/tool", "x").string();
    m.signatures.insert_or_assign(identified, ProgramSignature::identified("Vendor"));
    m.signatures.insert_or_assign(appleTool, ProgramSignature::apple());
    m.agent("user.plist", cleanerJob("com.example.user", {program}));
    m.systemAgent("shared.plist", cleanerJob("com.example.shared", {program}));
    m.daemon("vendor.plist", cleanerJob("com.vendor.daemon", {identified}));
    m.agent("apple-on.plist", cleanerJob("com.apple.on", {appleTool}));
    m.agent("apple-off.plist", cleanerJob("com.apple.off", {appleTool}));
    m.daemon("apple-daemon-off.plist", cleanerJob("com.apple.daemon", {appleTool}));
    m.agent("missing.plist", cleanerJob("com.example.gone", {m.home.path().string() + "/bin/gone"}));
    m.systemAgent("critical.plist", cleanerJob("com.apple.Finder", {appleTool}));
    m.agent("helper.plist", cleanerJob("com.crowdstrike.agent", {identified}));
    m.agent("nothing.plist", plistDict("<key>Label</key><string>com.example.nothing</string>"));
    m.signatures.insert_or_assign(identified, ProgramSignature::identified("Vendor"));
    m.list.entries[StartupScope::user] = {{"com.apple.off", true}};
    m.list.entries[StartupScope::system] = {{"com.apple.daemon", true}};
    auto result = m.cleaner().scan({});

    struct Case {
        const char* title;
        const char* group;
        RiskTier risk;
        std::optional<bool> switchIsOn; // absent: not removable
        const char* reasonKey;
        std::string warning;
    };
    const Case cases[] = {
        {"com.example.user", "startup.group.session", RiskTier::off, true, nullptr, L("startup.warning.unvouched")},
        {"com.example.shared", "startup.group.session", RiskTier::off, true, nullptr,
         joined({"startup.warning.unvouched", "startup.warning.this_session_only"})},
        {"com.vendor.daemon", "startup.group.machine", RiskTier::info, std::nullopt, "startup.reason.administrator",
         L("startup.warning.privileged")},
        {"com.apple.on", "startup.group.session", RiskTier::info, std::nullopt, "startup.reason.apple", ""},
        {"com.apple.off", "startup.group.session", RiskTier::off, false, nullptr, joined({"startup.warning.ordinary"})},
        {"com.apple.daemon", "startup.group.machine", RiskTier::info, std::nullopt, "startup.reason.apple",
         L("startup.warning.privileged")},
        {"com.example.gone", "startup.group.leftovers", RiskTier::off, true, nullptr, L("startup.warning.leftover")},
        {"com.apple.Finder", "startup.group.session", RiskTier::info, std::nullopt, "startup.reason.critical",
         L("startup.warning.critical")},
        {"com.crowdstrike.agent", "startup.group.session", RiskTier::locked, true, nullptr,
         L("startup.warning.security")},
        {"com.example.nothing", "startup.group.leftovers", RiskTier::info, std::nullopt,
         "startup.reason.declares_nothing", L("startup.warning.leftover")},
    };
    for (const auto& c : cases) {
        const auto* row = rowTitled(result, c.title);
        ASSERT_NE(row, nullptr) << c.title;
        EXPECT_EQ(row->groupID, std::string(c.group)) << c.title;
        EXPECT_EQ(row->risk, c.risk) << c.title;
        if (c.switchIsOn) {
            const auto* method = row->method.get<RemovalMethod::StartupSwitch>();
            ASSERT_NE(method, nullptr) << c.title;
            EXPECT_EQ(method->label, c.title);
            EXPECT_EQ(method->isOn, *c.switchIsOn) << c.title;
        } else {
            EXPECT_EQ(row->method.notRemovableReason(), L(c.reasonKey)) << c.title;
        }
        EXPECT_EQ(row->warning.value_or(""), c.warning) << c.title;
    }
    // No row offers a switch the switch would refuse.
    for (const auto& item : result.items) {
        if (const auto* method = item.method.get<RemovalMethod::StartupSwitch>()) {
            EXPECT_EQ(method->domain, StartupScope::user) << item.title;
        }
    }
}

TEST(StartupCleanerTests, RegisteredAndOnDisagreesWithSettings) {
    CleanerMachine m;
    auto program = m.home.write("bin/agent", "x").string();
    m.agent("user.plist", cleanerJob("com.example.user", {program}));
    m.registration = LegacyRegistration::registered;
    auto result = m.cleaner().scan({});
    const auto* row = rowTitled(result, "com.example.user");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->warning, joined({"startup.warning.unvouched", "startup.warning.settings_disagree"}));
    EXPECT_EQ(detail(*row, "registration"), L("startup.registration.listed"));
    EXPECT_EQ(row->id, "startup.item." +
                           PathIdentity::slug(PathIdentity::canonical(m.home / "Library/LaunchAgents/user.plist")));
    EXPECT_EQ(row->evidence, EvidenceLevel::certain);
}

TEST(StartupCleanerTests, Details) {
    CleanerMachine m;
    auto program = m.home.write("bin/agent", "x").string();
    m.agent("interval.plist", cleanerJob("com.example.interval", {program, "--token", "abc"},
                                         "<key>RunAtLoad</key><true/><key>StartInterval</key><integer>3600</integer>"));
    m.agent("one.plist", cleanerJob("com.example.one", {program}));
    auto result = m.cleaner().scan({});
    const auto* interval = rowTitled(result, "com.example.interval");
    ASSERT_NE(interval, nullptr);
    EXPECT_EQ(detail(*interval, "state"), L("startup.state.on"));
    EXPECT_EQ(detail(*interval, "runs"), program + " --token " + L("startup.runs.redacted"));
    EXPECT_EQ(detail(*interval, "when"), L("startup.trigger.at_load") + " \u00B7 Every 1 hour");
    EXPECT_EQ(detail(*interval, "signature"), L("startup.signature.unsigned"));
    EXPECT_EQ(detail(*interval, "signed-path"), program);
    EXPECT_TRUE(detail(*interval, "first-seen"));
    std::vector<std::string> ids;
    for (const auto& d : interval->details) {
        ids.push_back(d.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"state", "runs", "when", "first-seen", "signature", "signed-path",
                                             "registration"}));

    const auto* one = rowTitled(result, "com.example.one");
    ASSERT_NE(one, nullptr);
    EXPECT_FALSE(detail(*one, "signed-path"));
}

TEST(StartupCleanerTests, SwitchedOffElsewhere) {
    CleanerMachine m;
    auto program = m.home.write("bin/agent", "x").string();
    m.agent("declared.plist", cleanerJob("com.example.declared", {program}));
    m.list.entries[StartupScope::user] = {{"com.zeta.gone", true},
                                          {"com.example.declared", true},
                                          {"com.example.onagain", false},
                                          {"com.apple.Finder", true},
                                          {"b.both", true}};
    m.list.entries[StartupScope::system] = {{"b.both", true}, {"com.alpha.daemon", true}};
    auto result = m.cleaner().scan({});
    std::vector<std::string> ids;
    for (const auto& item : result.items) {
        if (item.id.starts_with("startup.switched-off.")) {
            ids.push_back(item.id);
        }
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"startup.switched-off.gui.b.both", "startup.switched-off.system.b.both",
                                             "startup.switched-off.system.com.alpha.daemon",
                                             "startup.switched-off.gui.com.apple.Finder",
                                             "startup.switched-off.gui.com.zeta.gone"}));
    auto rows = StartupCleaner::switchedOffElsewhereRows(m.list, {}, LaunchdCatalogue::ownJobs());
    const auto& gone =
        *std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.title == "com.zeta.gone"; });
    EXPECT_EQ(gone.risk, RiskTier::off);
    EXPECT_EQ(gone.method, RemovalMethod::startupSwitch("com.zeta.gone", StartupScope::user, false));
    EXPECT_EQ(gone.warning, L("startup.warning.switched_off_elsewhere"));
    EXPECT_EQ(detail(gone, "runs"), L("startup.runs.no_file"));
    const auto& finder =
        *std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.title == "com.apple.Finder"; });
    EXPECT_EQ(finder.risk, RiskTier::info);
    EXPECT_EQ(finder.method.notRemovableReason(), L("startup.reason.critical"));
    const auto& daemon =
        *std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.title == "com.alpha.daemon"; });
    EXPECT_EQ(daemon.method.notRemovableReason(), L("startup.reason.administrator"));
    EXPECT_EQ(daemon.groupID, "startup.group.machine");
}

TEST(StartupCleanerTests, ToolingNoteOnlyForADeveloperLeftover) {
    struct Case {
        const char* label;
        bool note;
    };
    for (auto c : {Case{"com.docker.helper", true}, Case{"com.example.plain", false}}) {
        CleanerMachine m;
        m.agent("a.plist", plistDict(std::string("<key>Label</key><string>") + c.label + "</string>"));
        auto result = m.cleaner().scan({});
        EXPECT_EQ(result.items.back().id == "startup.note.tooling-leftovers", c.note) << c.label;
    }
}

TEST(StartupCleanerTests, UnreadableListsAndFailures) {
    CleanerMachine m;
    m.agent("damaged.plist", "{ Label = x; }");
    m.listFailures = {DisabledJobListError::malformed("/var/db/com.apple.xpc.launchd/disabled.501.plist")};
    m.runner->answer = exited(1, "", "crontab: error");
    auto result = m.cleaner().scan({});
    const auto* row = rowTitled(result, "damaged.plist");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->groupID, "startup.group.leftovers");
    EXPECT_EQ(row->method.notRemovableReason(), L("startup.unreadable.damaged"));
    EXPECT_EQ(row->method.notRemovableReason(), "The job file is not readable as a property list.");
    ASSERT_EQ(result.unreadablePaths.size(), 1u);
    EXPECT_FALSE(result.unreadablePaths[0].errnoValue);
    EXPECT_EQ(result.unreadableFileCount, 1);
    ASSERT_EQ(result.failures.size(), 2u);
    EXPECT_EQ(result.failures[0].id, "startup.failure.disabled-list");
    EXPECT_EQ(result.failures[1].id, "startup.failure.scheduled.userCrontab");
    EXPECT_EQ(rowTitled(result, L("startup.scheduled.none.title")), nullptr);
}

TEST(StartupCleanerTests, ScheduledRows) {
    CleanerMachine m;
    m.root.write("etc/crontab", "0 0 * * * root /bin/x\n");
    m.runner->answer = exited(0, "5 5 * * * /bin/mine\n");
    auto result = m.cleaner().scan({});
    const auto* mine = rowTitled(result, "5 5 * * * /bin/mine");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->id, "startup.scheduled.userCrontab." + PathIdentity::slug("crontab -l|5 5 * * * /bin/mine"));
    EXPECT_FALSE(mine->path);
    EXPECT_EQ(detail(*mine, "first-seen"), L("startup.first_seen.unknown"));
    const auto* system = rowTitled(result, "0 0 * * * root /bin/x");
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->path, m.root / "etc/crontab");
    EXPECT_EQ(detail(*system, "source"), (m.root / "etc/crontab").string());
    EXPECT_EQ(rowTitled(result, L("startup.scheduled.none.title")), nullptr);
}

TEST(StartupCleanerTests, ProgressDuringTheInventoryCountsNoRows) {
    CleanerMachine m;
    auto program = m.home.write("bin/agent", "x").string();
    m.agent("a.plist", cleanerJob("com.example.a", {program}));
    m.agent("b.plist", cleanerJob("com.example.b", {program}));
    std::vector<ScanProgress> reports;
    m.cleaner().scan({}, [&](const ScanProgress& progress) { reports.push_back(progress); });
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], (ScanProgress{(m.home / "Library/LaunchAgents/a.plist").string(), 0}));
    EXPECT_EQ(reports[1].itemsFound, 0);
    EXPECT_EQ(reports[2], (ScanProgress{L("group.startup.scheduled"), 2}));
}
