#include "Modules/DiskMap/DiskMapCleaner.h"

#include "Model/InformingRow.h"
#include "Support/ByteCountText.h"
#include "Support/DirectoryReadability.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"
#include "Support/UniqueRowIDs.h"

#include <algorithm>

namespace duruzivoza {

DiskMapCleaner::DiskMapCleaner(std::filesystem::path homeDirectory, bool entersProtectedFolders,
                               std::shared_ptr<DiskMapSurvey> survey, std::vector<DiskMapRoot> roots, VolumeOf volumeOf,
                               Opener opener)
    : home_(std::move(homeDirectory)), entersProtectedFolders_(entersProtectedFolders),
      survey_(survey ? std::move(survey) : DiskMapSurvey::shared()), roots_(std::move(roots)),
      opener_(opener ? std::move(opener) : Opener(&DirectoryReadability::denialCode)), volumeOf_(std::move(volumeOf)) {}

std::string DiskMapCleaner::title() const { return L("map.module.title"); }

Availability DiskMapCleaner::probe(std::stop_token) const { return Availability::available(); }

std::pair<CleanupItem, std::optional<std::int32_t>> DiskMapCleaner::row(const DiskMapRoot& root) const {
    auto item = InformingRow{.id = "map.root." + PathIdentity::slug(root.id()),
                             .groupID = rootsGroupID,
                             .reason = L("map.root.reason")}
                    .item();
    item.path = root.url;
    item.volumeURL = volumeOf_(root.url);

    if (root.isGated(home_) && !entersProtectedFolders_) {
        item.title = L("map.root.title.unmapped", root.name);
        item.warning = L("map.root.gated.warning");
        return {item, std::nullopt};
    }
    if (auto denial = opener_(root.url)) {
        item.title = L("map.root.title.unmapped", root.name);
        item.warning = L("map.root.denied.warning");
        return {item, denial};
    }
    auto tree = survey_->map(root.url);
    if (!tree) {
        item.title = L("map.root.title.unmapped", root.name);
        return {item, std::nullopt};
    }
    auto size = ByteCountText::file(tree->allocatedBytes());
    item.title = L(tree->isComplete ? "map.root.title.mapped" : "map.root.title.partial", root.name, size);
    if (tree->unreadableCount >= 1) {
        item.warning = L("ui.unreadable_roots", tree->unreadableCount);
    }
    item.isPartialMeasurement = !tree->isComplete || tree->unreadableCount >= 1;
    return {item, std::nullopt};
}

ScanResult DiskMapCleaner::scan(std::stop_token, const ScanProgressHandler& progress) const {
    ScanResult result;
    // Two places whose keys slug alike ("a b", "a-b") still get distinct ids.
    UniqueRowIDs ids;
    std::vector<const DiskMapRoot*> opened;
    for (const auto& root : roots_) {
        if (progress) {
            progress(ScanProgress{root.url.string(), static_cast<std::int64_t>(result.items.size())});
        }
        auto [item, denial] = row(root);
        item.id = ids.claim(item.id, root.id());
        result.items.push_back(std::move(item));
        if (denial) {
            result.unreadablePaths.push_back(UnreadablePath{root.url, std::nullopt, denial});
        } else if (!(root.isGated(home_) && !entersProtectedFolders_)) {
            opened.push_back(&root);
        }
    }
    result.unreadableFileCount = static_cast<std::int64_t>(result.unreadablePaths.size());
    // What the map of a root could not read inside it (a folder closed to
    // this user in an allowed personal folder, say) is the scan's too: the
    // Access page lists it with its reason, as the map's footer names it.
    for (const auto* opening : opened) {
        const auto& root = *opening;
        const auto tree = survey_->map(root.url);
        if (!tree) {
            continue;
        }
        std::int64_t listed = 0;
        for (const auto& omission : tree->omissions) {
            if (omission.reason.reasonCase != DiskMapOmission::Reason::Case::denied || omission.url == root.url) {
                continue;
            }
            result.unreadablePaths.push_back(UnreadablePath{omission.url, root.url, omission.reason.errnoValue});
            ++listed;
        }
        result.unreadableFileCount += std::max(listed, tree->unreadableCount);
    }
    return result;
}

} // namespace duruzivoza
