#include "Modules/Security/SecurityCleaner.h"
#include "Platform/CodeSigning.h"
#include "Support/Localization.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace duruzivoza;
using namespace std::chrono;

namespace {

const system_clock::time_point scannedAt{seconds(1'700'000'000)};

ApplicationRecord cleanerApplication(std::filesystem::path url, ProgramSignature signature, Notarisation notarisation,
                                     std::optional<system_clock::time_point> firstSeen = scannedAt - hours(24 * 40)) {
    ApplicationRecord record;
    record.name = url.stem().string();
    record.url = std::move(url);
    record.signature.signature = std::move(signature);
    record.signature.notarisation = notarisation;
    record.firstSeen = firstSeen;
    return record;
}

PersistenceRecord job(std::filesystem::path url, std::optional<std::string> label, std::vector<std::string> command,
                      ProgramSignature signature, ProgramWritability writability,
                      std::optional<system_clock::time_point> firstSeen = scannedAt - hours(24 * 40),
                      StartupScope domain = StartupScope::user) {
    PersistenceRecord record;
    record.item.job.url = std::move(url);
    record.item.job.label = std::move(label);
    record.item.job.command = std::move(command);
    record.item.job.domain = domain;
    record.item.job.firstSeen = firstSeen;
    record.item.signature = std::move(signature);
    if (!record.item.job.command.empty()) {
        record.programPath = record.item.job.command.front();
    }
    record.item.signedPath = record.programPath;
    record.writability = writability;
    return record;
}

SystemProtectionReport protection() {
    SystemProtectionReport report;
    report.assessment = AssessmentState::unknown("no spctl");
    for (auto kind : {ProtectionComponent::Kind::signatures, ProtectionComponent::Kind::remediator,
                      ProtectionComponent::Kind::removalTool}) {
        report.components.push_back({kind, false, std::nullopt, std::nullopt});
    }
    return report;
}

SecurityCleaner cleaner(ApplicationInventory::Result applications, PersistenceAudit::Result persistence,
                        bool checksSignatures = true) {
    return SecurityCleaner(
        [](std::stop_token) { return protection(); },
        [applications](std::stop_token, const std::function<void(const std::filesystem::path&)>& heard) {
            for (const auto& record : applications.records) {
                heard(record.url);
            }
            return applications;
        },
        [persistence](const std::function<void(const std::filesystem::path&)>& heard) {
            for (const auto& record : persistence.records) {
                heard(record.item.job.url);
            }
            return persistence;
        },
        [](std::stop_token) { return ClamAVAvailability::absent(); }, [] { return scannedAt; }, checksSignatures);
}

std::vector<std::string> idsIn(const ScanResult& result, const std::string& group) {
    std::vector<std::string> ids;
    for (const auto& row : result.items) {
        if (row.groupID == group) {
            ids.push_back(row.id);
        }
    }
    return ids;
}

const CleanupDetail* cleanerDetail(const CleanupItem& row, const std::string& id) {
    auto found = std::find_if(row.details.begin(), row.details.end(), [&](const auto& d) { return d.id == id; });
    return found == row.details.end() ? nullptr : &*found;
}

} // namespace

TEST(SecurityCleaner, ContractValues) {
    auto module = cleaner({}, {});
    EXPECT_EQ(module.id(), "security");
    EXPECT_EQ(module.dimension(), ResourceDimension::security);
    EXPECT_TRUE(module.joinsDimensionCleanup());
    EXPECT_TRUE(module.plannedGroupIDs().empty());
    EXPECT_FALSE(module.measuresAfterScan());
    EXPECT_EQ(module.title(), L("security.module.title"));
}

TEST(SecurityCleaner, EmptyScanGroupsCountsAndProgress) {
    std::vector<ScanProgress> reports;
    ApplicationInventory::Result applications;
    applications.records.push_back(
        cleanerApplication("/Applications/Old.app", ProgramSignature::apple(), Notarisation::notApplicable()));
    auto result = cleaner(applications, {}).scan({}, [&](const ScanProgress& p) { reports.push_back(p); });
    EXPECT_EQ(idsIn(result, SecurityGroup::protection),
              (std::vector<std::string>{"security.protection.assessment", "security.protection.signatures",
                                        "security.protection.remediator", "security.protection.removalTool",
                                        "security.protection.signature-scanner"}));
    EXPECT_EQ(idsIn(result, SecurityGroup::applications), std::vector<std::string>{"security.empty.applications"});
    EXPECT_EQ(idsIn(result, SecurityGroup::persistence), std::vector<std::string>{"security.empty.persistence"});
    EXPECT_EQ(idsIn(result, SecurityGroup::recent), std::vector<std::string>{"security.empty.recent"});
    EXPECT_EQ(idsIn(result, SecurityGroup::notes),
              (std::vector<std::string>{"security.note.not-a-scanner", "security.note.never-clean",
                                        "security.note.behaviour", "security.note.records", "security.note.scope"}));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (ScanProgress{L("group.security.protection"), 0}));
    EXPECT_EQ(reports[1], (ScanProgress{"/Applications/Old.app", 5}));
    ASSERT_EQ(result.counts.size(), 4u);
    EXPECT_EQ(result.counts[0], (ScanCount{"security.count.examined", 1}));
    EXPECT_EQ(result.counts[1].id, "security.count.unvouched");
    EXPECT_EQ(result.counts[2].id, "security.count.flagged");
    EXPECT_EQ(result.counts[3].id, "security.count.recent");
    for (const auto& row : result.items) {
        EXPECT_EQ(row.method.kind(), RemovalMethod::Kind::notRemovable) << row.id;
        EXPECT_TRUE(row.finding.has_value()) << row.id;
        EXPECT_EQ(row.dimension, ResourceDimension::security);
    }
    // The absent scanner's row names the two hints, shown only.
    auto scanner = std::find_if(result.items.begin(), result.items.end(),
                                [](const auto& row) { return row.id == "security.protection.signature-scanner"; });
    ASSERT_NE(scanner, result.items.end());
    EXPECT_NE(scanner->warning->find("sudo apt install clamav"), std::string::npos);
    EXPECT_NE(scanner->warning->find("sudo freshclam"), std::string::npos);
}

TEST(SecurityCleaner, ThisPlatformSaysNoOlderStartupJobsSignatureWasChecked) {
    // A job whose program nobody else can change, and whose signature this
    // system cannot check: nothing is flagged, and the empty row vouches only
    // for what was checked.
    const auto unchecked = ProgramSignature::unreadable(CodeSigning::unimplementedStatus);
    const auto emptyWarning = [](const PersistenceAudit::Result& persistence, bool checksSignatures = true) {
        const auto result = cleaner({}, persistence, checksSignatures).scan({}, {});
        for (const auto& item : result.items) {
            if (item.id == "security.empty.persistence") {
                return item.warning.value_or("");
            }
        }
        return std::string("(no empty row)");
    };
    EXPECT_EQ(emptyWarning(PersistenceAudit::Result{{job("/home/u/.config/autostart/notes.desktop", "notes.desktop",
                                                         {"/usr/bin/notes"}, unchecked, ProgramWritability::no)}}),
              L("security.empty.persistence.warning.unchecked"));
    // Where a signature was read, the row says what it checked.
    EXPECT_EQ(
        emptyWarning(PersistenceAudit::Result{{job("/L/LaunchAgents/fine.plist", "com.fine", {"/usr/bin/fine"},
                                                   ProgramSignature::identified("Dev"), ProgramWritability::no)}}),
        L("security.empty.persistence.warning"));
    // A system that checks no signature says so with no older job at all, or
    // only jobs in places nobody checks.
    for (const auto& persistence :
         {PersistenceAudit::Result{},
          PersistenceAudit::Result{{job("/home/u/.config/autostart/gated.desktop", "gated", {"/usr/bin/gated"},
                                        ProgramSignature::gated(), ProgramWritability::no)}}}) {
        EXPECT_EQ(emptyWarning(persistence, false), L("security.empty.persistence.warning.unchecked"));
        EXPECT_EQ(emptyWarning(persistence, true), L("security.empty.persistence.warning"));
    }
}

TEST(SecurityCleaner, RecentAndFlaggedFiling) {
    ApplicationInventory::Result applications;
    applications.records = {
        cleanerApplication("/Applications/New.app", ProgramSignature::unsigned_(), Notarisation::notApplicable(),
                           scannedAt - hours(24 * 10)),
        cleanerApplication("/Applications/Future.app", ProgramSignature::adHoc(), Notarisation::notApplicable(),
                           scannedAt + hours(24)),
        cleanerApplication("/Applications/Plain.app", ProgramSignature::identified("Dev"), Notarisation::absent()),
        cleanerApplication("/Applications/Gated.app", ProgramSignature::gated(), Notarisation::notApplicable()),
    };
    PersistenceAudit::Result persistence;
    persistence.records = {
        // Suspicious and five days old: recent only, still counted as flagged.
        job("/L/LaunchAgents/evil.plist", "com.evil", {"/tmp/.x/agent", "--to=203.0.113.9"},
            ProgramSignature::unsigned_(), ProgramWritability::programFile, scannedAt - hours(24 * 5)),
        job("/L/LaunchAgents/fine.plist", "com.fine", {"/usr/bin/fine"}, ProgramSignature::identified("Dev"),
            ProgramWritability::no),
    };
    auto result = cleaner(applications, persistence).scan({});
    EXPECT_EQ(
        idsIn(result, SecurityGroup::applications),
        (std::vector<std::string>{"security.app.Applications-Future-app", "security.app.Applications-Plain-app"}));
    EXPECT_EQ(idsIn(result, SecurityGroup::persistence), std::vector<std::string>{"security.empty.persistence"});
    EXPECT_EQ(idsIn(result, SecurityGroup::recent),
              (std::vector<std::string>{"security.app.Applications-New-app",
                                        "security.persistence.L-LaunchAgents-evil-plist"}));
    EXPECT_EQ(result.counts, (std::vector<ScanCount>{{"security.count.examined", 6},
                                                     {"security.count.unvouched", 3},
                                                     {"security.count.flagged", 1},
                                                     {"security.count.recent", 2}}));
}

TEST(SecurityCleaner, UnlistableApplicationFolder) {
    ApplicationInventory::Result applications;
    applications.failures.push_back({"/Applications", EACCES});
    auto result = cleaner(applications, {}).scan({});
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].id, "security.failure.applications.Applications");
    EXPECT_NE(result.failures[0].detail.find("/Applications"), std::string::npos);
    ASSERT_EQ(result.unreadablePaths.size(), 1u);
    EXPECT_EQ(result.unreadablePaths[0], (UnreadablePath{"/Applications", std::nullopt, EACCES}));
    EXPECT_EQ(result.unreadableFileCount, 1);
    EXPECT_EQ(result.counts[0].value, 0);
}

TEST(SecurityCleaner, ApplicationRows) {
    test::TemporaryFolder folder;
    auto bundle = folder.folder("Applications/Tool.app");
    std::filesystem::create_directory_symlink(folder / "Applications", folder / "linked");
    auto direct = SecurityCleaner::row(cleanerApplication(bundle, ProgramSignature::apple(), Notarisation::notarised()),
                                       SecurityGroup::applications);
    auto viaLink = SecurityCleaner::row(
        cleanerApplication(folder / "linked/Tool.app", ProgramSignature::apple(), Notarisation::notarised()),
        SecurityGroup::recent);
    EXPECT_EQ(direct.id, viaLink.id);
    EXPECT_EQ(direct.warning, std::nullopt);
    EXPECT_EQ(direct.finding, (Finding{FindingSubject::application, FindingStanding::signed_}));
    EXPECT_EQ(direct.path, bundle);
    EXPECT_EQ(direct.title, "Tool");
    EXPECT_EQ(viaLink.groupID, SecurityGroup::recent);
    EXPECT_EQ(cleanerDetail(direct, "origin")->value, L("security.origin.none"));
    EXPECT_EQ(cleanerDetail(direct, "where-from"), nullptr);
    EXPECT_EQ(cleanerDetail(direct, "team"), nullptr);
    EXPECT_EQ(cleanerDetail(direct, "location")->value, (folder / "Applications").string());

    auto altered = SecurityCleaner::row(cleanerApplication("/Applications/A.app", ProgramSignature::identified("Dev"),
                                                           Notarisation::unconfirmed(-67054)),
                                        SecurityGroup::applications);
    EXPECT_EQ(altered.warning, L("security.finding.contents_altered", "-67054"));
    EXPECT_EQ(altered.finding->standing, FindingStanding::unvouched);

    auto gated = SecurityCleaner::row(
        cleanerApplication("/Applications/G.app", ProgramSignature::gated(), Notarisation::notApplicable()),
        SecurityGroup::applications);
    EXPECT_EQ(gated.finding->standing, FindingStanding::notChecked);
    EXPECT_EQ(gated.warning, std::nullopt);

    auto withOrigin =
        cleanerApplication("/Applications/D.app", ProgramSignature::identified("Dev"), Notarisation::absent());
    withOrigin.signature.teamIdentifier = "TEAM1";
    withOrigin.provenance.isQuarantined = true;
    withOrigin.provenance.agent = "Browser";
    withOrigin.provenance.addresses = {"https://example.com/d.dmg", "https://example.com/"};
    auto downloaded = SecurityCleaner::row(withOrigin, SecurityGroup::applications);
    std::vector<std::string> ids;
    for (const auto& d : downloaded.details) {
        ids.push_back(d.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"location", "signature", "team", "notarisation", "origin", "where-from",
                                             "first-seen"}));
    EXPECT_EQ(cleanerDetail(downloaded, "where-from")->value, "https://example.com/d.dmg");
    EXPECT_EQ(cleanerDetail(downloaded, "origin")->value, L("security.origin.quarantine.agent", "Browser"));
    EXPECT_EQ(downloaded.finding->standing, FindingStanding::signed_);
}

TEST(SecurityCleaner, OriginTexts) {
    DownloadProvenance provenance;
    EXPECT_EQ(SecurityCleaner::originText(provenance), L("security.origin.none"));
    // An address attribute alone (what this system's downloads carry): the
    // file was downloaded, and its address is the detail beside it.
    provenance.addresses = {"https://example.org/tool.AppImage"};
    EXPECT_EQ(SecurityCleaner::originText(provenance), L("security.origin.address"));
    provenance.isQuarantined = true;
    EXPECT_EQ(SecurityCleaner::originText(provenance), L("security.origin.quarantine.bare"));
    provenance.arrivedAt = scannedAt;
    EXPECT_NE(SecurityCleaner::originText(provenance).find("2023"), std::string::npos);
    provenance.agent = "Browser";
    EXPECT_NE(SecurityCleaner::originText(provenance).find("Browser"), std::string::npos);
    provenance.isFromAppStore = true;
    EXPECT_EQ(SecurityCleaner::originText(provenance), L("security.origin.app_store"));
}

TEST(SecurityCleaner, JobRows) {
    test::TemporaryFolder folder;
    auto plistFile = folder.write("LaunchDaemons/com.root.plist", "x");
    std::filesystem::create_directory_symlink(folder / "LaunchDaemons", folder / "linked");

    AssessedPersistence root{
        job(plistFile, "com.root", {"/opt/root/agent", "--serve"}, ProgramSignature::broken(-1),
            ProgramWritability::enclosingFolder, scannedAt - hours(24 * 40), StartupScope::system),
        BehaviourAssessment({BehaviourTrait::unsigned_, BehaviourTrait::writableLocation,
                             BehaviourTrait::noMatchingApplication, BehaviourTrait::hiddenDirectory})};
    ASSERT_EQ(root.assessment.score(), 8);
    auto row = SecurityCleaner::row(root, SecurityGroup::persistence);
    EXPECT_EQ(row.warning, L("security.behaviour.suspicious", std::int64_t{4}) + " " + L("security.warning.unvouched") +
                               " " + L("security.warning.root_writable"));
    EXPECT_EQ(row.finding, (Finding{FindingSubject::startupItem, FindingStanding::suspicious}));
    EXPECT_EQ(row.title, "com.root");
    EXPECT_EQ(row.path, plistFile);
    std::vector<std::string> ids;
    for (const auto& d : row.details) {
        ids.push_back(d.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"runs", "program", "signature", "writable", "runs-as", "state",
                                             "first-seen", "found-in", "traits"}));
    EXPECT_EQ(cleanerDetail(row, "runs-as")->value, L("security.runs_as.root"));
    EXPECT_EQ(cleanerDetail(row, "traits")->value,
              label(BehaviourTrait::unsigned_) + " \u00B7 " + label(BehaviourTrait::writableLocation) + " \u00B7 " +
                  label(BehaviourTrait::noMatchingApplication) + " \u00B7 " + label(BehaviourTrait::hiddenDirectory));

    auto linked = root;
    linked.record.item.job.url = folder / "linked/com.root.plist";
    EXPECT_EQ(SecurityCleaner::row(linked, SecurityGroup::recent).id, row.id);

    AssessedPersistence quiet{job(folder / "x/quiet.plist", std::nullopt, {"/usr/bin/quiet"},
                                  ProgramSignature::identified("Dev"), ProgramWritability::no),
                              {}};
    auto quietRow = SecurityCleaner::row(quiet, SecurityGroup::persistence);
    EXPECT_EQ(quietRow.title, "quiet.plist");
    EXPECT_EQ(quietRow.warning, std::nullopt);
    EXPECT_EQ(cleanerDetail(quietRow, "program"), nullptr);
    EXPECT_EQ(cleanerDetail(quietRow, "traits"), nullptr);
    EXPECT_EQ(cleanerDetail(quietRow, "runs-as")->value, L("security.runs_as.session"));

    AssessedPersistence writable{
        job(folder / "x/w.plist", "w", {"/opt/w"}, ProgramSignature::missing(), ProgramWritability::programFile), {}};
    EXPECT_EQ(SecurityCleaner::row(writable, SecurityGroup::persistence).warning,
              L("security.warning.program_missing") + " " + L("security.warning.writable"));
}

TEST(SecurityCleaner, ProtectionRows) {
    SystemProtectionReport report;
    report.assessment = AssessmentState::enabled();
    report.components = {{ProtectionComponent::Kind::signatures, true, "5.0", std::nullopt},
                         {ProtectionComponent::Kind::removalTool, false, std::nullopt, std::nullopt}};
    auto rows = SecurityCleaner::protectionRows(report);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].finding, (Finding{FindingSubject::macosSetting, FindingStanding::stated}));
    EXPECT_EQ(rows[0].details,
              (std::vector<CleanupDetail>{{"state", L("startup.detail.state"), L("security.state.enabled")}}));
    EXPECT_EQ(rows[1].details,
              (std::vector<CleanupDetail>{{"version", L("security.detail.version"), "5.0"},
                                          {"updated", L("security.detail.updated"), L("security.updated.unknown")}}));
    EXPECT_EQ(rows[2].id, "security.protection.removalTool");
    EXPECT_TRUE(rows[2].details.empty());
    EXPECT_EQ(rows[2].warning, L("security.component.absent.warning"));

    auto unknown = SecurityCleaner::protectionRows({AssessmentState::unknown("why"), {}});
    EXPECT_EQ(unknown[0].warning, L("security.gatekeeper.unknown.warning", "why"));

    auto installed =
        SecurityCleaner::signatureScannerRow(ClamAVAvailability::installed("/usr/bin/clamscan", "ClamAV 1"));
    EXPECT_EQ(installed.details,
              (std::vector<CleanupDetail>{{"version", L("security.detail.version"), "ClamAV 1"},
                                          {"program", L("security.detail.program"), "/usr/bin/clamscan"}}));
    EXPECT_EQ(installed.finding, (Finding{FindingSubject::macosReading, FindingStanding::stated}));
}
