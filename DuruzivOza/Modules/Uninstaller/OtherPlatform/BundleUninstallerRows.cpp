// The rows of one bundle target: the bundle, its residue, the places it
// shares, its system traces, keychain items and privacy permissions.

#include "Model/InformingRow.h"
#include "Modules/Uninstaller/OtherPlatform/BundleUninstallerCleaner.h"
#include "Services/AITools/FolderListing.h"
#include "Support/AsciiText.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <algorithm>

namespace duruzivoza {

namespace fs = std::filesystem;

namespace {

const std::string applicationGroup{UninstallGroup::application};
const std::string sharedGroup{UninstallGroup::shared};
const std::string systemGroup{UninstallGroup::system};

std::string key(const fs::path& url) { return InstalledApplications::locationKey(url); }

bool isShellSafe(char c) { return isAsciiAlphanumeric(c) || c == '.' || c == '-' || c == '_'; }

} // namespace

std::string BundleUninstallerCleaner::privacyResetCommand(const std::string& identifier) {
    std::string shown = identifier;
    if (!std::all_of(identifier.begin(), identifier.end(), isShellSafe)) {
        shown = "'";
        for (const char c : identifier) {
            shown += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        shown += "'";
    }
    return "tccutil reset All " + shown;
}

std::vector<CleanupItem> BundleUninstallerCleaner::targetItems(const ApplicationBundle& application,
                                                               const InstalledApplications& among, std::size_t found,
                                                               LocationMeasurer& measurer, RowIDs& ids,
                                                               const ScanProgressHandler& progress) const {
    auto report = [&](const fs::path& subject, std::size_t count) {
        if (progress) {
            progress(ScanProgress{subject.string(), static_cast<std::int64_t>(count)});
        }
    };
    std::vector<CleanupItem> rows;
    report(application.url, found);

    bool bundleIsThere = false;
    if (auto bundle = measurer.item(rows_.bundleLocation(application, seams_.runningStatus(application.url), ids))) {
        rows.push_back(std::move(*bundle));
        bundleIsThere = true;
    } else {
        rows.push_back(rows_.missingBundleItem(application, ids));
    }

    rows_.residueItems(residueInventory_.residue(application, among), application, found, measurer, ids, progress,
                       rows);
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

std::vector<CleanupItem> BundleUninstallerCleaner::systemItems(const ApplicationBundle& application,
                                                               RowIDs& ids) const {
    return traceRows(seams_.systemTraces, application, ids);
}

std::vector<CleanupItem> BundleUninstallerCleaner::traceRows(const Seams::TraceReader& traces,
                                                             const ApplicationBundle& application, RowIDs& ids) const {
    std::vector<CleanupItem> rows;
    if (!traces) {
        return rows;
    }
    for (auto& trace : traces(application)) {
        rows.push_back(InformingRow{ids.claim(trace.idPrefix, trace.subject), systemGroup, std::move(trace.title),
                                    L(trace.reasonKey), std::move(trace.warning)}
                           .item());
    }
    return rows;
}

std::vector<CleanupItem> BundleUninstallerCleaner::startupItems(const ApplicationBundle& application,
                                                                RowIDs& ids) const {
    auto rows = traceRows(seams_.startupJobTraces, application, ids);
    for (auto& row : privilegedHelpers(application, ids)) {
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<CleanupItem> BundleUninstallerCleaner::privilegedHelpers(const ApplicationBundle& application,
                                                                     RowIDs& ids) const {
    if (seams_.privilegedHelperFolder.empty()) {
        return {};
    }
    auto listing = FolderListing::of(seams_.privilegedHelperFolder, false);
    if (!listing.succeeded()) {
        return {};
    }
    std::vector<fs::path> tools;
    for (const auto& entry : listing.entries) {
        if (application.claims(entry.filename().string())) {
            tools.push_back(entry);
        }
    }
    std::stable_sort(tools.begin(), tools.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    std::vector<CleanupItem> rows;
    for (const auto& tool : tools) {
        rows.push_back(InformingRow{ids.claim("uninstall.helper.", key(tool)), systemGroup, rows_.display(tool),
                                    L("uninstall.helper.reason"), L("uninstall.helper.warning")}
                           .item());
    }
    return rows;
}

std::vector<CleanupItem> BundleUninstallerCleaner::keychainItems(const ApplicationBundle& application,
                                                                 RowIDs& ids) const {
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
                         L("uninstall.keychain.reason"),
                         L("uninstall.keychain.warning", UninstallerRows::nameList(subjects))}
                .item()};
}

CleanupItem BundleUninstallerCleaner::privacyPermissionItem(const ApplicationBundle& application, bool bundleIsThere,
                                                            RowIDs& ids) const {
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
    return InformingRow{ids.claim("uninstall.tcc.unknown.", application.name), systemGroup, L("uninstall.tcc.title"),
                        L("uninstall.tcc.reason"), L("uninstall.tcc.warning.no_identifier")}
        .item();
}

} // namespace duruzivoza
