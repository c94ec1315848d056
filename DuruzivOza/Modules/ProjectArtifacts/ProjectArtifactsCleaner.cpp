#include "Modules/ProjectArtifacts/ProjectArtifactsCleaner.h"

#include "Measurement/LocationMeasurer.h"
#include "Measurement/ProtectedFolders.h"
#include "Model/InformingRow.h"
#include "Model/ModuleIdentity.h"
#include "Modules/ProjectArtifacts/ProjectFinder.h"
#include "Modules/ProjectArtifacts/ProjectGroup.h"
#include "Support/ByteCountText.h"
#include "Support/DurationText.h"
#include "Support/HomeRelativePath.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"

#include <algorithm>

namespace duruzivoza {
namespace fs = std::filesystem;
namespace {

double secondsSinceEpoch(ProjectArtifactsCleaner::Date date) {
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

// A note row: explains, offers nothing.
CleanupItem note(std::string_view id, std::string title, std::string warning) {
    auto reason = title;
    return InformingRow{std::string(id), std::string(ProjectGroup::notes), std::move(title), std::move(reason),
                        std::move(warning)}
        .item();
}

} // namespace

ProjectArtifactsCleaner::ProjectArtifactsCleaner(fs::path homeDirectory, bool scansPersonalFolders, Clock now,
                                                 LocationMeasurer::VolumeLookup volumeOf,
                                                 std::optional<ProgramFolders> programFolders)
    : home_(std::move(homeDirectory)), scansPersonalFolders_(scansPersonalFolders),
      now_(now ? std::move(now) : [] { return std::chrono::system_clock::now(); }), volumeOf_(std::move(volumeOf)),
      programFolders_(programFolders ? std::move(*programFolders) : ProgramFolders(ProgramFolders::byDefault(home_))) {}

std::string ProjectArtifactsCleaner::id() const { return std::string(ModuleIdentities::projectArtifacts.id); }

std::string ProjectArtifactsCleaner::title() const { return L(ModuleIdentities::projectArtifacts.titleKey); }

ResourceDimension ProjectArtifactsCleaner::dimension() const { return ModuleIdentities::projectArtifacts.dimension; }

std::vector<std::string> ProjectArtifactsCleaner::plannedGroupIDs() const {
    return duruzivoza::plannedGroupIDs(ModuleIdentities::projectArtifacts);
}

Availability ProjectArtifactsCleaner::probe(std::stop_token) const { return Availability::available(); }

ScanResult ProjectArtifactsCleaner::scan(std::stop_token stopToken, const ScanProgressHandler& progress) const {
    auto personal = ProtectedFolders::folders(home_);
    std::vector<fs::path> roots{home_};
    std::vector<fs::path> excluded{home_ / "Library", home_ / ".Trash"};
    auto& personalTarget = scansPersonalFolders_ ? roots : excluded;
    personalTarget.insert(personalTarget.end(), personal.begin(), personal.end());

    const Date threshold = now_() - std::chrono::seconds(static_cast<std::int64_t>(settledFor));
    auto found = ProjectFinder(roots, excluded).projects(stopToken);
    // A project keeps only its artifact folders outside the program's own
    // folders; one left with none is not the user's project to clean.
    for (auto& project : found) {
        std::erase_if(project.artifacts, [&](const fs::path& artifact) { return programFolders_.touches(artifact); });
    }
    std::erase_if(found, [](const FoundProject& project) { return project.artifacts.empty(); });
    std::vector<const FoundProject*> idle;
    for (const auto& project : found) {
        if (project.lastActivity < threshold) {
            idle.push_back(&project);
        }
    }
    const std::size_t activeCount = found.size() - idle.size();

    LocationMeasurer measurer(home_, stopToken, volumeOf_);
    std::vector<CleanupItem> rows;
    for (const auto* project : idle) {
        if (progress) {
            progress(ScanProgress{project->url.string(), static_cast<std::int64_t>(rows.size())});
        }
        if (auto item = measurer.item(location(*project))) {
            rows.push_back(std::move(*item));
        }
    }
    rows = measurer.correctingSharedBytes(rows);
    std::stable_sort(rows.begin(), rows.end(), [](const CleanupItem& left, const CleanupItem& right) {
        return left.reclaimableBytes.value_or(0) > right.reclaimableBytes.value_or(0);
    });

    std::vector<CleanupItem> items;
    if (rows.size() > maximumRows) {
        std::vector<CleanupItem> leftOut(std::make_move_iterator(rows.begin() + maximumRows),
                                         std::make_move_iterator(rows.end()));
        rows.erase(rows.begin() + maximumRows, rows.end());
        items = std::move(rows);
        items.push_back(remainderNote(leftOut));
    } else {
        items = std::move(rows);
    }
    if (activeCount > 0) {
        items.push_back(activeNote(activeCount));
    }
    if (!scansPersonalFolders_) {
        items.push_back(personalFoldersNote());
    }
    if (auto links = measurer.externalLinkNote("project.note.external-links", std::string(ProjectGroup::notes))) {
        items.push_back(std::move(*links));
    }
    return ScanResult(std::move(items), measurer.unreadablePaths(), measurer.unreadableFileCount(), {}, {});
}

CleanupLocation ProjectArtifactsCleaner::location(const FoundProject& project) const {
    std::string names;
    for (const auto& artifact : project.artifacts) {
        if (!names.empty()) {
            names += ", ";
        }
        names += artifact.filename().string();
    }
    const double age = secondsSinceEpoch(now_()) - secondsSinceEpoch(project.lastActivity);

    CleanupLocation location;
    location.id = "project." + PathIdentity::slug(PathIdentity::canonical(project.url));
    location.groupID = std::string(ProjectGroup::stale);
    location.title = HomeRelativePath::display(project.url, home_);
    location.url = project.url;
    location.sizing = LocationSizing::measured();
    location.evidence = EvidenceLevel::strong;
    location.risk = RiskTier::off;
    location.method = RemovalMethod::byPreference();
    location.reversibility = Reversibility::trash;
    location.warning = L("project.warning", names, DurationText::days(age));
    location.preconditions.push_back(
        Precondition{L("project.precondition.activity"), true,
                     PreconditionCheck::activityNotAfter(project.url, project.workActivity)});
    location.removalPaths = project.artifacts;
    location.showsWhenMissing = false;
    return location;
}

CleanupItem ProjectArtifactsCleaner::remainderNote(const std::vector<CleanupItem>& leftOut) const {
    std::int64_t bytes = 0;
    for (const auto& row : leftOut) {
        if (row.reclaimableBytes && *row.reclaimableBytes > 0) {
            bytes = *row.reclaimableBytes > INT64_MAX - bytes ? INT64_MAX : bytes + *row.reclaimableBytes;
        }
    }
    return note("project.note.remainder", L("project.remainder.title", static_cast<std::int64_t>(leftOut.size())),
                L("project.remainder.warning", ByteCountText::file(bytes), static_cast<std::int64_t>(maximumRows)));
}

CleanupItem ProjectArtifactsCleaner::activeNote(std::size_t count) {
    return note("project.note.active", L("project.active.title", static_cast<std::int64_t>(count)),
                L("project.active.warning", DurationText::days(settledFor)));
}

CleanupItem ProjectArtifactsCleaner::personalFoldersNote() {
    return note("project.note.personal", L("project.personal.title"), L("project.personal.warning"));
}

} // namespace duruzivoza
