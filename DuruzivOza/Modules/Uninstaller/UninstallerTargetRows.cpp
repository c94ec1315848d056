// The rows of one target of the uninstaller: its bundle, its residue, the
// places it shares and its system traces.

#include "Model/InformingRow.h"
#include "Modules/Uninstaller/UninstallerCleaner.h"
#include "Services/AITools/FolderListing.h"
#include "Support/AsciiText.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <sys/stat.h>

#include <algorithm>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

// The bundle and its residue go into the first group. The rows that this code puts into the other
// two are informing rows throughout: they explain something and carry no removal method.
const std::string applicationGroup{UninstallGroup::application};
const std::string sharedGroup{UninstallGroup::shared};
const std::string systemGroup{UninstallGroup::system};

// Row ids for places are built from this key, so two paths with one location key count as one
// place.
std::string key(const fs::path& url) { return InstalledApplications::locationKey(url); }

// A piece of an application that is a link by nature: the link is what goes.
bool removesLinkItself(const ResidueFinding& finding) {
    // For any other kind the answer is no without a look at the disk, even if the entry happens to
    // be a link.
    if (finding.kind != ResidueKind::programLink && finding.kind != ResidueKind::serviceLink &&
        finding.kind != ResidueKind::userService) {
        return false;
    }
    // lstat describes the link itself; stat would follow it and could never report S_ISLNK. If the
    // call fails, for instance because the entry is gone, the finding is treated as an ordinary
    // place.
    struct stat facts {};
    return ::lstat(finding.url.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode);
}

// The set is kept narrow on purpose of quoting: a space, a quote, a dollar sign or a byte of a
// non-ASCII letter all fall outside it and cause the whole identifier to be quoted.
bool isShellSafe(char c) { return isAsciiAlphanumeric(c) || c == '.' || c == '-' || c == '_'; }

} // namespace

// The names keep their given order, so {"A", "B"} gives "A · B", and an empty list gives empty
// text. The separator depends on the text so far, not on the index, so nothing is put before the
// first name.
std::string UninstallerCleaner::nameList(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        if (!text.empty()) {
            text += " \u00B7 ";
        }
        text += name;
    }
    return text;
}

// Gives the command as text for a warning; it is not run here. The caller must keep out
// identifiers that begin with "-": that character passes isShellSafe, and quotes would not stop
// the command from reading it as an option.
std::string UninstallerCleaner::privacyResetCommand(const std::string& identifier) {
    std::string shown = identifier;
    if (!std::all_of(identifier.begin(), identifier.end(), isShellSafe)) {
        shown = "'";
        for (const char c : identifier) {
            // Inside single quotes a shell takes each character literally except the single quote.
            // That one closes the quoting, adds an escaped quote and opens it again, so a'b
            // becomes 'a'\''b'.
            shown += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        shown += "'";
    }
    return "tccutil reset All " + shown;
}

// Builds the rows of one application in a fixed order: bundle, residue with shared places, system
// traces, startup jobs and helpers, keychain, privacy permissions. One RowIDs is passed to each
// step, so all ids of the target are claimed from the same pool. The number in found is the base
// of the progress counts.
std::vector<CleanupItem> UninstallerCleaner::targetItems(const ApplicationBundle& application,
                                                         const InstalledApplications& among, std::size_t found,
                                                         LocationMeasurer& measurer, RowIDs& ids,
                                                         const ScanProgressHandler& progress) const {
    // Progress is optional: an empty handler is skipped, as calling it would throw.
    auto report = [&](const fs::path& subject, std::size_t count) {
        if (progress) {
            progress(ScanProgress{subject.string(), static_cast<std::int64_t>(count)});
        }
    };
    std::vector<CleanupItem> rows;
    report(application.url, found);

    bool bundleIsThere = false;
    // No row from the measurer is taken to mean that the bundle is gone. An informing row then
    // stands in for it, so a target opens with a bundle row either way, and the flag later picks
    // the wording of the privacy row.
    if (auto bundle = measurer.item(bundleLocation(application, ids))) {
        rows.push_back(std::move(*bundle));
        bundleIsThere = true;
    } else {
        rows.push_back(missingBundleItem(application, ids));
    }

    // The residue step appends to the list instead of returning its own, because its progress
    // counts include the rows already there.
    residueItems(residueInventory_.residue(application, among), application, found, measurer, ids, progress, rows);
    for (auto& row : systemItems(application, ids)) {
        rows.push_back(std::move(row));
    }
    for (auto& row : startupItems(application, ids)) {
        rows.push_back(std::move(row));
    }
    for (auto& row : keychainItems(application, ids)) {
        rows.push_back(std::move(row));
    }
    rows.push_back(privacyPermissionItem(application, bundleIsThere, ids));
    return rows;
}

// Appends the removable findings first and then the informing rows for places that stay. Only the
// findings pass through the measurer; the later rows are added without any size or existence test
// here.
void UninstallerCleaner::residueItems(const TargetResidue& residue, const ApplicationBundle& application,
                                      std::size_t found, LocationMeasurer& measurer, RowIDs& ids,
                                      const ScanProgressHandler& progress, std::vector<CleanupItem>& rows) const {
    // The residue is read-only, so a copy is sorted. Ordering by path text makes the order of rows
    // and of id claims independent of the order in which distinct paths were found.
    auto findings = residue.findings;
    std::stable_sort(findings.begin(), findings.end(),
                     [](const ResidueFinding& a, const ResidueFinding& b) { return a.url.string() < b.url.string(); });
    for (const auto& finding : findings) {
        if (progress) {
            progress(ScanProgress{finding.url.string(), static_cast<std::int64_t>(found + rows.size())});
        }
        if (auto item = measurer.item(residueLocation(finding, application, ids))) {
            rows.push_back(std::move(*item));
        }
    }

    // All paths claimed by others share one row, with the paths listed in its warning. No single
    // path can name that row, so its id comes from the bundle identifier or, without one, from the
    // application's name.
    if (!residue.claimedElsewhere.empty()) {
        const auto subject = application.bundleID.value_or(application.name);
        rows.push_back(InformingRow{ids.claim("uninstall.claimed.", subject), sharedGroup, L("uninstall.claimed.title"),
                                    L("uninstall.claimed.reason"),
                                    L("uninstall.claimed.warning", pathList(residue.claimedElsewhere))}
                           .item());
    }
    for (const auto& url : residue.gated) {
        rows.push_back(InformingRow{ids.claim("uninstall.gated.", key(url)), sharedGroup,
                                    L("cache.child.media.title", display(url)), L("cache.child.media.reason"),
                                    L("cache.child.media.warning")}
                           .item());
    }
    for (const auto& shared : residue.sharedIdentifiers) {
        rows.push_back(InformingRow{ids.claim("uninstall.shared-identifier.", key(shared.url)), sharedGroup,
                                    display(shared.url), L("uninstall.shared_identifier.reason"),
                                    L("uninstall.shared_identifier.warning", pathList(shared.otherApplications))}
                           .item());
    }
    for (const auto& shared : residue.sharedFolders) {
        rows.push_back(InformingRow{ids.claim("uninstall.shared.", key(shared.url)), sharedGroup, display(shared.url),
                                    L("uninstall.shared.reason"),
                                    L("uninstall.shared.warning", nameList(shared.otherEntries))}
                           .item());
    }
    // The id comes from the group and not from the folder. The wording depends on whether other
    // applications are known to use the group; only then are their names listed.
    for (const auto& use : residue.groupContainers) {
        rows.push_back(InformingRow{ids.claim("uninstall.group.", use.group), sharedGroup, display(use.url),
                                    L("uninstall.group_container.reason"),
                                    use.otherApplications.empty() ? L("uninstall.group_container.warning")
                                                                  : L("uninstall.group_container.warning.shared",
                                                                      nameList(use.otherApplications))}
                           .item());
    }
    for (const auto& url : residue.containers) {
        rows.push_back(InformingRow{ids.claim("uninstall.container.", key(url)), sharedGroup, display(url),
                                    L("uninstall.container.reason"), L("uninstall.container.warning")}
                           .item());
    }
}

// Describes the bundle for the measurer. It is the one place here that is removed by way of the
// Finder and that carries a precondition; residue has neither.
CleanupLocation UninstallerCleaner::bundleLocation(const ApplicationBundle& application, RowIDs& ids) const {
    CleanupLocation location;
    location.id = ids.claim("uninstall.bundle.", key(application.url));
    location.groupID = applicationGroup;
    location.title = L("uninstall.bundle.title", application.name);
    location.url = application.url;
    location.sizing = LocationSizing::measured();
    location.evidence = EvidenceLevel::certain;
    location.risk = RiskTier::on;
    location.method = RemovalMethod::finderTrash();
    location.reversibility = Reversibility::trash;
    location.warning = L("uninstall.bundle.warning") + " " + L("uninstall.bundle.warning.finder");
    // Fail-closed: an unreadable process table counts as something running.
    const bool nothingRuns = seams_.runningStatus(application.url).kind() == RunningStatus::Kind::notRunning;
    // The stored answer holds for the moment the row is built, and a program may start later. The
    // check beside it names the same path, so the question can be asked again.
    location.preconditions.push_back(Precondition{L("uninstall.bundle.precondition", application.name), nothingRuns,
                                                  PreconditionCheck::nothingRunningUnder(application.url)});
    // An absent bundle must not give an ordinary row, since targetItems then adds the row of
    // missingBundleItem.
    location.showsWhenMissing = false;
    return location;
}

// The id prefix differs from that of a bundle that is there, so the two states do not share an id.
// The warning has its own wording when no bundle identifier is known.
CleanupItem UninstallerCleaner::missingBundleItem(const ApplicationBundle& application, RowIDs& ids) const {
    return InformingRow{ids.claim("uninstall.bundle.gone.", key(application.url)), applicationGroup,
                        L("uninstall.bundle.gone.title", application.name), L("uninstall.bundle.gone.reason"),
                        application.bundleID ? L("uninstall.bundle.gone.warning")
                                             : L("uninstall.bundle.gone.warning.unknown")}
        .item();
}

// Turns a finding into a removable place. The kind of finding decides the warning and whether a
// link may go as itself; the kind of match decides the risk tier.
CleanupLocation UninstallerCleaner::residueLocation(const ResidueFinding& finding, const ApplicationBundle& application,
                                                    RowIDs& ids) const {
    CleanupLocation location;
    // Asked once and kept, so that the id and removesLinkItself below agree even if the entry
    // changes on disk in between.
    const bool isLink = removesLinkItself(finding);
    // A link is its own place: two links to one program are two rows.
    location.id = ids.claim("uninstall.residue.", isLink ? finding.url.lexically_normal().string() : key(finding.url));
    location.groupID = applicationGroup;
    location.title = display(finding.url);
    location.url = finding.url;
    location.sizing = LocationSizing::measured();
    location.evidence = finding.evidence();
    // The weaker the link to the application, the more careful the tier. An identifier or
    // partition match starts on, a match by product name starts off. A new kind of match needs a
    // case here, or the location keeps its default risk.
    switch (finding.match.kind) {
    case ResidueMatch::Kind::identifier:
    case ResidueMatch::Kind::partition:
        location.risk = RiskTier::on;
        break;
    case ResidueMatch::Kind::productInsideMakerFolder:
    case ResidueMatch::Kind::productName:
        location.risk = RiskTier::off;
        break;
    // A dot directory still gets a row with its size, but a locked one.
    case ResidueMatch::Kind::dotDirectory:
        location.risk = RiskTier::locked;
        break;
    }
    location.method = RemovalMethod::byPreference();
    location.reversibility = Reversibility::trash;
    location.warning = residueWarning(finding, application);
    location.removesLinkItself = isLink;
    location.showsWhenMissing = false;
    return location;
}

// Joins up to two sentences: what the entry is, then how it was matched. A cache matched by
// product name gets the cache text, a space and the name-only text with the application's name. An
// identifier match adds no second sentence.
std::string UninstallerCleaner::residueWarning(const ResidueFinding& finding, const ApplicationBundle& application) {
    std::string text;
    switch (finding.kind) {
    case ResidueKind::data:
        text = L("uninstall.residue.data");
        break;
    case ResidueKind::cache:
        text = L("uninstall.residue.cache");
        break;
    case ResidueKind::preferences:
        text = L("uninstall.residue.preferences");
        break;
    case ResidueKind::savedState:
        text = L("uninstall.residue.saved_state");
        break;
    case ResidueKind::menuEntry:
        text = L("uninstall.residue.menu_entry");
        break;
    case ResidueKind::autostartEntry:
        text = L("uninstall.residue.autostart_entry");
        break;
    case ResidueKind::icon:
        text = L("uninstall.residue.icon");
        break;
    case ResidueKind::programLink:
        text = L("uninstall.residue.program_link");
        break;
    case ResidueKind::userService:
        text = L("uninstall.residue.user_service");
        break;
    case ResidueKind::serviceLink:
        text = L("uninstall.residue.service_link");
        break;
    }
    switch (finding.match.kind) {
    case ResidueMatch::Kind::identifier:
        break;
    case ResidueMatch::Kind::partition:
        text += " " + L("uninstall.residue.match.partition", finding.match.inside);
        break;
    case ResidueMatch::Kind::productInsideMakerFolder:
        text += " " + L("uninstall.residue.match.maker_folder", finding.match.inside);
        break;
    // Both kinds rest on the name alone and share one wording, although residueLocation gives them
    // different tiers, off and locked.
    case ResidueMatch::Kind::productName:
    case ResidueMatch::Kind::dotDirectory:
        text += " " + L("uninstall.residue.match.name_only", application.name);
        break;
    }
    return text;
}

std::vector<CleanupItem> UninstallerCleaner::systemItems(const ApplicationBundle& application, RowIDs& ids) const {
    return traceRows(seams_.systemTraces, application, ids);
}

// Serves both the system traces and the startup jobs; only the reader differs. The rows keep the
// order in which the reader gives the traces.
std::vector<CleanupItem> UninstallerCleaner::traceRows(const UninstallerSeams::TraceReader& traces,
                                                       const ApplicationBundle& application, RowIDs& ids) const {
    std::vector<CleanupItem> rows;
    // A reader that is not set means that there are no rows of this sort, not an error.
    if (!traces) {
        return rows;
    }
    for (auto& trace : traces(application)) {
        // Title and warning arrive as finished text and are moved out of the trace, while the
        // reason is still a key and has to go through L().
        rows.push_back(InformingRow{ids.claim(trace.idPrefix, trace.subject), systemGroup, std::move(trace.title),
                                    L(trace.reasonKey), std::move(trace.warning)}
                           .item());
    }
    return rows;
}

// The job files come first and the privileged helpers after them, in one list.
std::vector<CleanupItem> UninstallerCleaner::startupItems(const ApplicationBundle& application, RowIDs& ids) const {
    auto rows = traceRows(seams_.startupJobTraces, application, ids);
    for (auto& row : privilegedHelpers(application, ids)) {
        rows.push_back(std::move(row));
    }
    return rows;
}

// Looks for helper tools by file name alone: the application decides through claims() whether a
// name is its own. The files are not opened, and the rows only inform.
std::vector<CleanupItem> UninstallerCleaner::privilegedHelpers(const ApplicationBundle& application,
                                                               RowIDs& ids) const {
    // An empty path switches the search off before any listing is tried.
    if (seams_.privilegedHelperFolder.empty()) {
        return {};
    }
    auto listing = FolderListing::of(seams_.privilegedHelperFolder, false);
    // A folder that cannot be listed counts as having no helpers, so the rest of the target's rows
    // are still built.
    if (!listing.succeeded()) {
        return {};
    }
    std::vector<fs::path> tools;
    for (const auto& entry : listing.entries) {
        if (application.claims(entry.filename().string())) {
            tools.push_back(entry);
        }
    }
    // The tools lie in one folder, so the file name is enough to give an order that does not
    // depend on the listing.
    std::stable_sort(tools.begin(), tools.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    std::vector<CleanupItem> rows;
    for (const auto& tool : tools) {
        rows.push_back(InformingRow{ids.claim("uninstall.helper.", key(tool)), systemGroup, display(tool),
                                    L("uninstall.helper.reason"), L("uninstall.helper.warning")}
                           .item());
    }
    return rows;
}

// Gives at most one row however many entries there are, with their subjects joined in the warning.
// Without entries there is no row at all.
std::vector<CleanupItem> UninstallerCleaner::keychainItems(const ApplicationBundle& application, RowIDs& ids) const {
    const auto entries = keychain_.entries(application);
    if (entries.empty()) {
        return {};
    }
    std::vector<std::string> subjects;
    for (const auto& entry : entries) {
        subjects.push_back(entry.subject());
    }
    const auto subject = application.bundleID.value_or(application.name);
    return {InformingRow{ids.claim("uninstall.keychain.", subject), systemGroup, L("uninstall.keychain.title"),
                         L("uninstall.keychain.reason"), L("uninstall.keychain.warning", nameList(subjects))}
                .item()};
}

// Gives exactly one row in each case, with one of three wordings: bundle gone, reset command, or
// no usable identifier. Each has its own id prefix.
CleanupItem UninstallerCleaner::privacyPermissionItem(const ApplicationBundle& application, bool bundleIsThere,
                                                      RowIDs& ids) const {
    // Tested before the identifier, so a bundle that is gone gets no command even when its
    // identifier is known.
    if (!bundleIsThere) {
        return InformingRow{ids.claim("uninstall.tcc.gone.", application.name), systemGroup, L("uninstall.tcc.title"),
                            L("uninstall.tcc.reason.gone"), L("uninstall.tcc.warning.gone")}
            .item();
    }
    // An identifier that begins with "-" would read as an option of the
    // command: it gets the wording without a command.
    if (application.bundleID && !application.bundleID->starts_with("-")) {
        return InformingRow{ids.claim("uninstall.tcc.", *application.bundleID), systemGroup, L("uninstall.tcc.title"),
                            L("uninstall.tcc.reason"),
                            L("uninstall.tcc.warning", privacyResetCommand(*application.bundleID))}
            .item();
    }
    // Reached when the identifier is absent or begins with "-". The id therefore comes from the
    // application's name.
    return InformingRow{ids.claim("uninstall.tcc.unknown.", application.name), systemGroup, L("uninstall.tcc.title"),
                        L("uninstall.tcc.reason"), L("uninstall.tcc.warning.no_identifier")}
        .item();
}

} // namespace duruzivoza
