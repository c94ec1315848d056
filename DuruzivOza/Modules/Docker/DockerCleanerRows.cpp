// The container module's rows: one per image, container and volume of the
// engine's disk-usage answer, one for the build cache, one for the orphaned
// anonymous volumes, and the empty-group placeholders.
#include "Model/InformingRow.h"
#include "Modules/Docker/DockerCleaner.h"
#include "Modules/Docker/DockerGroup.h"
#include "Modules/Docker/DockerNames.h"
#include "Services/ContainerEngine/DockerPercentEncoding.h"
#include "Support/ByteCountText.h"
#include "Support/Localization.h"
#include "Support/PathIdentity.h"
#include "Support/SaturatingSum.h"

#include <algorithm>
#include <limits>
#include <set>

namespace duruzivoza {
namespace {

// What every engine row shares.
CleanupLocation engineRow(std::string id, std::string_view group, std::string title) {
    CleanupLocation location;
    location.id = std::move(id);
    location.groupID = std::string(group);
    location.title = std::move(title);
    location.reversibility = Reversibility::none;
    location.showsWhenMissing = true;
    return location;
}

std::string joined(const std::vector<std::string>& sentences, std::string_view separator) {
    std::string text;
    for (const auto& sentence : sentences) {
        if (!text.empty()) {
            text += separator;
        }
        text += sentence;
    }
    return text;
}

EvidenceLevel evidence(const DockerStoredData& contents) {
    return contents.isDatabase() ? EvidenceLevel::certain : EvidenceLevel::weak;
}

Precondition unattachedPrecondition(const std::string& name) {
    return Precondition{L("docker.volume.precondition.unattached"), true,
                        PreconditionCheck::dockerVolumeUnattached(name)};
}

// A volume's removal by its name, made only while the volume of that name is
// the one read.
DockerCall volumeDeletion(const DockerVolumeEntry& volume) {
    auto deletion = DockerCleaner::call(DockerCall::Verb::delete_, "/volumes/", volume.name);
    deletion.volume = volume.identity;
    return deletion;
}

} // namespace

DockerCall DockerCleaner::call(DockerCall::Verb verb, std::string_view prefix, std::string_view id) {
    DockerCall result;
    result.verb = verb;
    result.path = std::string(prefix) + DockerPercentEncoding::encoded(id);
    result.label = std::string(DockerCall::rawValue(verb)) + " " + std::string(prefix) + DockerNames::shortID(id);
    return result;
}

// Images

RemovalMethod DockerCleaner::imageMethod(const DockerImageEntry& image) {
    // A container made from the image, even a stopped one, keeps the engine
    // from removing it: its removal waits until those containers are gone
    // (removed before it in the same plan), and is skipped otherwise. An
    // image no container used at the scan is checked alike, so that one
    // made from it since skips the removal with that reason.
    std::vector<Precondition> unused;
    if (image.use.kind() == DockerImageUse::Kind::heldByStoppedContainer) {
        unused.push_back(Precondition{L("docker.image.precondition.unused", image.use.name()), false,
                                      PreconditionCheck::dockerImageUnused(image.id)});
    } else {
        unused.push_back(Precondition{L("docker.image.precondition.no_container"), true,
                                      PreconditionCheck::dockerImageUnused(image.id)});
    }
    const auto figure = image.bytesFreedAlone();
    if (image.tags.size() < 2) {
        // One name or none: the engine removes the image by its id, and with
        // it every name it carries then. So it must carry exactly the names
        // of the scan: a name put on it since stops the removal.
        auto deletion = call(DockerCall::Verb::delete_, "/images/", image.id);
        std::vector<Precondition> preconditions{
            Precondition{image.tags.empty() ? L("docker.image.precondition.unnamed")
                                            : L("docker.image.precondition.references", image.tags.front()),
                         true, PreconditionCheck::dockerImageReferences(image.id, image.tags)}};
        preconditions.insert(preconditions.end(), unused.begin(), unused.end());
        return RemovalMethod::calls(
            {CallTarget{RemovalCall(std::move(deletion)), imageTitle(image), figure, std::move(preconditions)}});
    }
    // Several names: the engine refuses to remove the image by its id
    // without force, so each name is removed in turn and the last one takes
    // the image with it. Before each, the image must still carry exactly the
    // names not yet removed, so that no name is removed from another image;
    // and each goes only when the one before it went, so that a name skipped
    // or refused stops the rest.
    std::vector<CallTarget> targets;
    for (std::size_t index = 0; index < image.tags.size(); ++index) {
        const auto& tag = image.tags[index];
        const bool last = index + 1 == image.tags.size();
        DockerCall untag;
        untag.verb = DockerCall::Verb::delete_;
        untag.path = "/images/" + DockerPercentEncoding::encoded(tag);
        untag.label = "DELETE /images/" + tag;
        std::vector<Precondition> preconditions;
        std::vector<std::string> remaining(image.tags.begin() + static_cast<std::ptrdiff_t>(index), image.tags.end());
        auto names = remaining;
        std::sort(names.begin(), names.end());
        preconditions.push_back(Precondition{L("docker.image.precondition.references", joined(names, ", ")), true,
                                             PreconditionCheck::dockerImageReferences(image.id, std::move(remaining))});
        preconditions.insert(preconditions.end(), unused.begin(), unused.end());
        CallTarget target{RemovalCall(std::move(untag)), last ? imageTitle(image) : tag,
                          last ? std::optional<std::int64_t>(figure) : std::nullopt, std::move(preconditions)};
        target.isRecorded = last;
        target.needsPreviousStep = index > 0;
        targets.push_back(std::move(target));
    }
    return RemovalMethod::calls(std::move(targets));
}

std::vector<FreedWithRow> DockerCleaner::freedWith(const DockerImageEntry& image) {
    std::vector<std::string> containers;
    for (const auto& holder : image.holders) {
        containers.push_back("docker.container." + PathIdentity::slug(holder));
    }
    const bool held = image.use.kind() != DockerImageUse::Kind::unused;
    if (held && containers.empty()) {
        // Held by containers the engine does not list: no plan can free it.
        return {};
    }
    std::vector<FreedWithRow> together;
    if (held && image.ownBytes() > 0) {
        together.push_back(FreedWithRow{containers, image.ownBytes()});
    }
    if (image.buildCacheBytes > 0) {
        auto rows = containers;
        rows.emplace_back(buildCacheRowID);
        together.push_back(FreedWithRow{std::move(rows), std::min(image.buildCacheBytes, image.uniqueBytes)});
    }
    together.insert(together.end(), image.sharedLayersFreedWith.begin(), image.sharedLayersFreedWith.end());
    return together;
}

std::string DockerCleaner::imageTitle(const DockerImageEntry& image) {
    return image.reference.isUntagged() ? L("docker.image.untagged.title", DockerNames::shortID(image.id))
                                        : image.reference.text;
}

CleanupLocation DockerCleaner::imageLocation(const DockerImageEntry& image) {
    auto location = engineRow("docker.image." + PathIdentity::slug(image.id), DockerGroup::images, imageTitle(image));
    const bool unstated = image.origin.kind() == DockerImageOrigin::Kind::unstated;
    location.evidence = unstated ? EvidenceLevel::weak : EvidenceLevel::certain;
    if (image.use.kind() == DockerImageUse::Kind::runningContainer) {
        location.risk = RiskTier::info;
        location.method = RemovalMethod::notRemovable(L("docker.image.reason.running", image.use.name()));
        location.sizing = LocationSizing::reported(image.bytes, std::nullopt);
    } else {
        switch (image.origin.kind()) {
        case DockerImageOrigin::Kind::builtHere:
            location.risk = RiskTier::locked;
            break;
        case DockerImageOrigin::Kind::fromRegistry:
            location.risk = RiskTier::off;
            break;
        case DockerImageOrigin::Kind::unstated:
            location.risk = image.reference.isUntagged() ? RiskTier::off : RiskTier::locked;
            break;
        }
        location.method = imageMethod(image);
        location.sizing = LocationSizing::reported(image.bytes, image.bytesFreedAlone());
        location.freedWith = freedWith(image);
    }
    location.warning = warning(image);
    return location;
}

std::string DockerCleaner::warning(const DockerImageEntry& image) {
    std::vector<std::string> sentences;
    switch (image.origin.kind()) {
    case DockerImageOrigin::Kind::builtHere:
        sentences.push_back(L("docker.image.warning.built_here", image.origin.project()));
        break;
    case DockerImageOrigin::Kind::fromRegistry:
        sentences.push_back(L("docker.image.warning.registry", image.origin.host()));
        break;
    case DockerImageOrigin::Kind::unstated:
        sentences.push_back(image.reference.isUntagged() ? L("docker.image.warning.untagged")
                                                         : L("docker.image.warning.unstated"));
        break;
    }
    switch (image.use.kind()) {
    case DockerImageUse::Kind::runningContainer:
        sentences.push_back(L("docker.image.warning.running", image.use.name()));
        break;
    case DockerImageUse::Kind::heldByStoppedContainer:
        sentences.push_back(L("docker.image.warning.stopped_container", image.use.name()));
        break;
    case DockerImageUse::Kind::unused:
        sentences.push_back(L("docker.image.warning.unused"));
        break;
    }
    if (image.tags.size() >= 2) {
        auto tags = image.tags;
        std::sort(tags.begin(), tags.end());
        sentences.push_back(L("docker.image.warning.tags", joined(tags, ", ")));
    }
    if (image.sharesLayers()) {
        auto unique = ByteCountText::file(image.ownBytes());
        if (unique != ByteCountText::file(image.bytes)) {
            sentences.push_back(L("docker.image.warning.shared_layers", unique));
        }
    }
    if (image.buildCacheBytes > 0 && image.use.kind() != DockerImageUse::Kind::runningContainer) {
        sentences.push_back(L("docker.image.warning.build_cache",
                              ByteCountText::file(std::min(image.buildCacheBytes, image.uniqueBytes))));
    }
    return joined(sentences, " ");
}

// Containers

CleanupLocation DockerCleaner::containerLocation(const DockerContainerUsage& container,
                                                 const std::vector<DockerImageEntry>& images) {
    const auto name = container.displayName();
    const DockerImageEntry* holding = nullptr;
    for (const auto& image : images) {
        if (image.id == container.imageID && image.use.kind() == DockerImageUse::Kind::heldByStoppedContainer &&
            image.use.name() == name) {
            holding = &image;
            break;
        }
    }
    auto location = engineRow("docker.container." + PathIdentity::slug(container.id), DockerGroup::containers,
                              L("docker.container.title", name, container.imageReference));
    location.evidence = EvidenceLevel::certain;
    if (container.isRunning()) {
        location.risk = RiskTier::info;
        location.method = RemovalMethod::notRemovable(L("docker.container.reason.running"));
        location.sizing = LocationSizing::reported(container.writableBytes, std::nullopt);
    } else {
        location.risk = RiskTier::off;
        location.method = RemovalMethod::docker(call(DockerCall::Verb::delete_, "/containers/", container.id));
        location.sizing = LocationSizing::reported(container.writableBytes, container.writableBytes);
    }
    location.warning = warning(container, holding);
    return location;
}

std::string DockerCleaner::warning(const DockerContainerUsage& container, const DockerImageEntry* holding) {
    if (container.isRunning()) {
        return L("docker.container.warning.running", container.status);
    }
    auto text = L("docker.container.warning.stopped", container.status);
    if (holding != nullptr) {
        text += " " + L("docker.container.warning.holds_image", holding->reference.text);
    }
    return text;
}

// Volumes

CleanupLocation DockerCleaner::volumeLocation(const DockerVolumeEntry& volume, const DockerVolumeOrigins& origins) {
    auto title =
        volume.isAnonymous ? L("docker.volume.anonymous.title", DockerNames::prefix(volume.name, 12)) : volume.name;
    auto location =
        engineRow("docker.volume." + PathIdentity::slug(volume.name), DockerGroup::volumes, std::move(title));
    location.evidence = evidence(volume.contents);
    if (!volume.attachment.isAttached() && volume.bytes) {
        location.risk = RiskTier::locked;
        location.method = RemovalMethod::docker(volumeDeletion(volume));
        location.sizing = LocationSizing::reported(*volume.bytes, *volume.bytes);
        location.preconditions.push_back(unattachedPrecondition(volume.name));
    } else {
        location.risk = RiskTier::info;
        location.method = RemovalMethod::notRemovable(
            volume.attachment.isAttached() ? L("docker.volume.reason.attached") : L("docker.volume.reason.unmeasured"));
        location.sizing = LocationSizing::reported(volume.bytes.value_or(0), std::nullopt);
    }
    location.warning = warning(volume, origins);
    return location;
}

std::string DockerCleaner::warning(const DockerVolumeEntry& volume, const DockerVolumeOrigins& origins) {
    std::vector<std::string> sentences;
    const auto& attachment = volume.attachment;
    switch (attachment.kind()) {
    case DockerVolumeAttachment::Kind::container:
        sentences.push_back(volume.contents.isDatabase()
                                ? L("docker.volume.warning.database", attachment.name(), volume.contents.label())
                                : L("docker.volume.warning.attached", attachment.name(), attachment.destination()));
        break;
    case DockerVolumeAttachment::Kind::referencedElsewhere:
        sentences.push_back(L("docker.volume.warning.referenced"));
        break;
    case DockerVolumeAttachment::Kind::unattached:
        if (volume.bytes) {
            sentences.push_back(L("docker.volume.warning.unattached"));
        }
        if (volume.isAnonymous && origins.everyDeclarationIsADatabase()) {
            sentences.push_back(L("docker.volume.warning.origins", origins.engineNames()));
        }
        break;
    }
    switch (volume.owner.kind()) {
    case DockerVolumeOwner::Kind::project:
        sentences.push_back(L("docker.volume.warning.project", volume.owner.name()));
        break;
    case DockerVolumeOwner::Kind::inferredProject:
        sentences.push_back(L("docker.volume.warning.inferred_project", volume.owner.name()));
        break;
    case DockerVolumeOwner::Kind::unknown:
        if (!volume.isAnonymous) {
            sentences.push_back(L("docker.volume.warning.unlabelled"));
        }
        break;
    }
    sentences.push_back(L("docker.volume.warning.irreversible"));
    return joined(sentences, " ");
}

CleanupLocation DockerCleaner::orphanedVolumesLocation(const std::vector<DockerVolumeEntry>& orphans,
                                                       const DockerVolumeOrigins& origins) {
    auto location = engineRow("docker.volumes.orphaned-anonymous", DockerGroup::volumes,
                              L("docker.volume.orphans.title", static_cast<std::int64_t>(orphans.size())));
    std::int64_t total = 0;
    EvidenceLevel lowest = EvidenceLevel::certain;
    std::vector<CallTarget> targets;
    targets.reserve(orphans.size());
    for (const auto& volume : orphans) {
        total = saturatingAdd(total, volume.bytes.value_or(0));
        lowest = std::min(lowest, evidence(volume.contents));
        targets.push_back(CallTarget{volumeDeletion(volume),
                                     L("docker.volume.anonymous.title", volume.shortName()),
                                     volume.bytes,
                                     {unattachedPrecondition(volume.name)}});
    }
    location.sizing = LocationSizing::reported(total, total);
    location.evidence = orphans.empty() ? EvidenceLevel::weak : lowest;
    location.risk = RiskTier::locked;
    location.method = RemovalMethod::calls(std::move(targets));
    location.warning = warning(orphans, origins);
    return location;
}

std::string DockerCleaner::warning(const std::vector<DockerVolumeEntry>& orphans, const DockerVolumeOrigins& origins) {
    std::vector<std::string> sentences{L("docker.volume.orphans.warning")};
    if (origins.everyDeclarationIsADatabase()) {
        sentences.push_back(L("docker.volume.orphans.warning.origins", origins.engineNames()));
    }
    std::set<std::string> projects;
    for (const auto& volume : orphans) {
        if (volume.owner.kind() == DockerVolumeOwner::Kind::project) {
            projects.insert(volume.owner.name());
        }
    }
    if (!projects.empty()) {
        sentences.push_back(L("docker.volume.orphans.warning.projects",
                              joined(std::vector<std::string>(projects.begin(), projects.end()), ", ")));
    }
    sentences.push_back(L("docker.volume.warning.irreversible"));
    return joined(sentences, " ");
}

// Build cache and empty groups

CleanupLocation DockerCleaner::buildCacheLocation(const std::vector<DockerBuildCacheRecord>& records) {
    if (records.empty()) {
        return emptyGroup("docker.build-cache.none", DockerGroup::buildCache);
    }
    std::int64_t total = 0;
    std::int64_t shared = 0;
    std::int64_t reclaimable = 0;
    for (const auto& record : records) {
        total = saturatingAdd(total, record.bytes);
        if (record.isShared) {
            shared = saturatingAdd(shared, record.bytes);
        } else if (!record.isInUse) {
            reclaimable = saturatingAdd(reclaimable, record.bytes);
        }
    }
    auto location = engineRow(std::string(buildCacheRowID), DockerGroup::buildCache, L("docker.build_cache.title"));
    location.sizing = LocationSizing::reported(total, reclaimable);
    location.evidence = EvidenceLevel::certain;
    location.risk = RiskTier::off;
    location.method = RemovalMethod::docker(DockerCall{DockerCall::Verb::post, "/build/prune", "POST /build/prune"});
    location.warning = L("docker.build_cache.warning", ByteCountText::file(total), ByteCountText::file(shared),
                         ByteCountText::file(reclaimable));
    return location;
}

CleanupLocation DockerCleaner::emptyGroup(std::string id, std::string_view group) {
    auto location = InformingRow{std::move(id), std::string(group), L("docker.empty.title"), L("docker.note.reason"),
                                 L("docker.empty.warning")}
                        .location();
    location.showsWhenMissing = true;
    return location;
}

} // namespace duruzivoza
