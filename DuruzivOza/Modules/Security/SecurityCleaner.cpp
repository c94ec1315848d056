#include "Modules/Security/SecurityCleaner.h"

#include "Model/InformingRow.h"
#include "Modules/Security/LinuxApplicationInventory.h"
#include "Modules/Security/LinuxProtectionInventory.h"
#include "Modules/Security/SecurityCatalogue.h"
#include "Services/Commands/CommandRunning.h"
#include "Services/StartupReaders/CommandRedaction.h"
#include "Services/StartupReaders/ProgramSearch.h"
#include "Services/StartupReaders/ProgramSignatureProbe.h"
#include "Support/DateText.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <algorithm>

namespace duruzivoza {
namespace {

// The fields every row of this module shares.
CleanupItem baseRow(std::string id, std::string groupID, std::string title, std::string reason, Finding finding) {
    auto row = InformingRow{.id = std::move(id),
                            .groupID = std::move(groupID),
                            .title = std::move(title),
                            .reason = std::move(reason),
                            .dimension = ResourceDimension::security,
                            .reversibility = Reversibility::full}
                   .item();
    row.finding = finding;
    return row;
}

CleanupItem statedRow(std::string id, std::string groupID, std::string title, std::string reason,
                      FindingSubject subject, std::optional<std::string> warning) {
    auto row = baseRow(std::move(id), std::move(groupID), std::move(title), std::move(reason),
                       Finding{subject, FindingStanding::stated});
    row.warning = std::move(warning);
    return row;
}

std::string dateText(const std::optional<std::chrono::system_clock::time_point>& date, const std::string& absent) {
    return date ? DateText::day(*date) : absent;
}

std::string statusText(std::int32_t status) { return std::to_string(status); }

CleanupItem assessmentRow(const AssessmentState& assessment) {
    std::string value;
    std::string warning;
    switch (assessment.kind()) {
    case AssessmentState::Kind::enabled:
        value = L("security.state.enabled");
        warning = L("security.gatekeeper.enabled.warning");
        break;
    case AssessmentState::Kind::disabled:
        value = L("security.state.disabled");
        warning = L("security.gatekeeper.disabled.warning");
        break;
    case AssessmentState::Kind::unknown:
        value = L("security.state.unknown");
        warning = L("security.gatekeeper.unknown.warning", assessment.detail());
        break;
    }
    auto row = statedRow("security.protection.assessment", SecurityGroup::protection, L("security.gatekeeper.title"),
                         L("security.reason.macos_setting"), FindingSubject::macosSetting, std::move(warning));
    row.details = {{"state", L("startup.detail.state"), std::move(value)}};
    return row;
}

CleanupItem componentRow(const ProtectionComponent& component) {
    std::string title, installedWarning;
    switch (component.kind) {
    case ProtectionComponent::Kind::signatures:
        title = L("security.component.signatures.title");
        installedWarning = L("security.component.signatures.warning");
        break;
    case ProtectionComponent::Kind::remediator:
        title = L("security.component.remediator.title");
        installedWarning = L("security.component.remediator.warning");
        break;
    case ProtectionComponent::Kind::removalTool:
        title = L("security.component.removal_tool.title");
        installedWarning = L("security.component.removal_tool.warning");
        break;
    }
    auto row = statedRow("security.protection." + std::string(rawValue(component.kind)), SecurityGroup::protection,
                         std::move(title), L("security.reason.macos_setting"), FindingSubject::macosReading,
                         component.isInstalled ? installedWarning : L("security.component.absent.warning"));
    if (component.isInstalled) {
        row.details = {
            {"version", L("security.detail.version"), component.version.value_or(L("security.version.unknown"))},
            {"updated", L("security.detail.updated"), dateText(component.updatedAt, L("security.updated.unknown"))},
        };
    }
    return row;
}

// A reading of this system's own protections: on, off or unknown, with why.
CleanupItem readingRow(const ProtectionReading& reading) {
    std::string title;
    std::string reason = L("security.reason.macos_setting");
    switch (reading.kind) {
    case ProtectionReading::Kind::accessControl:
        title = L("security.protection.access_control.title");
        break;
    case ProtectionReading::Kind::lockdown:
        title = L("security.protection.lockdown.title");
        break;
    case ProtectionReading::Kind::secureBoot:
        title = L("security.protection.secure_boot.title");
        break;
    case ProtectionReading::Kind::signatureDatabases:
        title = L("security.protection.databases.title");
        reason = L("security.protection.databases.reason");
        break;
    }
    std::string state;
    switch (reading.state) {
    case ProtectionReading::State::on:
        state = L("security.state.enabled");
        break;
    case ProtectionReading::State::off:
        state = L("security.state.disabled");
        break;
    case ProtectionReading::State::unknown:
        state = L("security.state.unknown");
        break;
    }
    auto row = statedRow("security.protection." + std::string(rawValue(reading.kind)), SecurityGroup::protection,
                         std::move(title), std::move(reason), FindingSubject::macosReading, reading.reason);
    row.details = {{"state", L("startup.detail.state"), std::move(state)}};
    if (reading.updatedAt) {
        row.details.push_back({"updated", L("security.detail.updated"), DateText::day(*reading.updatedAt)});
    }
    return row;
}

CleanupItem emptyRow(std::string id, std::string groupID, std::string title, std::string warning) {
    return statedRow(std::move(id), std::move(groupID), std::move(title), L("security.empty.reason"),
                     FindingSubject::note, std::move(warning));
}

} // namespace

SecurityCleaner::SecurityCleaner(std::filesystem::path homeDirectory, std::filesystem::path systemRoot,
                                 std::uint32_t userID, const LinuxStartupSources& linuxSources,
                                 const XdgLocations& applications, std::shared_ptr<const CommandRunning> runner)
    : SecurityCleaner(
          [inventory = LinuxProtectionInventory(systemRoot)](std::stop_token) { return inventory.read(); },
          [inventory = LinuxApplicationInventory(applications, userID)](
              std::stop_token stop, const std::function<void(const std::filesystem::path&)>& reporting) {
              return inventory.scan(stop, reporting);
          },
          [audit = PersistenceAudit(homeDirectory, systemRoot, userID, linuxSources)](
              const std::function<void(const std::filesystem::path&)>& reporting) { return audit.scan(reporting); },
          [runner = givenRunner(std::move(runner), "the security audit"),
           candidates = ClamAV::candidates(linuxSources.where().programFolders.empty()
                                               ? ProgramSearch::sessionFolders({}, homeDirectory, systemRoot)
                                               : linuxSources.where().programFolders,
                                           systemRoot)](std::stop_token stop) {
              return ClamAV::availability(*runner, candidates, stop);
          },
          [] { return std::chrono::system_clock::now(); }, false) {}

SecurityCleaner::SecurityCleaner(ProtectionReader readProtection, ApplicationScan scanApplications,
                                 PersistenceScan auditPersistence, ScannerReader readSignatureScanner, Clock now,
                                 bool checksSignatures)
    : readProtection_(std::move(readProtection)), scanApplications_(std::move(scanApplications)),
      auditPersistence_(std::move(auditPersistence)), readSignatureScanner_(std::move(readSignatureScanner)),
      now_(std::move(now)), checksSignatures_(checksSignatures) {}

std::string SecurityCleaner::title() const { return L("security.module.title"); }

Availability SecurityCleaner::probe(std::stop_token) const { return Availability::available(); }

std::vector<CleanupItem> SecurityCleaner::protectionRows(const SystemProtectionReport& report) {
    std::vector<CleanupItem> rows;
    if (report.assessment) {
        rows.push_back(assessmentRow(*report.assessment));
    }
    for (const auto& component : report.components) {
        rows.push_back(componentRow(component));
    }
    for (const auto& reading : report.readings) {
        rows.push_back(readingRow(reading));
    }
    return rows;
}

CleanupItem SecurityCleaner::signatureScannerRow(const ClamAVAvailability& availability) {
    bool installed = availability.kind() == ClamAVAvailability::Kind::installed;
    auto row =
        statedRow("security.protection.signature-scanner", SecurityGroup::protection, L("security.clamav.title"),
                  L("security.clamav.row.reason"), FindingSubject::macosReading,
                  installed ? L("security.clamav.row.installed.warning")
                            : L("security.clamav.row.absent.warning", ClamAV::installCommand, ClamAV::databaseCommand));
    if (installed) {
        row.details = {
            {"version", L("security.detail.version"), availability.version()},
            {"program", L("security.detail.program"), availability.executable().native()},
        };
    }
    return row;
}

std::optional<std::string> SecurityCleaner::warning(const ApplicationFinding& finding) {
    switch (finding.kind()) {
    case ApplicationFinding::Kind::signatureBroken:
        return L("security.finding.signature_broken", statusText(finding.status()));
    case ApplicationFinding::Kind::contentsAltered:
        return L("security.finding.contents_altered", statusText(finding.status()));
    case ApplicationFinding::Kind::contentsMissing:
        return L("security.finding.contents_missing", statusText(finding.status()));
    case ApplicationFinding::Kind::unsigned_:
        return L("security.finding.unsigned");
    case ApplicationFinding::Kind::anonymous:
        return L("security.finding.anonymous");
    case ApplicationFinding::Kind::notarisationRevoked:
        return L("security.finding.notarisation_revoked");
    case ApplicationFinding::Kind::notarisationAbsent:
        return L("security.finding.notarisation_absent");
    case ApplicationFinding::Kind::unreadable:
        return L("security.finding.unreadable");
    case ApplicationFinding::Kind::none:
        return std::nullopt;
    }
    return std::nullopt;
}

std::string SecurityCleaner::originText(const DownloadProvenance& provenance) {
    if (provenance.isFromAppStore) {
        return L("security.origin.app_store");
    }
    if (!provenance.isQuarantined) {
        // The address attributes of this system record where a file came
        // from, and nothing else: no program, no date.
        return provenance.addresses.empty() ? L("security.origin.none") : L("security.origin.address");
    }
    if (provenance.agent && provenance.arrivedAt) {
        return L("security.origin.quarantine", *provenance.agent, DateText::day(*provenance.arrivedAt));
    }
    if (provenance.agent) {
        return L("security.origin.quarantine.agent", *provenance.agent);
    }
    if (provenance.arrivedAt) {
        return L("security.origin.quarantine.date", DateText::day(*provenance.arrivedAt));
    }
    return L("security.origin.quarantine.bare");
}

std::vector<CleanupDetail> SecurityCleaner::details(const ApplicationRecord& record) {
    std::vector<CleanupDetail> details;
    details.push_back({"location", L("security.detail.location"), record.url.parent_path().native()});
    details.push_back({"signature", L("startup.detail.signature"), label(record.signature.signature)});
    if (record.signature.teamIdentifier) {
        details.push_back({"team", L("security.detail.team"), *record.signature.teamIdentifier});
    }
    details.push_back({"notarisation", L("security.detail.notarisation"), record.signature.notarisation.label()});
    details.push_back({"origin", L("security.detail.origin"), originText(record.provenance)});
    if (!record.provenance.addresses.empty()) {
        details.push_back({"where-from", L("security.detail.where_from"), record.provenance.addresses.front()});
    }
    if (record.writableByOthers != ProgramWritability::notChecked) {
        details.push_back({"writable", L("security.detail.writable"), othersWritabilityText(record.writableByOthers)});
    }
    details.push_back(
        {"first-seen", L("startup.detail.first_seen"), dateText(record.firstSeen, L("startup.first_seen.unknown"))});
    return details;
}

CleanupItem SecurityCleaner::row(const ApplicationRecord& record, const std::string& groupID) {
    auto finding = findingOf(record);
    // A signature this system cannot check gives no verdict either way.
    auto standing = isUnavailable(record.signature.signature) ? FindingStanding::notChecked
                                                              : standingOf(finding, record.signature.signature);
    auto row = baseRow("security.app." + PathIdentity::slug(PathIdentity::canonical(record.url)), groupID, record.name,
                       L("security.reason.not_removed"), Finding{FindingSubject::application, standing});
    row.path = record.url;
    row.warning = warning(record);
    row.details = details(record);
    return row;
}

std::optional<std::string> SecurityCleaner::warning(const ApplicationRecord& record) {
    auto sentence = warning(findingOf(record));
    if (!isWritable(record.writableByOthers)) {
        return sentence;
    }
    auto writable = L("security.finding.writable_by_others");
    return sentence ? *sentence + " " + writable : writable;
}

bool SecurityCleaner::needsAttention(const ApplicationRecord& record) {
    return findingOf(record).kind() != ApplicationFinding::Kind::none || isWritable(record.writableByOthers);
}

std::string SecurityCleaner::othersWritabilityText(ProgramWritability writability) {
    switch (writability) {
    case ProgramWritability::programFile:
        return L("security.writable.others.file");
    case ProgramWritability::enclosingFolder:
        return L("security.writable.others.folder");
    case ProgramWritability::no:
        return L("security.writable.others.no");
    case ProgramWritability::notChecked:
        return L("security.writable.not_checked");
    }
    return L("security.writable.not_checked");
}

std::optional<std::string> SecurityCleaner::warning(const AssessedPersistence& assessed) {
    const auto& record = assessed.record;
    std::vector<std::string> sentences;
    if (assessed.assessment.isSuspicious()) {
        sentences.push_back(
            L("security.behaviour.suspicious", static_cast<std::int64_t>(assessed.assessment.traits().size())));
    }
    switch (record.item.signature.kind()) {
    case ProgramSignature::Kind::broken:
    case ProgramSignature::Kind::adHoc:
    case ProgramSignature::Kind::unsigned_:
    case ProgramSignature::Kind::script:
        sentences.push_back(L("security.warning.unvouched"));
        break;
    case ProgramSignature::Kind::unreadable:
        // A signature this system cannot check is no finding; the signature
        // detail says it was not checked.
        if (!isUnavailable(record.item.signature)) {
            sentences.push_back(L("security.finding.unreadable"));
        }
        break;
    case ProgramSignature::Kind::missing:
        sentences.push_back(L("security.warning.program_missing"));
        break;
    case ProgramSignature::Kind::identified:
    case ProgramSignature::Kind::apple:
    case ProgramSignature::Kind::gated:
        break;
    }
    if (isWritable(record.writability)) {
        sentences.push_back(record.item.job.domain == StartupScope::system ? L("security.warning.root_writable")
                                                                           : L("security.warning.writable"));
    }
    if (sentences.empty()) {
        return std::nullopt;
    }
    std::string joined = sentences.front();
    for (std::size_t index = 1; index < sentences.size(); ++index) {
        joined += ' ';
        joined += sentences[index];
    }
    return joined;
}

std::vector<CleanupDetail> SecurityCleaner::details(const AssessedPersistence& assessed) {
    const auto& record = assessed.record;
    const auto& item = record.item;
    const auto& job = item.job;
    std::vector<CleanupDetail> details;
    details.push_back({"runs", L("startup.detail.runs"), CommandRedaction::display(job.command)});
    if (record.programPath && job.command.size() >= 2) {
        details.push_back({"program", L("security.detail.program"), *record.programPath});
    }
    details.push_back({"signature", L("startup.detail.signature"), label(item.signature)});
    details.push_back({"writable", L("security.detail.writable"), label(record.writability)});
    details.push_back(
        {"runs-as", L("security.detail.runs_as"),
         job.domain == StartupScope::system ? L("security.runs_as.root") : L("security.runs_as.session")});
    details.push_back(
        {"state", L("startup.detail.state"), item.isOn() ? L("startup.state.on") : L("startup.state.off")});
    details.push_back(
        {"first-seen", L("startup.detail.first_seen"), dateText(job.firstSeen, L("startup.first_seen.unknown"))});
    details.push_back({"found-in", L("startup.detail.found_in"), job.url.native()});
    if (!assessed.assessment.traits().empty()) {
        std::string traits;
        for (BehaviourTrait trait : assessed.assessment.traits()) {
            if (!traits.empty()) {
                traits += " \u00B7 ";
            }
            traits += label(trait);
        }
        details.push_back({"traits", L("security.detail.traits"), std::move(traits)});
    }
    return details;
}

CleanupItem SecurityCleaner::row(const AssessedPersistence& assessed, const std::string& groupID) {
    const auto& job = assessed.record.item.job;
    // A signature this system cannot check gives no verdict either way, as
    // for applications; suspicious behaviour still speaks for itself.
    const auto& signature = assessed.record.item.signature;
    auto standing = isUnavailable(signature) && !assessed.assessment.isSuspicious()
                        ? FindingStanding::notChecked
                        : standingOf(signature, assessed.assessment);
    auto row = baseRow("security.persistence." + PathIdentity::slug(PathIdentity::canonical(job.url)), groupID,
                       job.label ? *job.label : job.url.filename().string(), L("security.reason.switch_elsewhere"),
                       Finding{FindingSubject::startupItem, standing});
    row.path = job.url;
    row.warning = warning(assessed);
    row.details = details(assessed);
    return row;
}

std::vector<CleanupItem> SecurityCleaner::notes() {
    auto note = [](std::string id, std::string title, std::string warning, std::string reason) {
        return statedRow(std::move(id), SecurityGroup::notes, std::move(title), std::move(reason), FindingSubject::note,
                         std::move(warning));
    };
    return {
        note("security.note.not-a-scanner", L("security.note.not_a_scanner.title"),
             L("security.note.not_a_scanner.warning"), L("security.note.not_a_scanner.reason")),
        note("security.note.never-clean", L("security.note.never_clean.title"), L("security.note.never_clean.warning"),
             L("security.note.never_clean.reason")),
        note("security.note.behaviour", L("security.note.behaviour.title"),
             L("security.note.behaviour.warning",
               static_cast<std::int64_t>(BehaviourAssessment::traitsRequiredForSuspicion)),
             L("security.note.behaviour.reason")),
        note("security.note.records", L("security.note.records.title"), L("security.note.records.warning"),
             L("security.note.records.reason")),
        note("security.note.scope", L("security.note.scope.title"), L("security.note.scope.warning"),
             L("security.note.scope.reason")),
    };
}

std::vector<ScanCount> SecurityCleaner::counts(const std::vector<ApplicationRecord>& applications,
                                               const PersistenceAudit::Result& persistence,
                                               const std::vector<AssessedPersistence>& assessed,
                                               std::int64_t recentApplications, std::int64_t recentJobs) {
    std::int64_t unvouched = 0;
    for (const auto& record : applications) {
        unvouched += isUnvouched(findingOf(record)) ? 1 : 0;
    }
    for (const auto& record : persistence.records) {
        unvouched += isUnvouched(record.item.signature) ? 1 : 0;
    }
    std::int64_t flagged = 0;
    for (const auto& entry : assessed) {
        flagged += entry.assessment.isSuspicious() ? 1 : 0;
    }
    return {
        {SecurityCount::examined, static_cast<std::int64_t>(applications.size() + persistence.records.size())},
        {SecurityCount::unvouched, unvouched},
        {SecurityCount::flagged, flagged},
        {SecurityCount::recent, recentApplications + recentJobs},
    };
}

ScanResult SecurityCleaner::scan(std::stop_token stopToken, const ScanProgressHandler& progress) const {
    auto report = [&progress](std::string subject, std::int64_t found) {
        if (progress) {
            progress(ScanProgress{std::move(subject), found});
        }
    };
    const auto now = now_();
    std::vector<CleanupItem> rows;
    report(L("group.security.protection"), 0);

    auto protection = protectionRows(readProtection_(stopToken));
    rows.insert(rows.end(), protection.begin(), protection.end());
    rows.push_back(signatureScannerRow(readSignatureScanner_(stopToken)));

    auto heard = [&](const std::filesystem::path& url) {
        report(url.native(), static_cast<std::int64_t>(rows.size()));
    };
    auto applications = scanApplications_(stopToken, heard);
    std::vector<ScanFailure> failures;
    for (const auto& failure : applications.failures) {
        failures.push_back({"security.failure.applications." + PathIdentity::slug(failure.url.native()),
                            L("security.failure.applications.title"),
                            L("security.failure.applications.detail", failure.url.native())});
    }
    auto persistence = auditPersistence_(heard);

    // A job is accounted for by an installed application when its program
    // lies in one of the applications or their installations' folders, or is
    // one of their programs.
    std::vector<std::filesystem::path> applicationURLs;
    for (const auto& record : applications.records) {
        applicationURLs.push_back(record.url);
    }
    applicationURLs.insert(applicationURLs.end(), applications.folders.begin(), applications.folders.end());
    BehaviourAssessor assessor(applicationURLs, now, applications.programs);
    std::vector<AssessedPersistence> assessed;
    for (const auto& record : persistence.records) {
        assessed.push_back({record, assessor.assess(record)});
    }

    std::vector<const ApplicationRecord*> recentApplications, flaggedApplications;
    for (const auto& record : applications.records) {
        if (SecurityCatalogue::isRecent(record.firstSeen, now)) {
            recentApplications.push_back(&record);
        } else if (needsAttention(record)) {
            flaggedApplications.push_back(&record);
        }
    }
    std::vector<const AssessedPersistence*> recentJobs, flaggedJobs;
    for (const auto& entry : assessed) {
        if (SecurityCatalogue::isRecent(entry.record.item.job.firstSeen, now)) {
            recentJobs.push_back(&entry);
        } else if (entry.record.isReportable() || entry.assessment.isSuspicious()) {
            flaggedJobs.push_back(&entry);
        }
    }

    for (const auto* record : flaggedApplications) {
        rows.push_back(row(*record, SecurityGroup::applications));
    }
    if (flaggedApplications.empty()) {
        // Where no signature can be checked, the empty group vouches only for
        // what was checked, whether or not there was anything to check.
        const bool unchecked =
            !checksSignatures_ ||
            std::any_of(applications.records.begin(), applications.records.end(),
                        [](const ApplicationRecord& record) { return isUnavailable(record.signature.signature); });
        rows.push_back(emptyRow(
            "security.empty.applications", SecurityGroup::applications, L("security.empty.applications.title"),
            unchecked ? L("security.empty.applications.warning.unchecked") : L("security.empty.applications.warning")));
    }
    for (const auto* entry : flaggedJobs) {
        rows.push_back(row(*entry, SecurityGroup::persistence));
    }
    if (flaggedJobs.empty()) {
        // As with the applications: with no older job at all, or only jobs
        // in places nobody checks, the sentence still says what this system
        // can check.
        const bool unchecked =
            !checksSignatures_ || std::any_of(assessed.begin(), assessed.end(), [](const AssessedPersistence& entry) {
                return isUnavailable(entry.record.item.signature);
            });
        rows.push_back(emptyRow(
            "security.empty.persistence", SecurityGroup::persistence, L("security.empty.persistence.title"),
            unchecked ? L("security.empty.persistence.warning.unchecked") : L("security.empty.persistence.warning")));
    }
    for (const auto* record : recentApplications) {
        rows.push_back(row(*record, SecurityGroup::recent));
    }
    for (const auto* entry : recentJobs) {
        rows.push_back(row(*entry, SecurityGroup::recent));
    }
    if (recentApplications.empty() && recentJobs.empty()) {
        rows.push_back(emptyRow("security.empty.recent", SecurityGroup::recent, L("security.empty.recent.title"),
                                L("security.empty.recent.warning")));
    }
    auto noteRows = notes();
    rows.insert(rows.end(), noteRows.begin(), noteRows.end());

    std::vector<UnreadablePath> unreadable;
    for (const auto& failure : applications.failures) {
        unreadable.push_back({failure.url, std::nullopt, failure.errnoValue});
    }
    auto countList =
        counts(applications.records, persistence, assessed, static_cast<std::int64_t>(recentApplications.size()),
               static_cast<std::int64_t>(recentJobs.size()));
    auto failureCount = static_cast<std::int64_t>(failures.size());
    return ScanResult(std::move(rows), std::move(unreadable), failureCount, std::move(failures), std::move(countList));
}

} // namespace duruzivoza
