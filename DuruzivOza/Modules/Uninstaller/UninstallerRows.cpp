#include "Modules/Uninstaller/UninstallerRows.h"

#include "Model/InformingRow.h"
#include "Modules/Uninstaller/InstalledApplications.h"
#include "Support/HomeRelativePath.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"
#include "Support/UniqueRowIDs.h"

#include <sys/stat.h>

#include <algorithm>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

const std::string applicationGroup{UninstallGroup::application};
const std::string sharedGroup{UninstallGroup::shared};

std::string key(const fs::path& url) { return InstalledApplications::locationKey(url); }

// A piece of an application that is a link by nature: the link is what goes.
bool removesLinkItself(const ResidueFinding& finding) {
    if (finding.kind != ResidueKind::programLink && finding.kind != ResidueKind::serviceLink &&
        finding.kind != ResidueKind::userService) {
        return false;
    }
    struct stat facts {};
    return ::lstat(finding.url.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode);
}

} // namespace

std::string UninstallerRows::IDs::claim(const std::string& prefix, const std::string& key) {
    const auto id = prefix + PathIdentity::slug(key);
    const auto [place, inserted] = placeOfID_.emplace(id, key);
    if (inserted || place->second == key) {
        return id;
    }
    return id + UniqueRowIDs::suffix(key);
}

std::string UninstallerRows::display(const fs::path& url) const { return HomeRelativePath::display(url, home_); }

std::string UninstallerRows::pathList(const std::vector<fs::path>& urls) const {
    std::string text;
    for (const auto& url : urls) {
        if (!text.empty()) {
            text += " \u00B7 ";
        }
        text += display(url);
    }
    return text;
}

std::string UninstallerRows::nameList(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        if (!text.empty()) {
            text += " \u00B7 ";
        }
        text += name;
    }
    return text;
}

void UninstallerRows::residueItems(const TargetResidue& residue, const ApplicationBundle& application,
                                   std::size_t found, LocationMeasurer& measurer, IDs& ids,
                                   const ScanProgressHandler& progress, std::vector<CleanupItem>& rows) const {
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

CleanupLocation UninstallerRows::bundleLocation(const ApplicationBundle& application, const RunningStatus& running,
                                                IDs& ids) const {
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
    const bool nothingRuns = running.kind() == RunningStatus::Kind::notRunning;
    location.preconditions.push_back(Precondition{L("uninstall.bundle.precondition", application.name), nothingRuns,
                                                  PreconditionCheck::nothingRunningUnder(application.url)});
    location.showsWhenMissing = false;
    return location;
}

CleanupItem UninstallerRows::missingBundleItem(const ApplicationBundle& application, IDs& ids) const {
    return InformingRow{ids.claim("uninstall.bundle.gone.", key(application.url)), applicationGroup,
                        L("uninstall.bundle.gone.title", application.name), L("uninstall.bundle.gone.reason"),
                        application.bundleID ? L("uninstall.bundle.gone.warning")
                                             : L("uninstall.bundle.gone.warning.unknown")}
        .item();
}

CleanupLocation UninstallerRows::residueLocation(const ResidueFinding& finding, const ApplicationBundle& application,
                                                 IDs& ids) const {
    CleanupLocation location;
    const bool isLink = removesLinkItself(finding);
    // A link is its own place: two links to one program are two rows.
    location.id = ids.claim("uninstall.residue.", isLink ? finding.url.lexically_normal().string() : key(finding.url));
    location.groupID = applicationGroup;
    location.title = display(finding.url);
    location.url = finding.url;
    location.sizing = LocationSizing::measured();
    location.evidence = finding.evidence();
    switch (finding.match.kind) {
    case ResidueMatch::Kind::identifier:
    case ResidueMatch::Kind::partition:
        location.risk = RiskTier::on;
        break;
    case ResidueMatch::Kind::productInsideMakerFolder:
    case ResidueMatch::Kind::productName:
        location.risk = RiskTier::off;
        break;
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

std::string UninstallerRows::residueWarning(const ResidueFinding& finding, const ApplicationBundle& application) {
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
    case ResidueMatch::Kind::productName:
    case ResidueMatch::Kind::dotDirectory:
        text += " " + L("uninstall.residue.match.name_only", application.name);
        break;
    }
    return text;
}

} // namespace duruzivoza
