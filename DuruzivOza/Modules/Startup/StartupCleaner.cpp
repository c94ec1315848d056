#include "Modules/Startup/StartupCleaner.h"

#include "Model/InformingRow.h"
#include "Services/Commands/CommandRunning.h"
#include "Services/StartupReaders/CommandRedaction.h"
#include "Services/StartupReaders/ProgramSignatureProbe.h"
#include "Support/DateText.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace duruzivoza {
namespace {

// The fields every row of this module shares.
CleanupItem baseRow(std::string id, std::string groupID, std::string title) {
    CleanupItem row;
    row.id = std::move(id);
    row.groupID = std::move(groupID);
    row.title = std::move(title);
    row.dimension = ResourceDimension::startup;
    row.logicalBytes = 0;
    row.reclaimableBytes = std::nullopt;
    row.reversibility = Reversibility::full;
    return row;
}

// A row that only informs: certain, never removable, with why and what to know.
CleanupItem infoRow(std::string id, std::string groupID, std::string title, std::string reason, std::string warning) {
    return InformingRow{std::move(id),      std::move(groupID),         std::move(title),   std::move(reason),
                        std::move(warning), ResourceDimension::startup, Reversibility::full}
        .item();
}

// A date at or before the epoch is what a reader makes of a time that was
// never recorded: it is said as unknown, never as the first of January 1970.
std::string firstSeenText(const std::optional<std::chrono::system_clock::time_point>& date) {
    const bool known = date && date->time_since_epoch() > std::chrono::system_clock::duration::zero();
    return known ? DateText::day(*date) : L("startup.first_seen.unknown");
}

std::string registrationLabel(LegacyRegistration registration) {
    switch (registration) {
    case LegacyRegistration::registered:
        return L("startup.registration.listed");
    case LegacyRegistration::unregistered:
        return L("startup.registration.unlisted");
    case LegacyRegistration::notAJob:
        return L("startup.registration.not_a_job");
    case LegacyRegistration::requiresApproval:
        return L("startup.registration.approval");
    case LegacyRegistration::unknown:
        return L("startup.registration.unknown");
    }
    return L("startup.registration.unknown");
}

bool declaresNothing(const StartupItem& item) { return item.job.declaresNothing(); }

// A job the system of the job files ships itself.
bool isAppleLabel(const StartupItem& item) { return item.isOwnJob; }

// A Linux entry or unit of the operating system itself: shown, never switched.
bool isOperatingSystemJob(const StartupItem& item) { return item.systemPart != OperatingSystemPart::none; }

// The machine's launchd jobs cannot be switched here; the machine's Linux
// services can, through the administrator prompt.
bool isMachineLaunchdJob(const StartupItem& item) {
    return item.job.domain == StartupScope::system && item.source == StartupSource::launchdJob;
}

std::string fileName(const std::filesystem::path& path) { return path.filename().string(); }

// The path a job row is known by: the job file where it lies, never where a
// link leads (masks all lead to /dev/null, an alias to its unit). An
// instance of a unit template is known by the name it has beside the
// template ("getty@tty1.service" beside "getty@.service").
std::string ownPath(const StartupItem& item) {
    const auto& url = item.job.url;
    if (item.source != StartupSource::launchdJob && item.job.label && *item.job.label != fileName(url) &&
        item.job.label->find('/') == std::string::npos) {
        return PathIdentity::location(url.parent_path() / *item.job.label);
    }
    return PathIdentity::location(url);
}

// Different paths can meet in one slug ("a.b" and "a-b"): a repeated id is
// told apart by a digest of its row's own path and title, so each keeps an
// id of its own from one scan to the next; rows alike in both (one crontab
// line written twice) by their order.
void keepIdsApart(std::vector<CleanupItem>& rows) {
    std::map<std::string, int> seen;
    for (const auto& row : rows) {
        ++seen[row.id];
    }
    for (auto& row : rows) {
        if (seen[row.id] < 2) {
            continue;
        }
        std::uint64_t digest = 14695981039346656037ull;
        for (unsigned char c : row.path.value_or(std::filesystem::path()).native() + "|" + row.title) {
            digest = (digest ^ c) * 1099511628211ull;
        }
        char suffix[20];
        std::snprintf(suffix, sizeof suffix, "-%016llx", static_cast<unsigned long long>(digest));
        row.id += suffix;
    }
    std::map<std::string, int> used;
    for (auto& row : rows) {
        if (const int earlier = used[row.id]++; earlier > 0) {
            row.id += "-" + std::to_string(earlier + 1);
        }
    }
}

} // namespace

StartupCleaner::StartupCleaner(std::filesystem::path homeDirectory, std::filesystem::path systemRoot,
                               std::uint32_t userID, const LinuxStartupSources& linuxSources,
                               std::shared_ptr<const CommandRunning> runner)
    : StartupCleaner(
          homeDirectory, systemRoot, userID, [] { return DisabledJobList::Reading{}; },
          [source = linuxSources.inventorySource()](const DisabledJobList& list) {
              StartupInventory inventory({}, list);
              inventory.sources.push_back(source);
              return inventory;
          },
          ScheduledJobInventory(givenRunner(std::move(runner), "the startup items"), systemRoot,
                                {linuxSources.timerSource()}, ScheduledJobInventory::crontabBelow(systemRoot))) {}

StartupCleaner::StartupCleaner(std::filesystem::path homeDirectory, std::filesystem::path systemRoot,
                               std::uint32_t userID, DisabledListReader readDisabledList, InventoryMaker makeInventory,
                               ScheduledJobInventory scheduled)
    : userID_(userID), homeDirectory_(std::move(homeDirectory)), systemRoot_(std::move(systemRoot)),
      readDisabledList_(std::move(readDisabledList)), makeInventory_(std::move(makeInventory)),
      scheduled_(std::move(scheduled)) {}

std::string StartupCleaner::title() const { return L("startup.module.title"); }

Availability StartupCleaner::probe(std::stop_token) const { return Availability::available(); }

RiskTier StartupCleaner::tier(const StartupItem& item) {
    if (item.hold != StartupHold::none || declaresNothing(item) || item.kind == StartupKind::criticalSystem ||
        isOperatingSystemJob(item)) {
        return RiskTier::info;
    }
    // Only the session's Apple jobs can be switched back on by the user.
    if (isAppleLabel(item) && item.job.domain == StartupScope::user) {
        return item.isOn() ? RiskTier::info : RiskTier::off;
    }
    // A system service some package installed stays the administrator's.
    if (item.job.domain == StartupScope::system &&
        (isMachineLaunchdJob(item) || isAppleLabel(item) || item.isSystemComponent)) {
        return RiskTier::info;
    }
    if (item.kind == StartupKind::securityOrNetwork || item.kind == StartupKind::privilegedHelper) {
        return RiskTier::locked;
    }
    return RiskTier::off;
}

std::string StartupCleaner::immovableReason(const StartupItem& item) {
    if (item.hold == StartupHold::otherDesktop) {
        return L("startup.reason.other_desktop");
    }
    if (item.hold == StartupHold::masked) {
        return L("startup.reason.masked");
    }
    if (item.hold == StartupHold::sessionSkips) {
        return L("startup.reason.session_skips");
    }
    if (declaresNothing(item)) {
        return L("startup.reason.declares_nothing");
    }
    if (item.kind == StartupKind::criticalSystem) {
        return L("startup.reason.critical");
    }
    if (item.systemPart == OperatingSystemPart::sessionService) {
        return L("startup.reason.session_service");
    }
    if (item.systemPart == OperatingSystemPart::basePackage) {
        return L("startup.reason.base_package", item.origin.value_or(std::string()));
    }
    if (isAppleLabel(item)) {
        return L("startup.reason.apple");
    }
    return L("startup.reason.administrator");
}

std::optional<std::string> StartupCleaner::warning(const StartupItem& item, RiskTier tier,
                                                   const std::filesystem::path& homeDirectory) {
    std::vector<std::string> texts;
    switch (item.kind) {
    case StartupKind::criticalSystem:
        texts.push_back(L("startup.warning.critical"));
        break;
    case StartupKind::securityOrNetwork:
        texts.push_back(L("startup.warning.security"));
        break;
    case StartupKind::privilegedHelper:
        texts.push_back(L("startup.warning.privileged"));
        break;
    case StartupKind::updater:
        texts.push_back(L("startup.warning.updater"));
        break;
    case StartupKind::driverHelper:
        texts.push_back(L("startup.warning.driver"));
        break;
    case StartupKind::developerTool:
        texts.push_back(L("startup.warning.developer"));
        break;
    case StartupKind::ordinary:
        break;
    }
    // A masked job runs no program: there is no signature to speak of.
    if (item.isLeftover()) {
        texts.push_back(L("startup.warning.leftover"));
    } else if (item.hold != StartupHold::masked && isUnvouched(item.signature)) {
        texts.push_back(L("startup.warning.unvouched"));
    }
    if (tier != RiskTier::info) {
        if (item.isOn() && item.registration == LegacyRegistration::registered) {
            texts.push_back(L("startup.warning.settings_disagree"));
        }
        auto home = PathIdentity::canonical(homeDirectory);
        if (item.job.domain == StartupScope::user && !PathIdentity::canonical(item.job.url).starts_with(home + "/")) {
            texts.push_back(L("startup.warning.this_session_only"));
        }
    }
    if (texts.empty()) {
        if (tier == RiskTier::info) {
            return std::nullopt;
        }
        return L("startup.warning.ordinary");
    }
    std::string joined;
    for (const auto& text : texts) {
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += text;
    }
    return joined;
}

std::vector<CleanupDetail> StartupCleaner::details(const StartupItem& item) {
    std::vector<CleanupDetail> details;
    const auto& job = item.job;
    if (!declaresNothing(item)) {
        details.push_back(
            {"state", L("startup.detail.state"), L(item.isOn() ? "startup.state.on" : "startup.state.off")});
    }
    details.push_back({"runs", L("startup.detail.runs"),
                       job.command.empty() ? L("startup.runs.nothing") : CommandRedaction::display(job.command)});
    std::string when;
    for (const auto& trigger : job.triggers) {
        if (!when.empty()) {
            when += " \u00B7 ";
        }
        when += trigger.label();
    }
    details.push_back({"when", L("startup.detail.when"), when});
    details.push_back({"first-seen", L("startup.detail.first_seen"), firstSeenText(job.firstSeen)});
    if (item.hold != StartupHold::masked) {
        details.push_back({"signature", L("startup.detail.signature"), label(item.signature)});
    }
    if (item.signedPath && job.command.size() >= 2) {
        details.push_back({"signed-path", L("startup.detail.signed_path"), *item.signedPath});
    }
    if (item.origin) {
        details.push_back({"origin", L("startup.detail.origin"), *item.origin});
    }
    // Linux keeps no login-item records to compare with.
    if (item.source == StartupSource::launchdJob) {
        details.push_back({"registration", L("startup.detail.settings"), registrationLabel(item.registration)});
    }
    return details;
}

std::string StartupCleaner::group(const StartupItem& item) {
    if (item.isLeftover()) {
        return StartupGroup::leftovers;
    }
    return item.job.domain == StartupScope::system ? StartupGroup::machine : StartupGroup::session;
}

CleanupItem StartupCleaner::row(const StartupItem& item) const {
    const auto& job = item.job;
    auto row = baseRow("startup.item." + PathIdentity::slug(ownPath(item)), group(item),
                       job.label ? *job.label : fileName(job.url));
    row.path = job.url;
    row.evidence = declaresNothing(item) ? EvidenceLevel::strong : EvidenceLevel::certain;
    row.risk = tier(item);
    row.method = row.risk == RiskTier::info ? RemovalMethod::notRemovable(immovableReason(item))
                                            : RemovalMethod::startupSwitch(job.label.value_or(std::string()),
                                                                           job.domain, item.isOn(), isAppleLabel(item));
    row.warning = warning(item, row.risk, homeDirectory_);
    row.details = details(item);
    return row;
}

CleanupItem StartupCleaner::unreadableRow(const StartupInventory::Unreadable& unreadable) {
    auto row = baseRow("startup.unreadable." + PathIdentity::slug(PathIdentity::location(unreadable.url)),
                       StartupGroup::leftovers, fileName(unreadable.url));
    row.path = unreadable.url;
    row.evidence = EvidenceLevel::strong;
    row.risk = RiskTier::info;
    bool damaged = unreadable.failure.kind == StartupJob::ParseFailure::Kind::malformed;
    bool jobFile = unreadable.url.extension() == ".plist";
    row.method = RemovalMethod::notRemovable(L(!damaged  ? "startup.unreadable.denied"
                                               : jobFile ? "startup.unreadable.damaged"
                                                         : "startup.unreadable.malformed"));
    row.warning = L("startup.unreadable.warning");
    return row;
}

std::vector<CleanupItem> StartupCleaner::switchedOffElsewhereRows(const DisabledJobList& disabled,
                                                                  const std::vector<StartupItem>& found,
                                                                  const StartupCatalogue::OwnJobs& own) {
    std::set<std::string> declared;
    for (const auto& item : found) {
        if (item.job.label) {
            declared.insert(*item.job.label);
        }
    }
    std::vector<CleanupItem> rows;
    for (StartupScope domain : {StartupScope::user, StartupScope::system}) {
        for (const auto& label : disabled.labels(domain)) {
            if (declared.contains(label) || disabled.state(label, domain) != StartupSwitchState::disabled) {
                continue;
            }
            bool critical = own.isCritical(label);
            auto row = baseRow("startup.switched-off." + std::string(rawValue(domain)) + "." + label,
                               domain == StartupScope::user ? StartupGroup::session : StartupGroup::machine, label);
            row.evidence = EvidenceLevel::certain;
            if (domain == StartupScope::user && !critical) {
                row.risk = RiskTier::off;
                row.method = RemovalMethod::startupSwitch(label, StartupScope::user, false, own.isOwn(label));
                row.warning = L("startup.warning.switched_off_elsewhere");
            } else {
                row.risk = RiskTier::info;
                row.method = RemovalMethod::notRemovable(
                    L(critical ? "startup.reason.critical" : "startup.reason.administrator"));
                row.warning = L("startup.warning.switched_off_locked");
            }
            row.details = {{"state", L("startup.detail.state"), L("startup.state.off")},
                           {"runs", L("startup.detail.runs"), L("startup.runs.no_file")}};
            rows.push_back(std::move(row));
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.title < b.title; });
    return rows;
}

CleanupItem StartupCleaner::scheduledRow(const ScheduledJob& job) {
    auto row =
        infoRow("startup.scheduled." + std::string(rawValue(job.source)) + "." +
                    PathIdentity::slug(job.origin + "|" + job.line),
                StartupGroup::scheduled, job.line, L("startup.scheduled.reason"), L("startup.scheduled.warning"));
    if (job.source != ScheduledJob::Source::userCrontab) {
        row.path = std::filesystem::path(job.origin);
    }
    row.details = {{"source", L("startup.detail.found_in"), job.origin},
                   {"first-seen", L("startup.detail.first_seen"), firstSeenText(job.firstSeen)}};
    if (!job.trigger.empty()) {
        row.details.push_back({"when", L("startup.detail.when"), job.trigger});
    } else if (job.runsAt) {
        row.details.push_back({"when", L("startup.detail.when"), DateText::dayAndTime(*job.runsAt)});
    }
    if (!job.command.empty()) {
        row.details.push_back({"runs", L("startup.detail.runs"), job.command});
    }
    if (!job.owner.empty()) {
        row.details.push_back({"owner", L("startup.detail.owner"), job.owner});
    }
    return row;
}

CleanupItem StartupCleaner::noScheduledJobsRow() {
    return infoRow("startup.scheduled.none", StartupGroup::scheduled, L("startup.scheduled.none.title"),
                   L("startup.scheduled.none.reason"), L("startup.scheduled.none.warning"));
}

std::vector<CleanupItem> StartupCleaner::notes(const std::vector<StartupItem>& found) {
    struct Note {
        const char* id;
        const char* key;
    };
    std::vector<Note> chosen{{"startup.note.beyond-files", "startup.note.beyond_files"},
                             {"startup.note.first-seen", "startup.note.first_seen"},
                             {"startup.note.not-a-scanner", "startup.note.not_a_scanner"}};
    bool toolingLeftover = std::any_of(found.begin(), found.end(), [](const StartupItem& item) {
        return item.kind == StartupKind::developerTool && item.isLeftover();
    });
    if (toolingLeftover) {
        chosen.push_back({"startup.note.tooling-leftovers", "startup.note.tooling"});
    }
    std::vector<CleanupItem> rows;
    for (const auto& note : chosen) {
        const std::string key = note.key;
        rows.push_back(
            infoRow(note.id, StartupGroup::notes, L(key + ".title"), L(key + ".reason"), L(key + ".warning")));
    }
    return rows;
}

CleanupItem StartupCleaner::noCrontabNote() {
    return infoRow("startup.note.no-crontab", StartupGroup::notes, L("startup.note.no_crontab.title"),
                   L("startup.note.beyond_files.reason"), L("startup.note.no_crontab.warning"));
}

CleanupItem StartupCleaner::atQueueDeniedNote() {
    return infoRow("startup.note.at-queue-denied", StartupGroup::notes, L("startup.note.at_denied.title"),
                   L("startup.note.beyond_files.reason"), L("startup.note.at_denied.warning"));
}

ScanResult StartupCleaner::scan(std::stop_token stopToken, const ScanProgressHandler& progress) const {
    ScanResult result;
    auto reading = readDisabledList_();
    for (const auto& failure : reading.failures) {
        result.failures.push_back(
            {"startup.failure.disabled-list", L("startup.failure.disabled_list.title"), failure.description()});
    }

    const auto reader = makeInventory_(reading.list);
    auto inventory = reader.scan([&](const std::filesystem::path& plist) {
        if (progress) {
            progress(ScanProgress{plist.string(), static_cast<std::int64_t>(result.items.size())});
        }
    });
    for (const auto& item : inventory.items) {
        result.items.push_back(row(item));
    }
    for (const auto& unreadable : inventory.unreadable) {
        result.items.push_back(unreadableRow(unreadable));
        std::optional<std::int32_t> errnoValue;
        if (unreadable.failure.kind == StartupJob::ParseFailure::Kind::unreadable) {
            errnoValue = unreadable.failure.errnoValue;
        }
        result.unreadablePaths.push_back({unreadable.url, std::nullopt, errnoValue});
    }
    for (auto& row : switchedOffElsewhereRows(reading.list, inventory.items, reader.ownJobs)) {
        result.items.push_back(std::move(row));
    }

    if (progress) {
        progress(ScanProgress{L("group.startup.scheduled"), static_cast<std::int64_t>(result.items.size())});
    }
    auto scheduled = scheduled_.scan(stopToken);
    for (const auto& job : scheduled.jobs) {
        result.items.push_back(scheduledRow(job));
    }
    if (scheduled.jobs.empty() && scheduled.failures.empty()) {
        result.items.push_back(noScheduledJobsRow());
    }
    std::vector<ScanFailure> scheduledFailures;
    for (const auto& failure : scheduled.failures) {
        result.failures.push_back({"startup.failure.scheduled." + std::string(rawValue(failure.source)),
                                   L("startup.failure.scheduled.title"), failure.detail});
    }
    for (auto& note : notes(inventory.items)) {
        result.items.push_back(std::move(note));
    }
    if (scheduled.crontabAbsent) {
        result.items.push_back(noCrontabNote());
    }
    if (scheduled.atQueueDenied) {
        result.items.push_back(atQueueDeniedNote());
    }
    keepIdsApart(result.items);
    result.unreadableFileCount = static_cast<std::int64_t>(inventory.unreadable.size());
    return result;
}

} // namespace duruzivoza
