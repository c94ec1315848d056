#include "Modules/Docker/DockerCatalogue.h"

#include "Model/InformingRow.h"
#include "Modules/Docker/DockerGroup.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"

namespace duruzivoza {
namespace {

// What every row of the catalogue shares.
CleanupLocation fixedRow(std::string id, std::string_view group, std::string title, std::string reason) {
    auto location = InformingRow{std::move(id), std::string(group), std::move(title), std::move(reason)}.location();
    location.showsWhenMissing = true;
    return location;
}

} // namespace

CleanupLocation DockerCatalogue::diskImageLocation(const DockerDiskImage& image) {
    auto location = fixedRow("docker.disk-image", DockerGroup::diskImage, L("docker.disk_image.title"),
                             L("docker.disk_image.reason"));
    location.url = image.url;
    location.sizing = LocationSizing::reported(image.logicalBytes, std::nullopt);
    location.warning = L("docker.disk_image.warning", ByteCountText::file(image.logicalBytes),
                         ByteCountText::file(image.allocatedBytes));
    return location;
}

CleanupLocation DockerCatalogue::diskImageLocation(const DockerDiskImageError& error) {
    auto location = fixedRow("docker.disk-image", DockerGroup::diskImage, L("docker.disk_image.unmeasured.title"),
                             L("docker.disk_image.reason"));
    location.warning = error.kind() == DockerDiskImageError::Kind::unreadable ? L("docker.disk_image.denied.warning")
                                                                              : L("docker.disk_image.missing.warning");
    return location;
}

CleanupLocation DockerCatalogue::diskImageLocation(const DockerDiskImageMeasurement& measurement) {
    return std::visit([](const auto& value) { return diskImageLocation(value); }, measurement);
}

std::vector<CleanupLocation> DockerCatalogue::notes() {
    auto inside = fixedRow("docker.note.inside-the-image", DockerGroup::notes, L("docker.note.inside_image.title"),
                           L("docker.note.reason"));
    inside.warning = L("docker.note.inside_image.warning");
    auto beyond = fixedRow("docker.note.beyond-df", DockerGroup::notes, L("docker.note.beyond_df.title"),
                           L("docker.note.reason"));
    beyond.warning = L("docker.note.beyond_df.warning");
    return {std::move(inside), std::move(beyond)};
}

std::vector<CleanupLocation> DockerCatalogue::nativeNotes() {
    auto beyond = fixedRow("docker.note.beyond-df", DockerGroup::notes, L("docker.note.beyond_df.title"),
                           L("docker.note.reason"));
    beyond.warning = L("docker.note.beyond_df.native.warning");
    return {std::move(beyond)};
}

} // namespace duruzivoza
