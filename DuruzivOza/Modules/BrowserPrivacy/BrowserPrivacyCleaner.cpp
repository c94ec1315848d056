#include "Modules/BrowserPrivacy/BrowserPrivacyCleaner.h"

#include "Model/CleanupGroups.h"
#include "Model/InformingRow.h"
#include "Modules/BrowserPrivacy/BrowserDataCounter.h"
#include "Modules/BrowserPrivacy/BrowserGroup.h"
#include "Support/DirectoryReadability.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <algorithm>
#include <system_error>

namespace duruzivoza {
namespace fs = std::filesystem;
namespace {

bool profilePartExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

std::string groupTitle(const BrowserDescriptor& browser) { return CleanupGroups::title(browser.groupID); }

std::string joinedNames(const std::vector<BrowserProfile>& profiles) {
    std::string joined;
    for (const auto& profile : profiles) {
        if (!joined.empty()) {
            joined += " \u00B7 ";
        }
        joined += profile.name;
    }
    return joined;
}

} // namespace

struct BrowserPrivacyCleaner::ScanState {
    ScanState(const fs::path& home, std::stop_token stop, LocationMeasurer::VolumeLookup volumeOf)
        : measurer(home, stop, std::move(volumeOf)), counter(stop) {}

    LocationMeasurer measurer;
    BrowserDataCounter counter;
    UniqueRowIDs ids;
    std::vector<CleanupItem> items;
    std::vector<UnreadablePath> denied;
    const ScanProgressHandler* progress = nullptr;
};

BrowserPrivacyCleaner::BrowserPrivacyCleaner(fs::path home, std::optional<std::vector<fs::path>> applicationDirectories,
                                             Readers readers)
    : catalogue_(std::move(home), std::move(applicationDirectories), std::move(readers.linuxFolders),
                 std::move(readers.otherBrowsers)),
      isRunning_(std::move(readers.isRunning)), denial_(std::move(readers.denial)),
      webKitCookies_(std::move(readers.webKitCookies)), volumeOf_(std::move(readers.volumeOf)),
      programFolders_(readers.programFolders ? std::move(*readers.programFolders)
                                             : ProgramFolders(ProgramFolders::byDefault(catalogue_.home()))) {
    if (!isRunning_) {
        isRunning_ = [](const std::string&) { return RunningStatus::unknown(); };
    }
    if (!denial_) {
        denial_ = [](const fs::path& path) { return DirectoryReadability::denialCode(path); };
    }
}

BrowserPrivacyCleaner::BrowserPrivacyCleaner(fs::path home, std::optional<std::vector<fs::path>> applicationDirectories)
    : BrowserPrivacyCleaner(std::move(home), std::move(applicationDirectories), Readers{}) {}

std::string BrowserPrivacyCleaner::title() const { return L("browser.module.title"); }

std::vector<std::string> BrowserPrivacyCleaner::plannedGroupIDs() const {
    std::vector<std::string> groups;
    for (const auto& browser : catalogue_.present()) {
        if (std::find(groups.begin(), groups.end(), browser.descriptor.groupID) == groups.end()) {
            groups.push_back(browser.descriptor.groupID);
        }
    }
    return groups;
}

Availability BrowserPrivacyCleaner::probe(std::stop_token) const { return Availability::available(); }

ScanResult BrowserPrivacyCleaner::scan(std::stop_token stopToken, const ScanProgressHandler& progress) const {
    ScanState state(catalogue_.home(), stopToken, volumeOf_);
    state.progress = &progress;
    for (const auto& browser : catalogue_.present()) {
        if (stopToken.stop_requested()) {
            break;
        }
        progress(
            ScanProgress{browser.descriptor.supportDirectory.string(), static_cast<std::int64_t>(state.items.size())});
        rows(browser, state);
    }
    auto items = state.measurer.correctingSharedBytes(state.items);
    const std::string notes = BrowserGroup::notes;
    for (auto note : {state.measurer.externalLinkNote("browser.note.external-links", notes),
                      state.measurer.sharedCloneNote("browser.note.shared-clones", notes),
                      state.measurer.sharedBetweenRowsNote("browser.note.shared-rows", notes)}) {
        if (note) {
            items.push_back(std::move(*note));
        }
    }
    items.push_back(InformingRow{"browser.note.other-applications", notes, L("browser.note.other_apps.title"),
                                 L("browser.note.other_apps.reason"), L("browser.note.other_apps.warning")}
                        .item());

    auto unreadable = state.denied;
    const auto& measured = state.measurer.unreadablePaths();
    unreadable.insert(unreadable.end(), measured.begin(), measured.end());
    return ScanResult(std::move(items), std::move(unreadable),
                      state.measurer.unreadableFileCount() + static_cast<std::int64_t>(state.denied.size()), {}, {});
}

std::optional<std::pair<fs::path, std::int32_t>>
BrowserPrivacyCleaner::deniedRoot(const BrowserDescriptor& browser) const {
    auto roots = browser.dataDirectories();
    if (browser.containerDirectory) {
        roots.push_back(*browser.containerDirectory);
    }
    for (const auto& root : roots) {
        if (!profilePartExists(root)) {
            continue;
        }
        if (auto code = denial_(root)) {
            return std::make_pair(root, *code);
        }
    }
    return std::nullopt;
}

CleanupItem BrowserPrivacyCleaner::explanatoryRow(const InstalledBrowser& browser, ScanState& state, const char* suffix,
                                                  std::string title, std::string warning, std::string reason) const {
    return InformingRow{state.ids.claim("browser." + browser.descriptor.id + suffix,
                                        PathIdentity::canonical(browser.descriptor.supportDirectory)),
                        browser.descriptor.groupID, std::move(title), std::move(reason), std::move(warning)}
        .item();
}

void BrowserPrivacyCleaner::rows(const InstalledBrowser& browser, ScanState& state) const {
    const auto& descriptor = browser.descriptor;
    const std::string group = groupTitle(descriptor);

    if (auto denied = deniedRoot(descriptor)) {
        state.denied.push_back({denied->first, std::nullopt, denied->second});
        state.items.push_back(explanatoryRow(browser, state, ".permission", L("browser.permission.title", group),
                                             L("browser.permission.warning"), L("browser.permission.reason")));
        return;
    }

    // Every edition shares the data: each one must be closed. Only a process
    // really found makes the browser running; an unreadable table leaves the
    // condition unmet without claiming so.
    std::vector<Precondition> preconditions;
    bool running = false;
    for (const auto& application : browser.applicationURLs) {
        const auto status = isRunning_(application.string());
        running = running || status.kind() == RunningStatus::Kind::running;
        preconditions.push_back({L("browser.precondition.closed", group),
                                 status.kind() == RunningStatus::Kind::notRunning,
                                 PreconditionCheck::applicationNotRunning(application.string())});
    }
    if (browser.runningUndeterminable) {
        preconditions.push_back(
            {L("browser.precondition.closed", group), false, PreconditionCheck::statedAtScanTime()});
    }
    if (running) {
        state.items.push_back(explanatoryRow(browser, state, ".running", L("browser.running.title", group),
                                             L("browser.running.warning", group), L("browser.running.reason")));
    }
    if (!browser.isInstalled()) {
        state.items.push_back(explanatoryRow(browser, state, ".uninstalled", L("browser.uninstalled.title", group),
                                             L("browser.uninstalled.warning"), L("browser.uninstalled.reason")));
    }

    const BrowserLayout layout{descriptor, inventory_.profiles(descriptor)};
    std::size_t dataRows = 0;
    std::size_t browserRows = 0;
    for (auto kind : BrowserDataKinds::allCases()) {
        std::vector<fs::path> existing;
        for (auto& candidate : layout.candidates(kind)) {
            if (profilePartExists(candidate) && !programFolders_.touches(candidate)) {
                existing.push_back(std::move(candidate));
            }
        }
        if (existing.empty()) {
            continue;
        }
        (*state.progress)(ScanProgress{existing.front().string(), static_cast<std::int64_t>(browserRows)});
        CleanupLocation location;
        location.id = state.ids.claim("browser." + descriptor.id + "." + std::string(BrowserDataKinds::rawValue(kind)),
                                      PathIdentity::canonical(existing.front()));
        location.groupID = descriptor.groupID;
        location.title = title(kind, layout, state.counter);
        location.url = existing.front();
        location.sizing = LocationSizing::measured();
        location.evidence = EvidenceLevel::certain;
        location.risk = BrowserDataKinds::risk(kind, descriptor.engine);
        location.method = RemovalMethod::byPreference();
        location.reversibility = Reversibility::trash;
        location.warning = BrowserDataKinds::warning(kind, descriptor.engine);
        location.preconditions = preconditions;
        location.removalPaths = std::move(existing);
        location.showsWhenMissing = false;
        if (auto item = state.measurer.item(location)) {
            state.items.push_back(std::move(*item));
            ++dataRows;
            ++browserRows;
        }
    }
    if (descriptor.engine == BrowserEngine::webKit) {
        state.items.push_back(explanatoryRow(browser, state, ".passwords-elsewhere", L("browser.kind.passwords.title"),
                                             L("browser.warning.passwords.keychain"), L("browser.reason.elsewhere")));
    }
    if (layout.profiles.size() >= 2) {
        state.items.push_back(explanatoryRow(
            browser, state, ".profiles", L("browser.count.profiles", static_cast<std::int64_t>(layout.profiles.size())),
            L("browser.profiles.warning", joinedNames(layout.profiles)), L("browser.profiles.reason")));
    }
    if (dataRows == 0) {
        state.items.push_back(explanatoryRow(browser, state, ".empty", L("browser.empty.title", group),
                                             L("browser.empty.warning"), L("browser.empty.reason")));
    }
}

std::string BrowserPrivacyCleaner::title(BrowserDataKind kind, const BrowserLayout& layout,
                                         const BrowserDataCounter& counter) const {
    if (kind == BrowserDataKind::cookies || kind == BrowserDataKind::passwords) {
        if (auto counted = count(kind, layout, counter)) {
            const char* countKey =
                kind == BrowserDataKind::cookies ? "browser.count.cookies" : "browser.count.passwords";
            return L("browser.title.with_count", BrowserDataKinds::title(kind), L(countKey, *counted));
        }
    }
    return BrowserDataKinds::title(kind);
}

std::optional<std::int64_t> BrowserPrivacyCleaner::count(BrowserDataKind kind, const BrowserLayout& layout,
                                                         const BrowserDataCounter& counter) const {
    if (layout.browser.engine == BrowserEngine::webKit) {
        if (kind != BrowserDataKind::cookies || !layout.browser.containerDirectory || !webKitCookies_) {
            return std::nullopt;
        }
        return webKitCookies_(*layout.browser.containerDirectory / "Cookies/Cookies.binarycookies");
    }
    const auto stores = layout.countable(kind);
    if (stores.empty()) {
        return std::nullopt;
    }
    std::int64_t total = 0;
    for (const auto& store : stores) {
        if (!profilePartExists(store.url)) {
            continue;
        }
        auto rows = counter.rowCount(store.table, store.url);
        if (!rows) {
            return std::nullopt;
        }
        total += *rows;
    }
    return total;
}

} // namespace duruzivoza
